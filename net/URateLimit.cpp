/*
 * Keeps one process-wide timing record per host. Acquire reserves a start slot under the mutex,
 * then waits for it with the lock released. Backoff pushes a host's pause end forward, and
 * BackingOff reads it. Concurrent callers for one host start spaced by the interval, in the order
 * they reserved.
 */
#include "net/URateLimit.h"

#include <thread>

namespace net {

TRateLimiter& TRateLimiter::Instance() {
    // Never destroyed: a detached worker may still ask for a slot while the program ends.
    static auto* instance = new TRateLimiter();
    return *instance;
}

bool TRateLimiter::Acquire(const std::string& host, std::chrono::milliseconds interval,
                           const std::function<bool()>& cancelled) {
    TClock::time_point slot;
    {
        std::lock_guard<std::mutex> lock(FLock);
        THost& h = FHosts[host];
        const auto now = TClock::now();
        if (h.PausedUntil > now) return false;
        if (interval.count() <= 0) return true;
        // Example: with now at 100 ms, Next at 120 and an interval of 50, the slot is 120 and Next
        // becomes 170; a caller arriving at 110 then gets 170.
        slot = std::max(now, h.Next);
        h.Next = slot + interval;
    }
    while (TClock::now() < slot) {
        // A cancelled caller keeps its reserved slot, so later callers for the host still wait
        // behind it.
        if (cancelled && cancelled()) return false;
        std::this_thread::sleep_for(
            std::min<TClock::duration>(std::chrono::milliseconds(50), slot - TClock::now()));
    }
    return true;
}

void TRateLimiter::Backoff(const std::string& host, std::chrono::milliseconds delay) {
    std::lock_guard<std::mutex> lock(FLock);
    THost& h = FHosts[host];
    h.PausedUntil = std::max(h.PausedUntil, TClock::now() + delay);
}

bool TRateLimiter::BackingOff(const std::string& host) const {
    std::lock_guard<std::mutex> lock(FLock);
    auto it = FHosts.find(host);
    return it != FHosts.end() && it->second.PausedUntil > TClock::now();
}

void TRateLimiter::Reset() {
    std::lock_guard<std::mutex> lock(FLock);
    FHosts.clear();
}

} // namespace net
