#include "platform/GuiThread.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>

#include <condition_variable>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>

namespace plat {

namespace {
struct Pending {
    std::function<void()> fn;
    bool done = false;
    std::exception_ptr error;
};

// Never destroyed: a detached worker may still wait here while the process exits, and
// destroying a condition variable with a waiter blocks exit for good.
struct Shared {
    std::mutex mutex;
    std::condition_variable cv;
    std::deque<std::shared_ptr<Pending>> pending;
};
Shared& shared() {
    static auto* s = new Shared;
    return *s;
}

QObject* guiObject() {
    return QCoreApplication::instance();
}

// Queued functions wait here in order; each posted event runs the oldest. The function
// passes through this mutex rather than only through Qt's event queue, so a
// thread-checking build (which cannot see inside Qt) sees the hand-off too.
struct Queued {
    std::mutex mutex;
    std::deque<std::function<void()>> fns;
};
Queued& queued() {
    static auto* q = new Queued;
    return *q;
}

void runOneQueued() {
    std::function<void()> fn;
    {
        std::lock_guard<std::mutex> lock(queued().mutex);
        if (queued().fns.empty()) return;
        fn = std::move(queued().fns.front());
        queued().fns.pop_front();
    }
    fn();
}

void runPending(const std::shared_ptr<Pending>& p) {
    try {
        p->fn();
    } catch (...) {
        p->error = std::current_exception();
    }
    std::lock_guard<std::mutex> lock(shared().mutex);
    p->done = true;
    shared().cv.notify_all();
}
} // namespace

bool IsGuiThread() {
    QObject* app = guiObject();
    return !app || QThread::currentThread() == app->thread();
}

int CheckSynchronize() {
    int n = 0;
    for (;;) {
        std::shared_ptr<Pending> p;
        {
            std::lock_guard<std::mutex> lock(shared().mutex);
            if (shared().pending.empty()) break;
            p = shared().pending.front();
            shared().pending.pop_front();
        }
        runPending(p);
        ++n;
    }
    return n;
}

void Synchronize(const std::function<void()>& fn) {
    if (IsGuiThread()) {
        fn();
        return;
    }
    auto p = std::make_shared<Pending>();
    p->fn = fn;
    std::exception_ptr error;
    {
        std::unique_lock<std::mutex> lock(shared().mutex);
        shared().pending.push_back(p);
        shared().cv.notify_all(); // wakes a GUI thread blocked in WaitWithSynchronize
        // Posted under the lock the event's handler takes first, so the event Qt allocates
        // here is seen handed over before the GUI thread frees it.
        QMetaObject::invokeMethod(
            guiObject(), [] { CheckSynchronize(); }, Qt::QueuedConnection);
        shared().cv.wait(lock, [&] { return p->done; });
        // The exception leaves the shared record, so only this thread holds and frees it.
        error = std::move(p->error);
    }
    if (error) std::rethrow_exception(error);
}

void Queue(std::function<void()> fn) {
    QObject* app = guiObject();
    if (!app) {
        fn();
        return;
    }
    std::lock_guard<std::mutex> lock(queued().mutex);
    queued().fns.push_back(std::move(fn));
    // Posted under the lock runOneQueued takes first, for the same hand-off as Synchronize.
    QMetaObject::invokeMethod(
        app, [] { runOneQueued(); }, Qt::QueuedConnection);
}

bool WaitWithSynchronize(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        CheckSynchronize();
        if (done()) return true;
        std::unique_lock<std::mutex> lock(shared().mutex);
        if (std::chrono::steady_clock::now() >= deadline) return done();
        shared().cv.wait_for(lock, std::chrono::milliseconds(5), [] { return !shared().pending.empty(); });
    }
}

} // namespace plat
