/*
 * Tests for the GUI-thread helpers. Synchronize runs a function on the thread that owns the single
 * QCoreApplication and blocks the caller until that function finishes. Queue posts a function
 * without waiting. WaitWithSynchronize lets the GUI thread serve such calls while it polls a
 * condition. Every test calls app() first, so the shared application exists and the test's main
 * thread acts as the GUI thread.
 */
#include "platform/GuiThread.h"

#include <QCoreApplication>
#include <QTimer>
#include <atomic>
#include <gtest/gtest.h>
#include <stdexcept>
#include <thread>

using namespace plat;

namespace {
// Builds the application on the first call and keeps it for the whole test binary. argc and argv
// are static because QCoreApplication needs them to stay valid for its lifetime.
QCoreApplication& app() {
    static int argc = 1;
    static char name[] = "test";
    static char* argv[] = {name, nullptr};
    static QCoreApplication a(argc, argv);
    return a;
}
} // namespace

TEST(GuiThread, SynchronizeRunsOnGuiThreadAndWaits) {
    app();
    std::thread::id guiId = std::this_thread::get_id();
    std::thread::id ranOn;
    std::atomic<bool> workerDone{false};
    int value = 0;
    std::thread worker([&] {
        Synchronize([&] {
            ranOn = std::this_thread::get_id();
            value = 42;
        });
        EXPECT_EQ(value, 42); // the call returned only after the function ran
        workerDone = true;
    });
    // The main thread has to keep serving calls while it waits, or the worker's Synchronize could
    // not finish. The five-second limit turns a hang into a failed assertion.
    ASSERT_TRUE(WaitWithSynchronize([&] { return workerDone.load(); }, std::chrono::seconds(5)));
    worker.join();
    EXPECT_EQ(ranOn, guiId);
}

TEST(GuiThread, ExceptionsReachTheWorker) {
    app();
    std::atomic<bool> caught{false};
    std::thread worker([&] {
        try {
            Synchronize([] { throw std::runtime_error("boom"); });
        } catch (const std::runtime_error& e) {
            caught = std::string(e.what()) == "boom";
        }
    });
    ASSERT_TRUE(WaitWithSynchronize([&] { return caught.load(); }, std::chrono::seconds(5)));
    worker.join();
}

TEST(GuiThread, SynchronizeServedByTheEventLoop) {
    app();
    int calls = 0;
    std::thread worker([&] {
        for (int i = 0; i < 3; ++i)
            Synchronize([&] { ++calls; });
        Queue([] { QCoreApplication::quit(); });
    });
    // If the worker never posts the quit, this timer ends the loop with code 1 after five seconds,
    // so the check below fails instead of hanging.
    QTimer::singleShot(5000, [] { QCoreApplication::exit(1); });
    EXPECT_EQ(QCoreApplication::exec(), 0);
    worker.join();
    EXPECT_EQ(calls, 3);
}

TEST(GuiThread, OnGuiThreadRunsAtOnce) {
    app();
    bool ran = false;
    // Called from the GUI thread with no event loop running, the function must already have run
    // when the call returns.
    Synchronize([&] { ran = true; });
    EXPECT_TRUE(ran);
    EXPECT_TRUE(IsGuiThread());
}

TEST(GuiThreadDeathTest, ExitWhileAWorkerWaitsForTheGuiThread) {
    // A detached worker blocked in Synchronize must not keep the process from exiting.
    EXPECT_EXIT(
        {
            app();
            std::atomic<bool> calling{false};
            std::thread([&calling] {
                // The flag only shows the thread has started. The sleep below gives it time to
                // block inside Synchronize before exit is called.
                calling = true;
                Synchronize([] {});
            }).detach();
            while (!calling)
                std::this_thread::yield();
            std::this_thread::sleep_for(std::chrono::milliseconds(50)); // let it reach the wait
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}
