#pragma once
// What the album and artist finders share: the chain over their sources, the step engine of
// the source being asked, what the remote services said, and the hand-off to the older
// service's client. That client reports through callbacks of its own, not through the
// chain, so the source that started it leaves its answer here until the client calls back;
// a look-up abandoned meanwhile leaves nothing to answer, and the late callback does nothing.
//
// Threading: GUI thread only, like the finders and the clients' callbacks.
#include "net/UHttpStep.h"
#include "net/UProviderChain.h"

#include <functional>
#include <memory>
#include <string>

class TFinderBase {
  public:
    TFinderBase(const TFinderBase&) = delete;
    TFinderBase& operator=(const TFinderBase&) = delete;

    // Abandons the running look-up: none of its sources answers any more.
    void Cancel();

    std::shared_ptr<THttpStepManager> Engine() const { return FEngine; }

  protected:
    // MusicBrainz asks for at most one request a second, across the program.
    static constexpr long kMusicBrainzSpacingMs = 1000;

    // Takes over the older client's callbacks for the finder's life. `clientAnswered` is the
    // finder's to set (it takes the waiting answer with TakeLegacyAnswer); `clientNoAnswer`
    // tells the waiting source "no answer" and counts the service as failed.
    template <class TCallback>
    TFinderBase(TCallback& clientAnswered, std::function<void()>& clientNoAnswer)
        : FDetach([&clientAnswered, &clientNoAnswer] {
              clientAnswered = nullptr;
              clientNoAnswer = nullptr;
          }) {
        clientNoAnswer = [this] { LegacyNoAnswer(); };
    }
    virtual ~TFinderBase();

    // Before a look-up: abandons the running one and forgets what the services said.
    void Restart();
    void StopEngine();

    // Leaves `answer` to the older client's callback; the caller then starts the client.
    void AwaitLegacy(const TProviderChain::TAnswer& answer) { FLegacyAnswer = answer; }
    // The answer waiting for the older client, once; empty when the look-up was abandoned.
    TProviderChain::TAnswer TakeLegacyAnswer();

    // The cached answer of `kind` under `key` into `json`: true when there is one. A remembered
    // "nothing found" ends the look-up there (NothingFound); with nothing cached the source
    // says "no answer".
    bool ReadCache(const char* kind, const std::string& key, std::string& json,
                   const TProviderChain::TAnswer& answer);
    // Every source said "no answer" or a remembered "nothing found" stopped the look-up.
    virtual void NothingFound() = 0;
    // In NothingFound: a "not found" that no failed service casts doubt on is remembered under
    // `key` for a day.
    void RememberNotFound(const char* kind, const std::string& key) const;

    // A request to a JSON service: the program's agent and a bounded answer.
    static void AskForJson(THttpClient& client, long minIntervalMs);
    static bool IsBlank(const std::string& s);

    TProviderChain FChain;
    std::shared_ptr<THttpStepManager> FEngine;
    bool FRemoteNotFound = false, FRemoteFailed = false, FNegativeHit = false;

  private:
    void LegacyNoAnswer();

    std::function<void()> FDetach;
    TProviderChain::TAnswer FLegacyAnswer;
};
