#pragma once
// Spacing and back-off of requests per host, shared by every client of the program,
// so that one request per second to a service holds whatever window or tool asks.
//
// Threading: any thread; one mutex guards the table and is never held while waiting.
#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <string>

namespace net {

class TRateLimiter {
  public:
    using TClock = std::chrono::steady_clock;

    static TRateLimiter& Instance();

    // Reserves the next slot of `host` (at least `interval` after the slot before) and waits
    // for it, polling `cancelled` meanwhile. False when `cancelled` turned true, or at once
    // when the host is backing off.
    bool Acquire(const std::string& host, std::chrono::milliseconds interval,
                 const std::function<bool()>& cancelled);
    // The host asked for a pause (429/503): requests to it fail until `delay` has passed.
    void Backoff(const std::string& host, std::chrono::milliseconds delay);
    bool BackingOff(const std::string& host) const;
    // Forgets every host (tests).
    void Reset();

  private:
    struct THost {
        TClock::time_point Next{};        // earliest start of the next request
        TClock::time_point PausedUntil{}; // back-off end
    };
    mutable std::mutex FLock;
    std::map<std::string, THost> FHosts;
};

} // namespace net
