/*
 * Runs a loopback HTTP/1.1 server on a port the kernel picks, so a test can point a client at
 * Url() and then inspect what arrived. The accept thread gives each socket to its own Serve
 * thread. Serve reads one request up to its Content-Length, asks the handler for a TTestReply,
 * records the request under FMutex, wakes WaitRequests, and then writes, drips or withholds the
 * reply according to its Kind. FStop is shared by all threads: every blocking wait polls in 20 ms
 * slices and gives up once Shutdown sets it.
 */
#pragma once
// A small HTTP server on 127.0.0.1 for the network tests: it records every request
// byte for byte and answers each one with what the test's handler returns. One
// thread accepts, one thread serves each connection; every connection is closed
// after its answer unless the handler asks to keep it silent or cut it short.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

// One parsed request, filled by Serve once the header block and any declared body have arrived;
// Header() searches Raw, so it also works on a partly filled request.
struct TTestRequest {
    std::string Raw; // every byte received, headers and body
    std::string Method, Target, Version;
    std::string Body;
    std::string Header(const std::string& name) const; // "" when absent
};

struct TTestReply {
    // Normal and CutShort are both written in full by SendAll; a CutShort reply is short only
    // because its Bytes announce more body than they carry.
    enum Kind { Normal, Silent, CutShort, Drip };
    Kind Mode = Normal;
    std::string Bytes; // the whole response, status line included
    // Only read in Drip mode, where it is the pause in milliseconds after each single byte sent.
    int DripIntervalMs = 0;

    // Content-Length is body.size(). Each header in extraHeaders must end with \r\n, because it is
    // spliced in just before the Connection line, as Redirect does.
    static TTestReply Ok(const std::string& body, const std::string& type = "text/plain",
                         const std::string& extraHeaders = "") {
        TTestReply r;
        r.Bytes = "HTTP/1.1 200 OK\r\nContent-Type: " + type +
                  "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n" + extraHeaders +
                  "Connection: close\r\n\r\n" + body;
        return r;
    }
    // The reason phrase also serves as the body, so Status(404, "Not Found") sends "Not Found"
    // with Content-Length 9.
    static TTestReply Status(int code, const std::string& reason, const std::string& extraHeaders = "") {
        TTestReply r;
        const std::string& body = reason;
        r.Bytes = "HTTP/1.1 " + std::to_string(code) + " " + reason +
                  "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n" + extraHeaders +
                  "Connection: close\r\n\r\n" + body;
        return r;
    }
    static TTestReply Redirect(const std::string& location) {
        return Status(302, "Found", "Location: " + location + "\r\n");
    }
    // Accepts the request and never answers (until the server stops).
    static TTestReply Never() {
        TTestReply r;
        r.Mode = Silent;
        return r;
    }
    // Sends the answer one byte every `intervalMs` (a server that never quite stalls).
    static TTestReply Dripping(const std::string& body, int intervalMs) {
        TTestReply r = Ok(body);
        r.Mode = Drip;
        r.DripIntervalMs = intervalMs;
        return r;
    }
    // Announces `declared` body bytes, sends `body` and closes.
    static TTestReply Truncated(const std::string& body, size_t declared) {
        TTestReply r;
        r.Mode = CutShort;
        // No Connection header is sent; Truncated("abc", 10) announces 10 bytes, sends 3, and then
        // the server closes the socket.
        r.Bytes = "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(declared) + "\r\n\r\n" + body;
        return r;
    }
};

// Header names match without regard to case, and the value keeps its original case. Lowering ASCII
// letters does not change length, so an offset found in the lowered copy also indexes Raw.
inline std::string TTestRequest::Header(const std::string& name) const {
    auto lower = [](std::string s) {
        for (char& c : s)
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        return s;
    };
    size_t end = Raw.find("\r\n\r\n");
    // When no blank line is found yet, npos makes substr take all of Raw, so a partial request can
    // still be searched.
    std::string head = lower(Raw.substr(0, end));
    // The leading \r\n means only real header lines match, never the request line; the first
    // header is reached because it follows the request line's \r\n.
    std::string key = "\r\n" + lower(name) + ":";
    size_t at = head.find(key);
    if (at == std::string::npos) return {};
    size_t v = at + key.size();
    size_t e = Raw.find("\r\n", v);
    // Only leading spaces are stripped; trailing spaces stay. A header on the last line of a
    // partial buffer with no \r\n runs to the end of Raw.
    std::string value = Raw.substr(v, e - v);
    while (!value.empty() && value[0] == ' ')
        value.erase(0, 1);
    return value;
}

class TTestHttpServer {
  public:
    using THandler = std::function<TTestReply(const TTestRequest&)>;

    // The address is zeroed, so the port is 0 and the kernel assigns a free one; getsockname reads
    // it back into FPort before the accept thread starts.
    explicit TTestHttpServer(THandler handler) : FHandler(std::move(handler)) {
        FListen = ::socket(AF_INET, SOCK_STREAM, 0);
        int one = 1;
        ::setsockopt(FListen, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::bind(FListen, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(FListen, 16) != 0)
            throw std::runtime_error("test server: cannot listen");
        socklen_t len = sizeof a;
        ::getsockname(FListen, reinterpret_cast<sockaddr*>(&a), &len);
        FPort = ntohs(a.sin_port);
        // The thread starts last, after every member is set, because AcceptLoop uses FListen and
        // FStop right away.
        FAccept = std::thread([this] { AcceptLoop(); });
    }
    ~TTestHttpServer() { Shutdown(); }

    // Safe to call twice, for example explicitly and again from the destructor, because exchange
    // returns the earlier value.
    void Shutdown() {
        if (FStop.exchange(true)) return;
        // The accept thread is joined before FConns is taken, so no connection thread can be added
        // after the swap and then miss being joined.
        FAccept.join();
        std::vector<std::thread> conns;
        {
            std::lock_guard<std::mutex> lock(FMutex);
            conns.swap(FConns);
        }
        // Each connection thread ends within one 20 ms poll slice of FStop, or within one drip
        // interval, so these joins do not hang.
        for (auto& t : conns)
            t.join();
        ::close(FListen);
    }

    int Port() const { return FPort; }
    std::string Host() const { return "127.0.0.1:" + std::to_string(FPort); }
    std::string Url(const std::string& path) const { return "http://" + Host() + path; }

    // Returns a copy taken under the lock, so a test can read it while connections are still being
    // served.
    std::vector<TTestRequest> Requests() const {
        std::lock_guard<std::mutex> lock(FMutex);
        return FRequests;
    }
    size_t RequestCount() const {
        std::lock_guard<std::mutex> lock(FMutex);
        return FRequests.size();
    }
    // Waits until `n` requests have arrived.
    bool WaitRequests(size_t n, std::chrono::milliseconds timeout) {
        std::unique_lock<std::mutex> lock(FMutex);
        // The predicate is checked under FMutex on every wake-up; the result is false if fewer
        // than n requests were recorded before the timeout.
        return FCv.wait_for(lock, timeout, [&] { return FRequests.size() >= n; });
    }

  private:
    // Polls in 20 ms slices so FStop is checked at least that often. It returns true on any
    // reported event, which includes hang-up and error, leaving the following recv to see the
    // close; it returns false on a poll error or on stop.
    bool WaitReadable(int fd) const {
        while (!FStop) {
            pollfd p{fd, POLLIN, 0};
            int r = ::poll(&p, 1, 20);
            if (r > 0) return true;
            if (r < 0) return false;
        }
        return false;
    }

    void AcceptLoop() {
        while (WaitReadable(FListen)) {
            int fd = ::accept(FListen, nullptr, nullptr);
            // A failed accept is skipped, and the loop goes back to polling.
            if (fd < 0) continue;
            std::lock_guard<std::mutex> lock(FMutex);
            // The thread is kept under FMutex because Shutdown swaps FConns out under the same
            // lock.
            FConns.emplace_back([this, fd] { Serve(fd); });
        }
    }

    // MSG_NOSIGNAL makes a peer that has already closed produce an error instead of SIGPIPE; on
    // error or a zero-byte send the rest is dropped.
    static void SendAll(int fd, const std::string& bytes) {
        size_t sent = 0;
        while (sent < bytes.size()) {
            ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
            if (n <= 0) return;
            sent += static_cast<size_t>(n);
        }
    }

    void Serve(int fd) {
        std::string buf;
        TTestRequest req;
        size_t headEnd = std::string::npos;
        size_t need = 0;
        char chunk[4096];
        while (WaitReadable(fd)) {
            ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
            if (n <= 0) break;
            buf.append(chunk, static_cast<size_t>(n));
            // The header block is parsed once, when its blank line first appears. For example,
            // headEnd 40 with Content-Length 5 gives need = 40 + 4 + 5 = 49 bytes in total.
            if (headEnd == std::string::npos && (headEnd = buf.find("\r\n\r\n")) != std::string::npos) {
                req.Raw = buf;
                std::string cl = req.Header("Content-Length");
                need = headEnd + 4 + (cl.empty() ? 0 : std::stoul(cl));
            }
            // Stops reading as soon as the buffer holds the whole request; bytes beyond need that
            // came in the same recv stay in buf and end up in Body.
            if (headEnd != std::string::npos && buf.size() >= need) break;
        }
        // A client that closed early, or a server that stopped, before a full request arrived gets
        // no reply, and nothing is recorded.
        if (headEnd == std::string::npos || buf.size() < need) {
            ::close(fd);
            return;
        }
        req.Raw = buf;
        size_t sp1 = buf.find(' '), sp2 = buf.find(' ', sp1 + 1), eol = buf.find("\r\n");
        req.Method = buf.substr(0, sp1);
        req.Target = buf.substr(sp1 + 1, sp2 - sp1 - 1);
        req.Version = buf.substr(sp2 + 1, eol - sp2 - 1);
        req.Body = buf.substr(headEnd + 4);
        // The handler runs before the request is recorded, so by the time WaitRequests sees a
        // request, its handler has already returned its reply.
        TTestReply reply = FHandler(req);
        {
            std::lock_guard<std::mutex> lock(FMutex);
            FRequests.push_back(req);
        }
        // Notified after the lock is released; every waiter rechecks its own count.
        FCv.notify_all();
        // Keeps the socket open and discards whatever the client sends until the client closes or
        // FStop is set, so the client never sees an answer.
        if (reply.Mode == TTestReply::Silent) {
            while (WaitReadable(fd)) {
                ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
                if (n <= 0) break;
            }
        } else if (reply.Mode == TTestReply::Drip) {
            // A response of N bytes takes about N times DripIntervalMs; sending stops early if the
            // server stops or a one-byte send fails.
            for (char c : reply.Bytes) {
                if (FStop || ::send(fd, &c, 1, MSG_NOSIGNAL) != 1) break;
                std::this_thread::sleep_for(std::chrono::milliseconds(reply.DripIntervalMs));
            }
        } else {
            SendAll(fd, reply.Bytes);
        }
        ::shutdown(fd, SHUT_RDWR);
        ::close(fd);
    }

    THandler FHandler;
    int FListen = -1;
    int FPort = 0;
    // Set only by Shutdown; read without the lock by every poll loop and by the drip loop.
    std::atomic<bool> FStop{false};
    std::thread FAccept;
    // Guards FConns and FRequests; it is mutable so the const readers can lock it.
    mutable std::mutex FMutex;
    // Used with FMutex; each recorded request wakes all WaitRequests callers.
    std::condition_variable FCv;
    std::vector<std::thread> FConns;
    std::vector<TTestRequest> FRequests;
};
