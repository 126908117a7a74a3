/*
 * Answers the program's system questions through swappable hooks: a test override for the online
 * check, and handlers for opening URLs and showing message boxes, all kept under one mutex. Each
 * call copies its handler under the lock and runs it outside, so a handler may itself call a
 * setter. With no handler, calls fall back to xdg-open or to stderr.
 */
#include "platform/System.h"

#include "platform/CodePage.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <ifaddrs.h>
#include <mutex>
#include <net/if.h>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

namespace plat {

namespace {
std::mutex g_mutex;
std::optional<bool> g_onlineOverride;
std::function<bool(const std::string&)> g_openUrl;
std::function<int(const std::string&, const std::string&, int)> g_messageBox;

bool hasDefaultRoute() {
    std::ifstream f("/proc/net/route");
    std::string line;
    std::getline(f, line); // header
    while (std::getline(f, line)) {
        std::istringstream ls(line);
        std::string iface, dest;
        if (ls >> iface >> dest && dest == "00000000" && iface != "lo") return true;
    }
    return false;
}
} // namespace

bool InternetGetConnectedState() {
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        if (g_onlineOverride) return *g_onlineOverride;
    }
    // Without a default route, any up, non-loopback interface with an IPv4 or IPv6 address counts
    // as online.
    if (hasDefaultRoute()) return true;
    struct ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) return false;
    bool online = false;
    for (auto* a = list; a; a = a->ifa_next) {
        if (!a->ifa_addr || !(a->ifa_flags & IFF_UP) || (a->ifa_flags & IFF_LOOPBACK)) continue;
        if (a->ifa_addr->sa_family == AF_INET || a->ifa_addr->sa_family == AF_INET6) {
            online = true;
            break;
        }
    }
    freeifaddrs(list);
    return online;
}

void SetOnlineOverride(std::optional<bool> online) {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_onlineOverride = online;
}

bool ShellOpenURL(const std::string& url) {
    std::function<bool(const std::string&)> h;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        h = g_openUrl;
    }
    if (h) return h(url);
    pid_t pid = fork();
    if (pid < 0) return false;
    // The child converts the URL to UTF-8 and becomes xdg-open, exiting with 127 when exec fails.
    // The parent waits, so the answer is true only on exit status 0.
    if (pid == 0) {
        std::string u = AnsiToUtf8(url);
        execlp("xdg-open", "xdg-open", u.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void SetOpenURLHandler(std::function<bool(const std::string&)> handler) {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_openUrl = std::move(handler);
}

int MessageBox(const std::string& text, const std::string& caption, int flags) {
    std::function<int(const std::string&, const std::string&, int)> h;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        h = g_messageBox;
    }
    if (h) return h(text, caption, flags);
    std::fprintf(stderr, "%s: %s\n", AnsiToUtf8(caption).c_str(), AnsiToUtf8(text).c_str());
    return IDOK;
}

void SetMessageBoxHandler(std::function<int(const std::string&, const std::string&, int)> handler) {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_messageBox = std::move(handler);
}

} // namespace plat
