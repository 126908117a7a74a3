#pragma once
// Hand-off to the GUI thread. `Synchronize` runs a function there and waits for
// it (a worker's report, a step handler); `Queue` posts one without waiting.
// Both need a QCoreApplication; without one (or on the GUI thread) the
// function runs at once on the calling thread.
#include <chrono>
#include <functional>

namespace plat {

bool IsGuiThread();
// Runs `fn` on the GUI thread and waits; an exception it throws is re-thrown in the caller.
void Synchronize(const std::function<void()>& fn);
void Queue(std::function<void()> fn);
// Runs the Synchronize calls that wait now (GUI thread only). Returns how many ran.
int CheckSynchronize();
// Waits on the GUI thread until `done` holds, serving Synchronize calls meanwhile so a
// worker that reports while being waited for cannot deadlock. False on time-out.
bool WaitWithSynchronize(const std::function<bool()>& done, std::chrono::milliseconds timeout);

} // namespace plat
