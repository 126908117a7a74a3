/*
 * Runs GET and POST requests through one libcurl easy handle per client, reused from request to
 * request. Perform resolves the URL, waits on the program-wide rate limiter under the host key,
 * builds the headers and options, and runs the transfer into a local string capped at
 * MaxResponseBytes. It then maps curl failures and non-2xx statuses to EHttpError, and backs the
 * host off on 429 or 503. TImpl holds the handle, the error buffer and the write target shared
 * with the two curl callbacks, and Progress polls OnWork and the disconnect flag during the
 * transfer.
 */
#include "net/HttpClient.h"

#include "net/URateLimit.h"

#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <mutex>

namespace {

// call_once runs curl_global_init once, however many clients are built on however many threads,
// and before the first easy handle is made.
void globalInit() {
    // Never cleaned up: an abandoned worker may still be inside a transfer at exit.
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct CurlEasyDeleter {
    void operator()(CURL* h) const { curl_easy_cleanup(h); }
};
struct SlistDeleter {
    void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};
using SlistPtr = std::unique_ptr<curl_slist, SlistDeleter>;

// On success curl_slist_append returns the list's head, which is the same pointer once the list is
// non-empty. Releasing first stops reset from freeing the list it is about to store. On failure
// the exception leaves the old list owned and freed by the caller.
void appendHeader(SlistPtr& list, const std::string& line) {
    curl_slist* next = curl_slist_append(list.get(), line.c_str());
    if (!next) throw EHttpError("Out of memory building the request headers");
    (void)list.release();
    list.reset(next);
}

// Counts NUL, the control bytes and the space as blank.
bool isBlankOrControl(unsigned char c) {
    return c <= 32;
}

// Strips blank bytes from both ends only, so " a b\r\n" gives "a b". An all-blank string gives "".
std::string trimmed(const std::string& s) {
    size_t b = 0, e = s.size();
    while (b < e && isBlankOrControl(static_cast<unsigned char>(s[b])))
        ++b;
    while (e > b && isBlankOrControl(static_cast<unsigned char>(s[e - 1])))
        --e;
    return s.substr(b, e - b);
}

const char kHex[] = "0123456789ABCDEF";

// Unreserved bytes pass, the space becomes '+', and every other byte becomes %XX in upper case.
// For example, "a b&c" gives "a+b%26c", and each byte of a multibyte UTF-8 character is escaped on
// its own.
std::string formEncodeValue(const std::string& v) {
    std::string out;
    for (unsigned char c : v) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
            c == '.' || c == '_' || c == '~') {
            out += static_cast<char>(c);
        } else if (c == ' ') {
            out += '+';
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}

// Only what follows the first '=' is encoded, so "q=a=b c" gives "q=a%3Db+c". A line with no '='
// is encoded whole.
std::string formEncodeLine(const std::string& line) {
    size_t eq = line.find('=');
    if (eq == std::string::npos) return formEncodeValue(line);
    return line.substr(0, eq + 1) + formEncodeValue(line.substr(eq + 1));
}

} // namespace

long THttpClient::DefaultDeadlineMs = 60000;

std::string THttpClient::HostKey(const std::string& absoluteURL) {
    size_t sep = absoluteURL.find("://");
    size_t start = sep == std::string::npos ? 0 : sep + 3;
    size_t end = absoluteURL.find_first_of("/?#", start);
    std::string key = absoluteURL.substr(0, end == std::string::npos ? std::string::npos : end);
    for (char& c : key)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return key;
}

// Target, Limit and Overflow are set by Perform just for its curl_easy_perform call; Owner is set
// once by the constructor.
struct THttpClient::TImpl {
    std::unique_ptr<CURL, CurlEasyDeleter> Handle;
    char ErrorBuffer[CURL_ERROR_SIZE] = {};
    std::string* Target = nullptr;
    size_t Limit = 0;
    bool Overflow = false;
    THttpClient* Owner = nullptr;

    static size_t Write(char* data, size_t size, size_t count, void* user) {
        auto* self = static_cast<TImpl*>(user);
        size_t n = size * count;
        // Written as a subtraction against the room left: Target never grows past Limit, so the
        // difference cannot wrap.
        if (n > self->Limit - self->Target->size()) {
            self->Overflow = true;
            return 0; // makes curl fail the transfer
        }
        self->Target->append(data, n);
        return n;
    }

    // A nonzero return aborts the transfer with CURLE_ABORTED_BY_CALLBACK, which Perform reports
    // as a disconnect.
    static int Progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
        auto* self = static_cast<TImpl*>(user);
        if (self->Owner->OnWork) self->Owner->OnWork();
        return self->Owner->FDisconnect ? 1 : 0;
    }
};

THttpClient::THttpClient() : FImpl(std::make_unique<TImpl>()) {
    globalInit();
    FImpl->Handle.reset(curl_easy_init());
    if (!FImpl->Handle) throw EHttpError("Unable to create an HTTP session");
    FImpl->Owner = this;
    // An empty cookie file switches the cookie engine on for this session only.
    curl_easy_setopt(FImpl->Handle.get(), CURLOPT_COOKIEFILE, "");
}

THttpClient::~THttpClient() = default;

std::string THttpClient::ResolveURL(const std::string& url) const {
    std::string full;
    if (url.empty()) throw EHttpError("No address to send the request to");
    if (url.find("://") != std::string::npos) {
        full = url;
    } else {
        if (DefaultHost.empty()) throw EHttpError("No host to send \"" + url + "\" to");
        full = (DefaultScheme.empty() ? std::string("http") : DefaultScheme) + "://" + DefaultHost;
        if (!DefaultPort.empty() && DefaultPort != "0") full += ":" + DefaultPort;
        if (url.empty() || url[0] != '/') full += '/';
        full += url;
    }
    std::string out;
    for (unsigned char c : full) {
        if (c <= 32 || c >= 127) {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

// For example, {" a=1", "b=x y", ""} is joined to " a=1\r\nb=x y\r\n\r\n", trimmed to "a=1\r\nb=x
// y", and sent as "a=1&b=x+y". An inner empty line stays as an empty piece, so {"a=1", "", "b=2"}
// gives "a=1&&b=2".
std::string THttpClient::FormatPostBody(const std::vector<std::string>& lines, bool formEncode) {
    if (lines.empty()) return {};
    if (lines.size() == 1) return formEncode ? formEncodeLine(trimmed(lines[0])) : trimmed(lines[0]);
    // The lines' text (each line ended by CR LF) is trimmed as a whole, then each break becomes "&".
    std::string text;
    for (const auto& l : lines)
        text += l + "\r\n";
    text = trimmed(text);
    std::string out;
    size_t pos = 0;
    for (;;) {
        size_t br = text.find("\r\n", pos);
        std::string line = text.substr(pos, br == std::string::npos ? std::string::npos : br - pos);
        out += formEncode ? formEncodeLine(line) : line;
        if (br == std::string::npos) break;
        out += '&';
        pos = br + 2;
    }
    return out;
}

void THttpClient::Get(const std::string& url, std::string& response) {
    Perform(url, nullptr, response);
}

void THttpClient::Post(const std::string& url, const std::vector<std::string>& lines, std::string& response) {
    std::string body = FormatPostBody(lines, !NoFormEncode);
    Perform(url, &body, response);
}

void THttpClient::Perform(const std::string& url, const std::string* body, std::string& response) {
    CURL* h = FImpl->Handle.get();
    FResponseCode = 0;
    FDisconnect = false;
    std::string full = ResolveURL(url);
    const std::string host = HostKey(full);
    // The limiter calls this while it waits, so OnWork keeps running and a Disconnect ends the
    // wait.
    auto cancelled = [this] {
        if (OnWork) OnWork();
        return FDisconnect.load();
    };
    // A false return means the wait was cancelled or the host is still backed off; FDisconnect
    // tells the two apart.
    if (!net::TRateLimiter::Instance().Acquire(host, std::chrono::milliseconds(MinIntervalMs), cancelled))
        throw EHttpError(FDisconnect ? "Disconnected from " + full : "Backing off from " + host);

    SlistPtr headers;
    // A header name with nothing after the colon removes the header curl would add itself, here
    // and for an empty Accept.
    appendHeader(headers, "Expect:"); // no 100-continue round trip
    appendHeader(headers, Accept.empty() ? std::string("Accept:") : "Accept: " + Accept);
    if (!Referer.empty()) appendHeader(headers, "Referer: " + Referer);
    if (!Connection.empty()) appendHeader(headers, "Connection: " + Connection);
    if (body) {
        std::string type = ContentType;
        if (type.empty() || type == "text/html") type = "application/x-www-form-urlencoded";
        appendHeader(headers, "Content-Type: " + type);
    }

    curl_easy_setopt(h, CURLOPT_URL, full.c_str());
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    // Addresses come from web answers: never let one reach a local file or another protocol.
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, HandleRedirects ? 1L : 0L);
    curl_easy_setopt(h, CURLOPT_MAXREDIRS, 15L);
    // A null user agent sends no User-Agent header.
    curl_easy_setopt(h, CURLOPT_USERAGENT, UserAgent.empty() ? nullptr : UserAgent.c_str());
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get());
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, ConnectTimeoutMs);
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
    // The stall limit is given in whole seconds, rounded up: 20000 ms gives 20 and 1500 ms gives
    // 2.
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, (StallTimeoutMs + 999) / 1000);
    curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, DeadlineMs);
    // This refuses a body whose announced size is too large; the Write callback catches bodies
    // whose size is not announced.
    curl_easy_setopt(h, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(MaxResponseBytes));
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, FImpl->ErrorBuffer);
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &TImpl::Write);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, FImpl.get());
    curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, &TImpl::Progress);
    curl_easy_setopt(h, CURLOPT_XFERINFODATA, FImpl.get());
    if (body) {
        curl_easy_setopt(h, CURLOPT_POST, 1L);
        // The size is set before COPYPOSTFIELDS so that curl copies exactly that many bytes.
        curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body->size()));
        curl_easy_setopt(h, CURLOPT_COPYPOSTFIELDS, body->c_str());
        curl_easy_setopt(h, CURLOPT_HTTP_VERSION,
                         KeepOrigProtocol ? CURL_HTTP_VERSION_1_1 : CURL_HTTP_VERSION_1_0);
    } else {
        // The handle is reused, so this switches it back from a previous POST.
        curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
        curl_easy_setopt(h, CURLOPT_HTTP_VERSION, CURL_HTTP_VERSION_1_1);
    }

    // The limit counts this response's bytes only, whatever the stream held before.
    std::string received;
    FImpl->Target = &received;
    FImpl->Limit = MaxResponseBytes;
    FImpl->Overflow = false;
    FImpl->ErrorBuffer[0] = 0;
    CURLcode rc = curl_easy_perform(h);
    // headers is freed when the function returns, so the handle must not keep pointing at it.
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, nullptr);
    FImpl->Target = nullptr;

    long status = 0;
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
    FResponseCode = static_cast<int>(status);
    if (rc != CURLE_OK) {
        if (FImpl->Overflow || rc == CURLE_FILESIZE_EXCEEDED)
            throw EHttpError("Response larger than " + std::to_string(MaxResponseBytes) + " bytes from " +
                             full);
        if (rc == CURLE_ABORTED_BY_CALLBACK) throw EHttpError("Disconnected from " + full);
        if (rc == CURLE_OPERATION_TIMEDOUT)
            throw EHttpError("No complete answer within the time limit from " + full);
        std::string detail = FImpl->ErrorBuffer[0] ? FImpl->ErrorBuffer : curl_easy_strerror(rc);
        throw EHttpError(detail + " (" + full + ")");
    }
    // Retry-After is capped at 600 seconds, so 3600 gives 600, and it defaults to 30 when absent.
    // The request still fails below as a non-2xx status.
    if (status == 429 || status == 503) {
        // The service asks for a pause: honour its Retry-After within reason, else wait a while.
        curl_off_t retryAfter = 0;
        curl_easy_getinfo(h, CURLINFO_RETRY_AFTER, &retryAfter);
        long seconds = retryAfter > 0 ? static_cast<long>(std::min<curl_off_t>(retryAfter, 600)) : 30;
        net::TRateLimiter::Instance().Backoff(host, std::chrono::seconds(seconds));
    }
    if (status < 200 || status > 299)
        throw EHttpError("HTTP status " + std::to_string(status) + " from " + full, FResponseCode);
    // response is appended only here, so any failure leaves the caller's string unchanged.
    response += received;
}
