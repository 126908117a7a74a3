/*
 * Carries out the shared finder steps: abandoning the running look-up and its step engine, handing
 * the answer that waits for the older client to its callback exactly once, reading the look-up
 * cache, remembering a "not found" that no failed service casts doubt on, and setting up JSON
 * requests.
 */
#include "info/UFinderBase.h"

#include "net/Services.h"
#include "net/ULookupCache.h"
#include "platform/CodePage.h"

namespace {

// Upper bound on one JSON answer, set through AskForJson: 4 << 20 is 4,194,304 bytes.
constexpr size_t kMaxJsonBytes = 4u << 20;

} // namespace

TFinderBase::~TFinderBase() {
    // Cancel comes first, so no source of the abandoned look-up answers any more; FDetach then
    // clears the older client's callbacks, so a late call from that client cannot reach this
    // finder.
    Cancel();
    FDetach();
}

void TFinderBase::Cancel() {
    FChain.Cancel();
    StopEngine();
    FLegacyAnswer = nullptr;
}

void TFinderBase::Restart() {
    Cancel();
    FRemoteNotFound = FRemoteFailed = FNegativeHit = false;
}

void TFinderBase::StopEngine() {
    if (FEngine) FEngine->Stop();
    FEngine.reset();
}

TProviderChain::TAnswer TFinderBase::TakeLegacyAnswer() {
    // Moving the answer out and then nulling it means a second call, or a callback that arrives
    // after Cancel, gets an empty answer and does nothing.
    TProviderChain::TAnswer answer = std::move(FLegacyAnswer);
    FLegacyAnswer = nullptr;
    return answer;
}

void TFinderBase::LegacyNoAnswer() {
    auto answer = TakeLegacyAnswer();
    FRemoteFailed = true;
    if (answer) answer(false);
}

bool TFinderBase::ReadCache(const char* kind, const std::string& key, std::string& json,
                            const TProviderChain::TAnswer& answer) {
    // A remembered "nothing found" ends the whole chain at once and reports NothingFound without
    // asking the remote sources; a miss only passes on to the next source.
    switch (TLookupCache::Program().Get(kind, key, json)) {
    case TLookupCache::THit::Found:
        return true;
    case TLookupCache::THit::Negative:
        FNegativeHit = true;
        FChain.Cancel();
        NothingFound();
        return false;
    case TLookupCache::THit::Miss:
        break;
    }
    answer(false);
    return false;
}

void TFinderBase::RememberNotFound(const char* kind, const std::string& key) const {
    if (FRemoteNotFound && !FRemoteFailed) TLookupCache::Program().PutNegative(kind, key);
}

void TFinderBase::AskForJson(THttpClient& client, long minIntervalMs) {
    client.UserAgent = ServiceUserAgent();
    client.Accept = "application/json";
    client.MaxResponseBytes = kMaxJsonBytes;
    client.MinIntervalMs = minIntervalMs;
}

bool TFinderBase::IsBlank(const std::string& s) {
    return plat::Trim(s).empty();
}
