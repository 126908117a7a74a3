/*
 * Turns quit signals into bytes on a self-pipe: the handler writes each signal's number, and the
 * event loop watches the read end and drains it with TakeQuitSignal.
 */
#include "platform/Signals.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <initializer_list>
#include <unistd.h>

namespace plat {
namespace {
// Read end, then write end, both -1 until QuitSignalPipe makes them; non-blocking, so a full pipe
// drops a byte instead of stalling the handler.
int g_pipe[2] = {-1, -1};

// Async-signal-safe: one write, errno kept for the code the signal interrupted.
void OnQuitSignal(int sig) {
    const int saved = errno;
    const char b = char(sig);
    [[maybe_unused]] ssize_t n = write(g_pipe[1], &b, 1);
    errno = saved;
}
} // namespace

int QuitSignalPipe() {
    if (g_pipe[0] >= 0) return g_pipe[0];
    if (pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        g_pipe[0] = g_pipe[1] = -1;
        return -1;
    }
    struct sigaction sa {};
    sa.sa_handler = OnQuitSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    for (int sig : {SIGTERM, SIGINT, SIGHUP})
        sigaction(sig, &sa, nullptr);
    return g_pipe[0];
}

int TakeQuitSignal() {
    if (g_pipe[0] < 0) return 0;
    char buf[16];
    int last = 0;
    // Reads until the non-blocking pipe is empty, and only the final byte counts.
    for (ssize_t n; (n = read(g_pipe[0], buf, sizeof buf)) > 0;)
        last = static_cast<unsigned char>(buf[n - 1]);
    return last;
}

} // namespace plat
