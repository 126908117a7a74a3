/*
 * Tests THttpClient's time limits and host key, and the process-wide net::TRateLimiter that spaces
 * requests and backs off per host. Tests that use the shared limiter call Reset first. Otherwise
 * spacing or back-off left by an earlier test could delay or fail them.
 */
#include "net/HttpClient.h"
#include "net/URateLimit.h"

#include "tests/net/TestHttpServer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace {

using namespace std::chrono_literals;
using TClock = std::chrono::steady_clock;

TEST(HttpClient, DrippingServerIsCutAtTheDeadline) {
    // One byte every 100 ms never trips the stall limit; only the overall deadline ends it.
    TTestHttpServer server(
        [](const TTestRequest&) { return TTestReply::Dripping(std::string(500, 'x'), 100); });
    THttpClient http;
    http.StallTimeoutMs = 20000;
    // 500 bytes at 100 ms each would take about 50 s, so only the 1500 ms deadline can end the
    // transfer. The test expects no partial body left in out.
    http.DeadlineMs = 1500;
    std::string out;
    auto t0 = TClock::now();
    EXPECT_THROW(http.Get(server.Url("/slow"), out), EHttpError);
    auto took = TClock::now() - t0;
    EXPECT_GE(took, 1400ms);
    EXPECT_LT(took, 5s);
    EXPECT_TRUE(out.empty());
    EXPECT_EQ(THttpClient::DefaultDeadlineMs, 60000);
}

// The scheme and host are lowercased, the port is kept, and the path and query are dropped.
TEST(HttpClient, HostKey) {
    EXPECT_EQ(THttpClient::HostKey("HTTPS://MusicBrainz.org/ws/2/release?query=a"),
              "https://musicbrainz.org");
    EXPECT_EQ(THttpClient::HostKey("http://127.0.0.1:8080"), "http://127.0.0.1:8080");
    EXPECT_EQ(THttpClient::HostKey("http://h:1?x"), "http://h:1");
}

// Four threads with separate clients hit one host at a 300 ms minimum interval. The sends must
// span at least three intervals, with 880 ms leaving slack under 900. Each gap is checked against
// 200 ms to allow for timer jitter.
TEST(RateLimit, OneRequestPerIntervalAcrossThreads) {
    TTestHttpServer server([](const TTestRequest&) { return TTestReply::Ok("{}"); });
    net::TRateLimiter::Instance().Reset();
    constexpr int N = 4;
    std::vector<TClock::time_point> sent(N);
    std::vector<std::thread> threads;
    threads.reserve(N);
    auto t0 = TClock::now();
    for (int i = 0; i < N; ++i)
        threads.emplace_back([&, i] {
            THttpClient http; // separate clients: the spacing belongs to the host, not the client
            http.MinIntervalMs = 300;
            std::string out;
            http.Get(server.Url("/" + std::to_string(i)), out);
            sent[i] = TClock::now();
        });
    for (auto& t : threads)
        t.join();
    // The times are sorted because threads finish in any order.
    std::sort(sent.begin(), sent.end());
    // Four requests at 300 ms spacing take at least 900 ms; none two closer than the spacing allows.
    EXPECT_GE(sent.back() - t0, 880ms);
    for (int i = 1; i < N; ++i)
        EXPECT_GE(sent[i] - sent[i - 1], 200ms) << i;
    EXPECT_EQ(server.RequestCount(), size_t(N));
}

// A 429 with Retry-After and a plain 503 both put the host into back-off. The next Get then throws
// within 200 ms, and the server still counts only one request.
TEST(RateLimit, TooManyRequestsAndUnavailableBackOff) {
    struct Case {
        int status;
        std::string retryAfter;
    } cases[] = {{429, "Retry-After: 1\r\n"}, {503, ""}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status);
        net::TRateLimiter::Instance().Reset();
        TTestHttpServer server(
            [&](const TTestRequest&) { return TTestReply::Status(c.status, "Slow down", c.retryAfter); });
        THttpClient http;
        std::string out;
        try {
            http.Get(server.Url("/a"), out);
            ADD_FAILURE() << "no error";
        } catch (const EHttpError& e) {
            EXPECT_EQ(e.Status, c.status);
        }
        EXPECT_TRUE(net::TRateLimiter::Instance().BackingOff(THttpClient::HostKey(server.Url("/"))));
        // The next request fails at once without reaching the server.
        auto t0 = TClock::now();
        EXPECT_THROW(http.Get(server.Url("/b"), out), EHttpError);
        EXPECT_LT(TClock::now() - t0, 200ms);
        EXPECT_EQ(server.RequestCount(), 1u);
    }
    // Resets the limiter so this host's back-off does not carry into later tests.
    net::TRateLimiter::Instance().Reset();
}

// A local limiter: the first Acquire for "h" passes, and the second would wait 5 s. Its cancel
// callback returns true on the third poll, so Acquire returns false well under a second.
TEST(RateLimit, WaitEndsWhenCancelled) {
    net::TRateLimiter limiter;
    ASSERT_TRUE(limiter.Acquire("h", 5s, nullptr));
    auto t0 = TClock::now();
    int polls = 0;
    EXPECT_FALSE(limiter.Acquire("h", 5s, [&] { return ++polls > 2; }));
    EXPECT_LT(TClock::now() - t0, 1s);
}

} // namespace
