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

std::mutex g_mutex;
std::condition_variable g_cv;
std::deque<std::shared_ptr<Pending>> g_pending;

QObject* guiObject() { return QCoreApplication::instance(); }

void runPending(const std::shared_ptr<Pending>& p) {
    try {
        p->fn();
    } catch (...) {
        p->error = std::current_exception();
    }
    std::lock_guard<std::mutex> lock(g_mutex);
    p->done = true;
    g_cv.notify_all();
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
            std::lock_guard<std::mutex> lock(g_mutex);
            if (g_pending.empty()) break;
            p = g_pending.front();
            g_pending.pop_front();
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
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        g_pending.push_back(p);
        g_cv.notify_all(); // wakes a GUI thread blocked in WaitWithSynchronize
    }
    QMetaObject::invokeMethod(guiObject(), [] { CheckSynchronize(); }, Qt::QueuedConnection);
    std::unique_lock<std::mutex> lock(g_mutex);
    g_cv.wait(lock, [&] { return p->done; });
    if (p->error) std::rethrow_exception(p->error);
}

void Queue(std::function<void()> fn) {
    QObject* app = guiObject();
    if (!app) {
        fn();
        return;
    }
    QMetaObject::invokeMethod(app, std::move(fn), Qt::QueuedConnection);
}

bool WaitWithSynchronize(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        CheckSynchronize();
        if (done()) return true;
        std::unique_lock<std::mutex> lock(g_mutex);
        if (std::chrono::steady_clock::now() >= deadline) return done();
        g_cv.wait_for(lock, std::chrono::milliseconds(5), [] { return !g_pending.empty(); });
    }
}

} // namespace plat
