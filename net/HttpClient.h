#pragma once
// The HTTP/1.1 client every network fetch goes through (the one place that talks
// to libcurl). One client belongs to one step engine and is used by its worker
// thread only; its settings are written by step handlers on the GUI thread while
// the worker waits for them, so no lock is needed. `Disconnect` may be called
// from any thread.
#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

// A transport failure, a refused response or a status other than 2xx.
class EHttpError : public std::runtime_error {
  public:
    EHttpError(const std::string& message, int status = 0) : std::runtime_error(message), Status(status) {}
    int Status; // the HTTP status when the server answered, else 0
};

class THttpClient {
  public:
    THttpClient();
    ~THttpClient();
    THttpClient(const THttpClient&) = delete;
    THttpClient& operator=(const THttpClient&) = delete;

    // Where a URL that is a path only ("/x.htm") is sent. A port of "" or "0" means the scheme's own.
    std::string DefaultScheme = "http";
    std::string DefaultHost;
    std::string DefaultPort = "80";

    // Request headers; an empty value means the header is not sent at all.
    std::string UserAgent = "Mozilla/5.0 (compatible; Quelora)";
    std::string Referer;
    std::string Accept = "text/html, */*";
    std::string Connection;
    // POST content type; empty or "text/html" means "application/x-www-form-urlencoded".
    std::string ContentType;

    // POST goes out as HTTP/1.0 unless this is set (GET always uses HTTP/1.1).
    bool KeepOrigProtocol = false;
    // POST lines of the form name=value have their values form-encoded unless this is set.
    bool NoFormEncode = false;
    bool HandleRedirects = true;

    // Limits: the connection must be made within ConnectTimeoutMs, a transfer fails when
    // no byte moves for StallTimeoutMs, and a body larger than MaxResponseBytes fails.
    long ConnectTimeoutMs = 10000;
    long StallTimeoutMs = 20000;
    size_t MaxResponseBytes = 16u << 20;
    // The whole request, connection to last byte: a server that drips a byte now and then
    // never trips the stall limit, so this bounds it. Tests shorten it.
    long DeadlineMs = DefaultDeadlineMs;
    static long DefaultDeadlineMs;

    // Spacing of requests to this request's host across the whole program (0: none). A host
    // that answered 429 or 503 is left alone for a while: requests to it fail at once.
    long MinIntervalMs = 0;

    // Called on the transferring thread repeatedly (at least about once a second)
    // while a request runs; it may call Disconnect.
    std::function<void()> OnWork;

    // Makes the request in progress (or the next one) fail with an error.
    void Disconnect() { FDisconnect = true; }

    // Both append the body to `response` and raise EHttpError on any failure.
    void Get(const std::string& url, std::string& response);
    void Post(const std::string& url, const std::vector<std::string>& lines, std::string& response);

    int ResponseCode() const { return FResponseCode; }
    // The host key requests are spaced and backed off by: scheme, host and port, lower case.
    static std::string HostKey(const std::string& absoluteURL);

    // The absolute URL a request for `url` goes to (path-only URLs get the defaults);
    // blanks, control bytes and bytes above 126 are percent-escaped.
    std::string ResolveURL(const std::string& url) const;
    // The POST body built from `lines` (see Post).
    static std::string FormatPostBody(const std::vector<std::string>& lines, bool formEncode);

  private:
    struct TImpl;
    void Perform(const std::string& url, const std::string* body, std::string& response);

    std::unique_ptr<TImpl> FImpl;
    std::atomic<bool> FDisconnect{false};
    int FResponseCode = 0;
};
