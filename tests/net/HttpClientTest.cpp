/*
 * Runs THttpClient against a local TTestHttpServer, whose handler picks a reply from each request
 * target and records every request it receives. Tests check the exact request bytes, URL
 * resolution from DefaultScheme, DefaultHost and DefaultPort, and POST body formatting. Others
 * cover header settings that persist or are dropped, redirects, per-client cookies, and error
 * statuses with the output left unchanged. The remaining tests cover non-HTTP schemes, refused
 * connections, the stall timeout, and ending a transfer from the OnWork callback.
 */
#include "net/HttpClient.h"

#include "tests/net/TestHttpServer.h"

#include <gtest/gtest.h>

#include <chrono>

namespace {

using namespace std::chrono_literals;

TEST(HttpClient, GetSendsHttp11WithDefaultHeadersAndAppendsBody) {
    TTestHttpServer server([](const TTestRequest&) { return TTestReply::Ok("hello"); });
    THttpClient http;
    // Get appends to out rather than replacing it, so "x" becomes "xhello".
    std::string out = "x";
    http.Get(server.Url("/a/b.txt?q=1"), out);
    EXPECT_EQ(out, "xhello");
    EXPECT_EQ(http.ResponseCode(), 200);
    auto reqs = server.Requests();
    ASSERT_EQ(reqs.size(), 1u);
    // The request must be exactly these bytes: no Connection, Referer or other headers are sent by
    // default.
    EXPECT_EQ(reqs[0].Raw, "GET /a/b.txt?q=1 HTTP/1.1\r\n"
                           "Host: " +
                               server.Host() +
                               "\r\n"
                               "User-Agent: Mozilla/5.0 (compatible; Quelora)\r\n"
                               "Accept: text/html, */*\r\n"
                               "\r\n");
}

TEST(HttpClient, PathOnlyUrlGoesToDefaultHostAndPort) {
    TTestHttpServer server([](const TTestRequest& r) { return TTestReply::Ok(r.Target); });
    THttpClient http;
    http.DefaultHost = "127.0.0.1";
    http.DefaultPort = std::to_string(server.Port());
    std::string out;
    http.Get("/x.htm", out);
    EXPECT_EQ(out, "/x.htm");
    // A path-only URL goes to DefaultHost and DefaultPort, and the Host header must still match
    // what the server reports.
    EXPECT_EQ(server.Requests().at(0).Header("Host"), server.Host());
}

TEST(HttpClient, UrlWithoutHostFails) {
    THttpClient http;
    http.DefaultHost.clear();
    http.DefaultPort = "0";
    std::string out;
    // With no default host, a path-only URL and an empty URL both throw EHttpError.
    EXPECT_THROW(http.Get("/lyrics/a.lrc", out), EHttpError);
    EXPECT_THROW(http.Get("", out), EHttpError);
}

// A port of "0" or "" leaves the port out, and a bare "a" gets a leading slash. Absolute URLs keep
// their own host. A space becomes %20, and each byte above 0x7F is percent-encoded on its own.
TEST(HttpClient, ResolveUrl) {
    THttpClient http;
    http.DefaultHost = "example.org";
    struct Case {
        std::string scheme, port, url, expected;
    } cases[] = {
        {"http", "1212", "/search.htm", "http://example.org:1212/search.htm"},
        {"http", "0", "/a", "http://example.org/a"},
        {"http", "", "a", "http://example.org/a"},
        {"http", "80", "http://other.net/x y.lrc", "http://other.net/x%20y.lrc"},
        {"http", "80", "http://h/\xC4\xE3", "http://h/%C4%E3"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        http.DefaultScheme = c.scheme;
        http.DefaultPort = c.port;
        EXPECT_EQ(http.ResolveURL(c.url), c.expected);
    }
}

// Lines are joined with '&' and the whole result is trimmed, so inner blanks stay: "  a=1 " and "
// b=2  " give "a=1 & b=2". With encode, a space becomes '+', a literal '&' becomes %26, and high
// bytes are percent-encoded, while '=' and the joining '&' stay as they are.
TEST(HttpClient, PostBodyFromLines) {
    struct Case {
        std::vector<std::string> lines;
        bool encode;
        std::string expected;
    } cases[] = {
        {{}, false, ""},
        {{"  <a b=\"1\" />\r\n\t"}, false, "<a b=\"1\" />"},
        {{"a=1", "b=2", "c=3"}, false, "a=1&b=2&c=3"},
        {{"  a=1 ", " b=2  "}, false, "a=1 & b=2"},
        {{"a=x y&z", "b=\xC4\xE3"}, true, "a=x+y%26z&b=%C4%E3"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(THttpClient::FormatPostBody(c.lines, c.encode), c.expected);
    }
}

// KeepOrigProtocol false sends HTTP/1.0. An empty ContentType and "text/html" both send the form
// type, while "text/xml" is passed through. No Expect header is sent. NoFormEncode keeps "a b" as
// it is.
TEST(HttpClient, PostVersionAndContentType) {
    TTestHttpServer server([](const TTestRequest&) { return TTestReply::Ok("ok"); });
    struct Case {
        bool keep;
        std::string contentType;
        std::string version, sentType;
    } cases[] = {
        {false, "", "HTTP/1.0", "application/x-www-form-urlencoded"},
        {true, "", "HTTP/1.1", "application/x-www-form-urlencoded"},
        {true, "text/html", "HTTP/1.1", "application/x-www-form-urlencoded"},
        {true, "text/xml", "HTTP/1.1", "text/xml"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.version + " " + c.contentType);
        THttpClient http;
        http.KeepOrigProtocol = c.keep;
        http.ContentType = c.contentType;
        http.NoFormEncode = true;
        std::string out;
        // The server is shared across cases, so `before` indexes this case's request.
        size_t before = server.RequestCount();
        http.Post(server.Url("/p"), {"a b"}, out);
        auto req = server.Requests().at(before);
        EXPECT_EQ(req.Method, "POST");
        EXPECT_EQ(req.Version, c.version);
        EXPECT_EQ(req.Header("Content-Type"), c.sentType);
        EXPECT_EQ(req.Header("Expect"), "");
        EXPECT_EQ(req.Body, "a b");
    }
}

TEST(HttpClient, HeadersSetAndClearedStayForLaterRequests) {
    TTestHttpServer server([](const TTestRequest&) { return TTestReply::Ok("ok"); });
    THttpClient http;
    http.UserAgent = "Agent 1";
    http.Referer = "http://site/";
    http.Accept = "*/*";
    http.Connection = "close";
    std::string out;
    http.Get(server.Url("/1"), out);
    http.Get(server.Url("/2"), out); // settings stay
    http.UserAgent.clear();
    http.Referer.clear();
    http.Accept.clear();
    http.Connection.clear();
    http.Get(server.Url("/3"), out);
    auto reqs = server.Requests();
    ASSERT_EQ(reqs.size(), 3u);
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(reqs[i].Header("User-Agent"), "Agent 1");
        EXPECT_EQ(reqs[i].Header("Referer"), "http://site/");
        EXPECT_EQ(reqs[i].Header("Accept"), "*/*");
        EXPECT_EQ(reqs[i].Header("Connection"), "close");
    }
    // Cleared settings are left out entirely, so the third request carries only Host.
    EXPECT_EQ(reqs[2].Raw, "GET /3 HTTP/1.1\r\nHost: " + server.Host() + "\r\n\r\n");
}

TEST(HttpClient, RedirectsAreFollowed) {
    TTestHttpServer server([](const TTestRequest& r) {
        if (r.Target == "/old") return TTestReply::Redirect("/mid");
        if (r.Target == "/mid") return TTestReply::Redirect("/new.lrc");
        return TTestReply::Ok("final");
    });
    THttpClient http;
    std::string out;
    http.Get(server.Url("/old"), out);
    EXPECT_EQ(out, "final");
    // Two redirects are followed, giving three requests in all, and only the final body lands in
    // out.
    EXPECT_EQ(server.RequestCount(), 3u);
}

TEST(HttpClient, CookiesKeptWithinOneClientOnly) {
    TTestHttpServer server([](const TTestRequest& r) {
        if (r.Target == "/set") return TTestReply::Ok("", "text/plain", "Set-Cookie: sid=42; Path=/\r\n");
        return TTestReply::Ok(r.Header("Cookie"));
    });
    THttpClient a, b;
    std::string out;
    a.Get(server.Url("/set"), out);
    a.Get(server.Url("/echo"), out);
    EXPECT_EQ(out, "sid=42");
    std::string other;
    // Cookies live in one client: b never sees the sid that a received.
    b.Get(server.Url("/echo"), other);
    EXPECT_EQ(other, "");
}

// 404 and 500 throw with that Status. A body cut short, and a 5000-byte body over MaxResponseBytes
// 4096, throw with Status 0. In every case out keeps "kept".
TEST(HttpClient, FailuresRaiseErrors) {
    TTestHttpServer server([](const TTestRequest& r) {
        if (r.Target == "/missing") return TTestReply::Status(404, "Not Found");
        if (r.Target == "/broken") return TTestReply::Status(500, "Internal Server Error");
        if (r.Target == "/cut") return TTestReply::Truncated("only half", 100);
        return TTestReply::Ok(std::string(5000, 'x'));
    });
    struct Case {
        std::string path;
        int status;
    } cases[] = {{"/missing", 404}, {"/broken", 500}, {"/cut", 0}, {"/big", 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        THttpClient http;
        http.MaxResponseBytes = 4096;
        std::string out = "kept";
        try {
            http.Get(server.Url(c.path), out);
            ADD_FAILURE() << "no error";
        } catch (const EHttpError& e) {
            EXPECT_EQ(e.Status, c.status);
        }
        EXPECT_EQ(out, "kept"); // a failed response adds nothing
    }
}

TEST(HttpClient, OnlyHttpAddressesAreFetched) {
    TTestHttpServer server([](const TTestRequest&) { return TTestReply::Redirect("file:///etc/hostname"); });
    THttpClient http;
    std::string out;
    EXPECT_THROW(http.Get("file:///etc/hostname", out), EHttpError);
    EXPECT_THROW(http.Get("ftp://127.0.0.1/x", out), EHttpError);
    // A redirect to file: must be refused just like a direct file: or ftp: URL.
    EXPECT_THROW(http.Get(server.Url("/to-file"), out), EHttpError);
    EXPECT_EQ(out, "");
}

TEST(HttpClient, RefusedConnectionFails) {
    int port;
    {
        TTestHttpServer closed([](const TTestRequest&) { return TTestReply::Ok(""); });
        // The server is gone once the block ends, so its port refuses the connection.
        port = closed.Port();
    }
    THttpClient http;
    std::string out;
    EXPECT_THROW(http.Get("http://127.0.0.1:" + std::to_string(port) + "/", out), EHttpError);
}

TEST(HttpClient, SilentServerFailsAfterStallTimeout) {
    TTestHttpServer server([](const TTestRequest&) { return TTestReply::Never(); });
    THttpClient http;
    http.StallTimeoutMs = 1000;
    std::string out;
    auto t0 = std::chrono::steady_clock::now();
    EXPECT_THROW(http.Get(server.Url("/"), out), EHttpError);
    auto took = std::chrono::steady_clock::now() - t0;
    // With StallTimeoutMs 1000, a server that never answers must cause a failure after about a
    // second, well before 10 s.
    EXPECT_GE(took, 900ms);
    EXPECT_LT(took, 10s);
}

TEST(HttpClient, DisconnectFromProgressEndsTransfer) {
    TTestHttpServer server([](const TTestRequest&) { return TTestReply::Never(); });
    THttpClient http;
    int calls = 0;
    http.OnWork = [&] {
        // Disconnect is called from the second progress callback. Get must then throw promptly,
        // and the same client must work for the next request.
        if (++calls == 2) http.Disconnect();
    };
    std::string out;
    auto t0 = std::chrono::steady_clock::now();
    EXPECT_THROW(http.Get(server.Url("/"), out), EHttpError);
    EXPECT_LT(std::chrono::steady_clock::now() - t0, 5s);
    EXPECT_GE(calls, 2);
    // The next request runs normally.
    http.OnWork = nullptr;
    TTestHttpServer ok([](const TTestRequest&) { return TTestReply::Ok("fine"); });
    http.Get(ok.Url("/"), out);
    EXPECT_EQ(out, "fine");
}

} // namespace
