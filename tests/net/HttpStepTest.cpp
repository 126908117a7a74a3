/*
 * Exercises THttpStepManager against a local TTestHttpServer. The manager runs a queue of named
 * THttpStep requests on a worker and hands each step's prepare and OnDone handlers to the GUI
 * thread. Each test builds an engine with Create, adds steps through getStep, calls Start and then
 * waits for Ended. The wait must serve the GUI queue, because handlers run only when that queue is
 * processed. A done handler picks the next step with SetNextStep; if it names none, the run ends.
 * Other tests cover ResponseText under a chosen ANSI code page, failures, Stop at different
 * moments and engine lifetime.
 */
#include "net/UHttpStep.h"

#include "platform/CodePage.h"
#include "platform/GuiThread.h"
#include "tests/net/TestHttpServer.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <chrono>
#include <cstdlib>
#include <memory>

namespace {

using namespace std::chrono_literals;

// Polls done through plat::WaitWithSynchronize until it holds or the timeout passes. The tests
// depend on this wait serving the GUI thread's hand-offs, so prepare and OnDone handlers run while
// the test waits.
bool waitFor(const std::function<bool()>& done, std::chrono::milliseconds timeout = 10s) {
    return plat::WaitWithSynchronize(done, timeout);
}

// Passes nullptr as the second constructor argument and uses GET unless told otherwise. A URL with
// no host, such as "/one", needs a prepare handler that sets the client's DefaultHost and
// DefaultPort.
std::unique_ptr<THttpStep> getStep(const std::string& name, const std::string& url, TStepDoneEvent done,
                                   TStepPrepareEvent prepare = nullptr,
                                   uint8_t method = THttpStep::MethodGet) {
    return std::make_unique<THttpStep>(name, nullptr, std::move(done), std::move(prepare), method, url);
}

// Each case sets the ANSI code page, stores raw bytes in Response and compares ResponseText. A
// one-byte response gives empty text, and an odd trailing byte in the marked cases is dropped. The
// same marked bytes come out differently under the two code pages, so the output follows the
// active page.
TEST(ResponseText, Rule) {
    struct Case {
        int codePage;
        std::string bytes, expected;
    } cases[] = {
        {plat::CP_UTF8, "", ""},
        {plat::CP_UTF8, "a", ""},
        {plat::CP_UTF8, "ab", "ab"},
        {plat::CP_UTF8,
         std::string("\xFF\xFE"
                     "A\0\x60\x4F",
                     6),
         "A\xE4\xBD\xA0"},
        {plat::CP_UTF8,
         std::string("\xFF\xFE"
                     "A\0B",
                     5),
         "A"}, // a last odd byte is ignored
        {plat::CP_UTF8, std::string("\xFE\xFF\0A\x4F\x60", 6), "A\xE4\xBD\xA0"},
        {plat::CP_GBK,
         std::string("\xFF\xFE"
                     "A\0\x60\x4F",
                     6),
         "A\xC4\xE3"},
        {plat::CP_UTF8, "\xC4\xE3\xBA\xC3", "\xE4\xBD\xA0\xE5\xA5\xBD"}, // GBK read as such
        {plat::CP_UTF8, "\xE4\xBD\xA0", "\xE4\xBD\xA0"},                 // valid UTF-8 kept
        {plat::CP_GBK, "\xC4\xE3\xBA\xC3", "\xC4\xE3\xBA\xC3"},          // bytes as they are
        {plat::CP_UTF8, std::string("a\0b\0", 4), std::string("a\0b\0", 4)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.bytes) + " cp " + std::to_string(c.codePage));
        plat::SetAnsiCodePage(c.codePage);
        THttpStep step;
        step.Response = c.bytes;
        EXPECT_EQ(step.ResponseText(), c.expected);
    }
    // Puts UTF-8 back so later tests do not inherit the last case's code page. A failed EXPECT
    // does not skip this line, but a thrown exception would.
    plat::SetAnsiCodePage(plat::CP_UTF8);
}

// Step "first" has a relative URL, so its prepare supplies host, port and user agent. Step
// "second" has no URL until its own prepare sets one, and its request still carries the user
// agent. The log shows that prepare runs before the request and done runs after the response
// arrives.
TEST(HttpStepManager, ChainRunsOnGuiThreadAndPrepareAdjustsRequest) {
    TTestHttpServer server([](const TTestRequest& r) { return TTestReply::Ok("body of " + r.Target); });
    auto engine = THttpStepManager::Create();
    std::vector<std::string> log;
    bool allOnGui = true;
    engine->AddStep(getStep(
        "first", "/one",
        [&](THttpStep& s) {
            allOnGui = allOnGui && plat::IsGuiThread();
            log.push_back("done " + s.Name + ": " + s.Response);
            // Without this call the run would end after the first step; queue order alone never
            // moves on to "second".
            engine->SetNextStep("second");
        },
        [&](THttpStep& s, THttpClient& c) {
            allOnGui = allOnGui && plat::IsGuiThread();
            log.push_back("prepare " + s.Name + " " + s.URL);
            c.DefaultHost = "127.0.0.1";
            c.DefaultPort = std::to_string(server.Port());
            c.UserAgent = "Step Agent";
        }));
    engine->AddStep(getStep(
        "second", "",
        [&](THttpStep& s) {
            allOnGui = allOnGui && plat::IsGuiThread();
            log.push_back("done " + s.Name + ": " + s.Response);
        },
        [&](THttpStep& s, THttpClient&) { s.URL = "/two"; }));
    engine->Start();
    ASSERT_TRUE(waitFor([&] { return engine->Ended(); }));
    EXPECT_TRUE(allOnGui);
    EXPECT_EQ(log, (std::vector<std::string>{"prepare first /one", "done first: body of /one",
                                             "done second: body of /two"}));
    auto reqs = server.Requests();
    ASSERT_EQ(reqs.size(), 2u);
    EXPECT_EQ(reqs[1].Header("User-Agent"), "Step Agent"); // client settings carry over
}

// All steps share one done handler that names c.next for the first two responses and then stops.
// For "b", the last step named "b" (/b2) runs after /a and then names "b" again, so /b2 runs
// twice. "B" matches nothing and "" ends the run.
TEST(HttpStepManager, NextStepSelection) {
    TTestHttpServer server([](const TTestRequest& r) { return TTestReply::Ok(r.Target); });
    struct Case {
        std::string next;
        std::vector<std::string> expected; // responses seen by OnDone, in order
    } cases[] = {
        {"b", {"/a", "/b2", "/b2"}}, // two steps named "b": the last one in the queue runs (named twice)
        {"B", {"/a"}},               // names compare with letter case
        {"", {"/a"}},                // nothing named: the run ends
        {"a", {"/a", "/a", "/a"}},   // a step may be named again (stopped after three)
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.next);
        auto engine = THttpStepManager::Create();
        std::vector<std::string> seen;
        auto done = [&](THttpStep& s) {
            seen.push_back(s.Response);
            // The cap at three keeps the self-naming "a" case from looping forever.
            if (seen.size() < 3) engine->SetNextStep(c.next);
        };
        engine->AddStep(getStep("a", server.Url("/a"), done));
        engine->AddStep(getStep("b", server.Url("/b1"), done));
        engine->AddStep(getStep("b", server.Url("/b2"), done));
        engine->Start();
        ASSERT_TRUE(waitFor([&] { return engine->Ended(); }));
        EXPECT_EQ(seen, c.expected);
    }
}

// A 404 and a body cut short both end the run without calling OnDone. Method 0 sends no request,
// yet OnDone runs for both steps. An exception from OnDone ends the run after one request. The
// before count keeps requests apart, because all cases share one server.
TEST(HttpStepManager, FailuresEndTheRunSilently) {
    TTestHttpServer server([](const TTestRequest& r) {
        if (r.Target == "/missing") return TTestReply::Status(404, "Not Found");
        if (r.Target == "/cut") return TTestReply::Truncated("half", 50);
        return TTestReply::Ok("ok");
    });
    struct Case {
        std::string name, url;
        uint8_t method;
        bool throwInDone;
        int expectedDone, expectedRequests;
    } cases[] = {
        {"404", "/missing", THttpStep::MethodGet, false, 0, 1},
        {"closed mid-body", "/cut", THttpStep::MethodGet, false, 0, 1},
        {"no method: no request, OnDone runs", "/ok", 0, false, 2, 0},
        {"handler raises", "/ok", THttpStep::MethodPost, true, 1, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        size_t before = server.RequestCount();
        auto engine = THttpStepManager::Create();
        int done = 0;
        engine->AddStep(getStep(
            "one", server.Url(c.url),
            [&](THttpStep&) {
                ++done;
                engine->SetNextStep("two");
                // The throw comes after SetNextStep, so the case shows that an exception still
                // stops the chain even with a step already named.
                if (c.throwInDone) throw std::runtime_error("handler failed");
            },
            nullptr, c.method));
        engine->AddStep(getStep(
            "two", server.Url(c.url), [&](THttpStep&) { ++done; }, nullptr, c.method));
        engine->Start();
        ASSERT_TRUE(waitFor([&] { return engine->Ended(); }));
        EXPECT_EQ(done, c.expectedDone);
        EXPECT_EQ(server.RequestCount() - before, size_t(c.expectedRequests));
    }
}

// Waits until the worker has queued OnDone for the GUI thread, then stops. Ended must still become
// true, and the queued handler must be dropped rather than run once waitFor serves the queue.
TEST(HttpStepManager, StopWhileHandlerQueuedNeverRunsIt) {
    TTestHttpServer server([](const TTestRequest&) { return TTestReply::Ok("x"); });
    auto engine = THttpStepManager::Create();
    bool ran = false;
    engine->AddStep(getStep("one", server.Url("/"), [&](THttpStep&) { ran = true; }));
    engine->Start();
    // The GUI thread does not serve hand-offs here, so the worker's OnDone stays queued.
    auto deadline = std::chrono::steady_clock::now() + 10s;
    // This uses a plain yield rather than waitFor, because serving the queue here would run OnDone
    // before Stop.
    while (!engine->WaitingForHandler() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();
    ASSERT_TRUE(engine->WaitingForHandler());
    engine->Stop();
    ASSERT_TRUE(waitFor([&] { return engine->Ended(); }));
    EXPECT_FALSE(ran);
}

// With Stop called before Start, neither prepare nor done runs, yet Ended still becomes true; the
// URL is reached only if Stop is ignored.
TEST(HttpStepManager, StopBeforeWorkerRunsAndBeforeStart) {
    auto engine = THttpStepManager::Create();
    bool ran = false;
    engine->AddStep(getStep(
        "one", "http://127.0.0.1:9/", [&](THttpStep&) { ran = true; },
        [&](THttpStep&, THttpClient&) { ran = true; }));
    engine->Stop();
    engine->Start();
    ASSERT_TRUE(waitFor([&] { return engine->Ended(); }));
    EXPECT_FALSE(ran);

    // An engine that was given a step but never started holds no reference to itself, so it is
    // destroyed together with its last shared_ptr.
    std::weak_ptr<THttpStepManager> never;
    {
        auto unused = THttpStepManager::Create();
        unused->AddStep(getStep("one", "/", nullptr));
        never = unused;
    }
    EXPECT_TRUE(never.expired()); // an engine that never started goes with its owner
}

// The server never answers, so the worker stays inside the transfer. Stop must return within 100
// ms without joining the worker. The worker holds its own reference to the engine, which must
// still be freed within 3 s once the transfer sees the stop.
TEST(HttpStepManager, StopDuringSilentTransferReturnsAtOnceAndWorkerEnds) {
    TTestHttpServer server([](const TTestRequest&) { return TTestReply::Never(); });
    auto engine = THttpStepManager::Create();
    bool ran = false;
    engine->AddStep(getStep("one", server.Url("/"), [&](THttpStep&) { ran = true; }));
    engine->Start();
    ASSERT_TRUE(server.WaitRequests(1, 10s));
    std::weak_ptr<THttpStepManager> watch = engine;
    auto t0 = std::chrono::steady_clock::now();
    engine->Stop();
    EXPECT_LT(std::chrono::steady_clock::now() - t0, 100ms);
    engine.reset();
    EXPECT_FALSE(watch.expired()); // the worker still holds it while it waits in the transfer
    // The progress notification sees the stop and drops the connection well before the stall time-out.
    auto t1 = std::chrono::steady_clock::now();
    ASSERT_TRUE(waitFor([&] { return watch.expired(); }, 5s));
    EXPECT_LT(std::chrono::steady_clock::now() - t1, 3s);
    EXPECT_FALSE(ran);
}

// Four engines run at once against one server. Each result list must hold exactly its own engine's
// a-then-b responses, which shows that the engines share no next-step state.
TEST(HttpStepManager, SeveralEnginesAtOnce) {
    TTestHttpServer server([](const TTestRequest& r) { return TTestReply::Ok(r.Target); });
    constexpr int N = 4;
    std::shared_ptr<THttpStepManager> engines[N];
    std::vector<std::string> results[N];
    for (int i = 0; i < N; ++i) {
        engines[i] = THttpStepManager::Create();
        // The handlers capture raw pointers here. A shared_ptr captured instead would be held by
        // the engine's own step and keep the engine alive.
        auto* e = engines[i].get();
        auto* res = &results[i];
        engines[i]->AddStep(getStep("a", server.Url("/" + std::to_string(i) + "a"), [=](THttpStep& s) {
            res->push_back(s.Response);
            e->SetNextStep("b");
        }));
        engines[i]->AddStep(getStep("b", server.Url("/" + std::to_string(i) + "b"),
                                    [=](THttpStep& s) { res->push_back(s.Response); }));
    }
    for (auto& e : engines)
        e->Start();
    ASSERT_TRUE(waitFor([&] {
        for (auto& e : engines)
            if (!e->Ended()) return false;
        return true;
    }));
    for (int i = 0; i < N; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(results[i],
                  (std::vector<std::string>{"/" + std::to_string(i) + "a", "/" + std::to_string(i) + "b"}));
    }
}

// An engine abandoned while its worker waits on a server that never answers does not keep
// the process from ending.
TEST(HttpStepManagerDeathTest, AbandonedEngineDoesNotBlockExit) {
    // The threadsafe style re-runs the test binary for the child, so the child does not fork from
    // a process that already has server and worker threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child leaks a server that never answers and drops the engine while the worker is stuck.
    // std::exit(0) must still finish with code 0, and exit code 3 would mean OnDone ran.
    EXPECT_EXIT(
        {
            auto* server = new TTestHttpServer([](const TTestRequest&) { return TTestReply::Never(); });
            auto engine = THttpStepManager::Create();
            engine->AddStep(getStep("one", server->Url("/"), [](THttpStep&) { std::_Exit(3); }));
            engine->Start();
            server->WaitRequests(1, 10s);
            engine.reset();
            std::exit(0);
        },
        testing::ExitedWithCode(0), "");
}

} // namespace
