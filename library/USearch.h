#pragma once
// The disk searcher: walks every fixed drive of the drive table in a thread of
// its own and reports each folder entry and each audio file to a handler that
// runs on the GUI thread while the walk waits.
//
// Threading contract:
//  - THDSearcher::Search runs on the search thread; its handler is called there.
//  - TSearchThread::DoFound (search thread) collects the reports and hands them
//    to the GUI thread in batches (mode 0: up to BatchSize reports, or what
//    gathered in BatchInterval) through plat::Synchronize and waits; mode 1 hands
//    over each report. So the user's handler and the termination handler only
//    ever run on the GUI thread, never concurrently, in the order of the walk.
//  - Resume, Terminate, WaitFor and the destructor are called on the GUI thread.
//    Terminate only sets an atomic flag that the walk reads at its next report.
#include "platform/Files.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

// Path, IsFile, Stop (by reference), Percent.
using TSearchFoundEvent =
    std::function<void(const std::string& Path, bool IsFile, bool& Stop, int32_t Percent)>;

class TSearcher {
  public:
    virtual ~TSearcher() = default;
    virtual void Search() = 0;
    virtual void SetOnFound(TSearchFoundEvent handler) = 0;
    virtual TSearchFoundEvent GetOnFound() const = 0;
    // Folders the walk could not list (their files are unknown, not gone).
    virtual std::vector<std::string> Unlisted() const { return {}; }
};

class THDSearcher : public TSearcher {
  public:
    // `exts` with the dot (".MP3"); compared without regard to case. Reads the fixed
    // drives here; their used space (the measure of Percent) when the search starts.
    explicit THDSearcher(const std::vector<std::string>& exts);

    void Search() override;
    void SetOnFound(TSearchFoundEvent handler) override { FOnFound = std::move(handler); }
    TSearchFoundEvent GetOnFound() const override { return FOnFound; }

    const std::vector<std::string>& Drives() const { return FDrives; }
    int64_t TotalUsed() const { return FTotalUsed; }
    int64_t Scanned() const { return FScanned; }
    const std::vector<std::string>& SearchExts() const { return FSearchExts; }
    std::vector<std::string> Unlisted() const override { return FUnlisted; }

  private:
    void MeasureUsed();
    static bool WalksInto(const std::string& folder, const plat::TSearchRec& e, char drive);
    // Lists `folder` and the folders the walk goes into, keeping each listing; their size.
    int64_t ListTree(const std::string& folder, char drive);
    void SearchFolder(const std::string& folder, char drive);
    int32_t Percent() const;

    TSearchFoundEvent FOnFound;
    std::vector<std::string> FDrives;
    int64_t FTotalUsed = 0;
    int64_t FScanned = 0;
    std::vector<std::string> FSearchExts;
    bool FStop = false;
    std::vector<std::string> FUnlisted;
    // Listings made while measuring, by folder, each taken by the walk when it gets there.
    std::unordered_map<std::string, std::vector<plat::TSearchRec>> FListings;
};

class TSearchThread {
  public:
    // Created suspended; takes the searcher and its handler, installing DoFound in its place.
    TSearchThread(std::unique_ptr<TSearcher> searcher, uint8_t mode);
    virtual ~TSearchThread(); // asks a running walk to stop and waits for it
    TSearchThread(const TSearchThread&) = delete;
    TSearchThread& operator=(const TSearchThread&) = delete;

    // Runs on the GUI thread after the walk has ended (set before Resume).
    std::function<void()> OnTerminate;

    void Resume();
    void Terminate() { FTerminated = true; }
    bool Terminated() const { return FTerminated; }
    // Waits for the end; on the GUI thread it keeps serving the reports meanwhile.
    void WaitFor();
    bool Finished() const { return FFinished; }

    uint8_t Mode() const { return FMode; }
    // False when a terminate request or an error ended the walk early.
    bool Completed() const { return FCompleted; }
    // Times the walk waited for the GUI thread to take its reports (diagnostics, tests).
    uint32_t HandOvers() const { return FHandOvers; }
    // Folders the walk could not list; read once the walk has ended (in OnTerminate).
    const std::vector<std::string>& Unlisted() const { return FUnlisted; }

    static constexpr size_t BatchSize = 512;
    static constexpr std::chrono::milliseconds BatchInterval{40};

  protected:
    virtual void Execute();
    virtual void DoFound(const std::string& Path, bool IsFile, bool& Stop, int32_t Percent);

  private:
    struct TArgs {
        bool IsFile = false;
        bool Stop = false;
        std::string Path;
        int32_t Percent = 0;
    };
    void Run();
    // Hands the collected reports to the GUI thread and waits; false once a terminate request was seen.
    bool Flush();

    uint8_t FMode;
    std::unique_ptr<TSearcher> FSearcher;
    TSearchFoundEvent FOnFound;
    std::atomic<bool> FCompleted{true};
    int32_t FCount = 0;
    int32_t FFoundCount = 0;
    std::vector<TArgs> FBatch; // written by the search thread before each hand-over, read only during it
    std::chrono::steady_clock::time_point FLastFlush;
    std::vector<std::string> FUnlisted;
    std::atomic<bool> FTerminated{false};
    std::atomic<uint32_t> FHandOvers{0};
    std::atomic<bool> FFinished{false};
    std::thread FThread;
};

// A new suspended search thread over the hard disks for the audio types of
// core/AudioTypes.h (".MP3", ".WAV", ".WMA", ".FLAC", ...).
// The caller sets OnTerminate, resumes it, and owns it.
std::unique_ptr<TSearchThread> CreateSearchThread(uint8_t mode, TSearchFoundEvent handler);
