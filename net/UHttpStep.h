#pragma once
// The background engine every network fetch runs on: a chain of named HTTP
// steps performed by one worker thread, each step's handlers run on the GUI
// thread while the worker waits.
//
// Threading contract:
// - GUI thread: creation, AddStep, Start, SetNextStep (from an OnDone handler),
//   Stop, and both handlers of every step.
// - Worker thread: Execute and the client's progress notification.
// - FStopped is atomic. FLock guards the queue slots, the handlers of the queued
//   steps and the handlers of FCurrent; it is held only while a slot is read or
//   emptied, a step is copied or handlers are cleared or taken, never while a
//   handler runs or a transfer is in progress.
// - The worker keeps the engine alive (shared ownership) until it has left
//   Execute, so an owner may drop its reference at any time; the worker thread
//   is detached and never keeps the program from ending.
#include "net/HttpClient.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class THttpStep;
using TStepPrepareEvent = std::function<void(THttpStep& step, THttpClient& client)>;
using TStepDoneEvent = std::function<void(THttpStep& step)>;

class THttpStep {
  public:
    static constexpr uint8_t MethodGet = 1;
    static constexpr uint8_t MethodPost = 2;

    THttpStep() = default;
    THttpStep(std::string name, const std::vector<std::string>* params, TStepDoneEvent onDone,
              TStepPrepareEvent onPrepare, uint8_t method, std::string url);

    std::string Name;
    std::string URL;
    std::vector<std::string> Params;
    uint8_t Method = 0;
    TStepPrepareEvent OnPrepare;
    TStepDoneEvent OnDone;
    std::string Response; // the body of this run
    int Status = 0;       // the HTTP status of this run
    // A 404 answer reaches OnDone (with Status 404) instead of ending the run: for services
    // that say "not found" that way.
    bool NotFoundIsAnswer = false;

    // The body as program text (see ResponseBytesToText).
    std::string ResponseText() const;
};

// The one rule by which a response body becomes text: fewer than 2 bytes give "";
// a body starting FF FE or FE FF is UTF-16 (low byte first, a last odd byte
// ignored) converted to the ANSI code page; otherwise the bytes are taken as
// they are, except that under a UTF-8 code page a body that is not valid UTF-8
// is read as GBK and converted.
std::string ResponseBytesToText(const std::string& bytes);

class THttpStepManager : public std::enable_shared_from_this<THttpStepManager> {
  public:
    // Engines live in shared ownership: the owner's reference and the worker's.
    static std::shared_ptr<THttpStepManager> Create();
    ~THttpStepManager();
    THttpStepManager(const THttpStepManager&) = delete;
    THttpStepManager& operator=(const THttpStepManager&) = delete;

    void AddStep(std::unique_ptr<THttpStep> step);
    // Runs on the GUI thread once the worker has left its run, however it ended, unless the
    // engine was stopped (or let go of by every owner) first. Set before Start. Owners that chain several
    // sources use it to learn that a source gave no answer.
    std::function<void()> OnEnded;
    void Start();
    void SetNextStep(const std::string& name) { FNextStep = name; }
    void Stop();

    bool Stopped() const { return FStopped; }
    // True once the worker has left Execute.
    bool Ended() const { return FEnded; }
    // True while the worker waits for a handler it handed to the GUI thread.
    bool WaitingForHandler() const { return FHanding; }
    THttpClient& Http() { return *FHttp; }

  private:
    THttpStepManager();
    void Execute();
    // Run the handler of FCurrent on the GUI thread and wait, unless Stop cleared it.
    void RunOnDone();
    void RunOnPrepare();

    std::atomic<bool> FStopped{false};
    std::atomic<bool> FStarted{false};
    std::atomic<bool> FEnded{false};
    std::atomic<bool> FHanding{false};
    std::unique_ptr<THttpClient> FHttp;
    std::mutex FLock;
    std::vector<std::unique_ptr<THttpStep>> FSteps; // slots; emptied (not removed) by Stop
    std::string FNextStep;                          // GUI thread (handlers) and worker, never at once
    THttpStep FCurrent;
};
