/*
 * Finds the folder for the settings, library and log, and the one holding skins and images, and
 * builds the log writer, the on-screen path shortener, the docking test, the fixed-drive list and
 * the library-change handler slots on them. AppPath works out its folder once, on its first call,
 * under a mutex, and SetAppPath replaces it. DataPath and WriteLog go through AppPath, so a folder
 * set before their first call decides where they read and write. ShownPath maps a drive letter to
 * its native folder and leaves the cutting to ShortenPath.
 */
#include "core/UCommon.h"

#include "platform/CodePage.h"
#include "platform/Drives.h"
#include "platform/Files.h"
#include "platform/System.h"

#include <algorithm>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <mutex>
#include <unistd.h>

// Null until CreateGlobals makes the list.
TAudioEventList* AudioEvents = nullptr;

namespace {
std::mutex g_logMutex;
std::mutex g_pathMutex;
std::string g_appPath;

// readlink writes no terminating zero, so the string is built from the length it returns, and one
// byte of the buffer is kept back. A failed read falls back to the working folder "./". The result
// keeps its trailing '/'.
std::string exeFolder() {
    char buf[4096];
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return "./";
    std::string p(buf, static_cast<size_t>(n));
    return p.substr(0, p.find_last_of('/') + 1);
}

// The error_code overload makes a missing or unreadable path give false instead of throwing.
bool isFolder(const std::string& native) {
    std::error_code ec;
    return std::filesystem::is_directory(native, ec);
}

bool holdsProgramData(const std::string& native) {
    return isFolder(native + "Skins") || isFolder(native + "Images");
}

// A folder laid out as a program folder (skins beside the binary) keeps the settings, the
// library and the log when the user may write there; an installed binary keeps them in the
// user's data folder instead.
std::string userFolder() {
    std::string exe = exeFolder();
    // Both tests are needed: a program folder with skins that the user may not write falls through
    // to the data folder.
    if (holdsProgramData(exe) && access(exe.c_str(), W_OK) == 0) return exe;
    std::string base;
    // Only an absolute XDG_DATA_HOME is taken. An empty or relative one falls to HOME, and without
    // either the program's folder is used.
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg == '/')
        base = xdg;
    else if (const char* home = std::getenv("HOME"); home && *home)
        base = std::string(home) + "/.local/share";
    else
        return exe;
    std::string folder = base + "/quelora/";
    std::error_code ec;
    // When the folder cannot be made, the program's folder is returned, so AppPath still yields a
    // path.
    std::filesystem::create_directories(folder, ec);
    return ec ? exe : folder;
}
} // namespace

std::string AppPath() {
    std::lock_guard<std::mutex> lock(g_pathMutex);
    // An empty path means not yet resolved, so after SetAppPath("") the next call resolves it
    // again. The stored value is ANSI, not UTF-8.
    if (g_appPath.empty()) g_appPath = plat::Utf8ToAnsi(userFolder());
    return g_appPath;
}

std::string DataPath() {
    std::string app = AppPath();
    // AppPath is ANSI, so it goes back to the native form for the disk test. exeFolder is already
    // native and is turned to ANSI only for the answer.
    const std::string native = plat::ToNativePath(app);
    if (holdsProgramData(native)) return app;
    const std::string exe = exeFolder();
    if (holdsProgramData(exe)) return plat::Utf8ToAnsi(exe);
    const std::string shared = exe + "../share/quelora/";
    if (holdsProgramData(shared))
        return plat::Utf8ToAnsi(std::filesystem::path(shared).lexically_normal().string());
    return app;
}

void SetAppPath(const std::string& folder) {
    std::lock_guard<std::mutex> lock(g_pathMutex);
    g_appPath = folder;
    // Example: "/tmp/q" becomes "/tmp/q/", while "/tmp/q/" and "C:\x\" stay as they are. An empty
    // folder stays empty.
    if (!g_appPath.empty() && g_appPath.back() != '/' && g_appPath.back() != '\\') g_appPath += '/';
}

std::string FormatLogLine(const std::string& message, int64_t unixSeconds) {
    auto t = static_cast<time_t>(unixSeconds);
    struct tm lt {};
    localtime_r(&t, &lt);
    char buf[128] = "";
    // The user's short date and long time formats.
    locale_t loc = newlocale(LC_TIME_MASK, "", static_cast<locale_t>(nullptr));
    // A time of exactly 00:00:00 prints the date alone.
    const char* fmt = (lt.tm_hour == 0 && lt.tm_min == 0 && lt.tm_sec == 0) ? "%x" : "%x %X";
    if (loc) {
        strftime_l(buf, sizeof buf, fmt, &lt, loc);
        freelocale(loc);
    } else {
        strftime(buf, sizeof buf, fmt, &lt);
    }
    return "[" + plat::Utf8ToAnsi(buf) + "]" + message;
}

void WriteLog(const std::string& message) {
    // The line is built before the lock, so the lock covers only the file. Opening in append mode
    // for each line under the lock lands the lines of several threads whole, one after another.
    std::string line = FormatLogLine(message, time(nullptr)) + "\r\n";
    std::lock_guard<std::mutex> lock(g_logMutex);
    std::string native = plat::ToNativePath(AppPath() + "log.txt");
    if (FILE* f = std::fopen(native.c_str(), "ab")) {
        std::fwrite(line.data(), 1, line.size(), f);
        std::fclose(f);
    }
    // A log that cannot be written is dropped: no caller could do anything better with it.
}

std::string ShownPath(const std::string& programPath, int maxLen) {
    // The drive letter becomes its folder on screen: leave room for the longer root.
    int extra = 0;
    if (programPath.size() >= 2 && programPath[1] == ':') {
        // & ~0x20 turns a lowercase ASCII letter into a capital. Example: a 6-byte root for "C:"
        // gives extra 4, so maxLen 40 asks ShortenPath for 36.
        std::string root = plat::DriveRoot(static_cast<char>(programPath[0] & ~0x20));
        if (root.size() > 2) extra = static_cast<int>(root.size()) - 2;
    }
    // The floor of 14 keeps ShortenPath from returning an empty string.
    std::string shortened = ShortenPath(programPath, std::max(14, maxLen - extra));
    return plat::Utf8ToAnsi(plat::DisplayPath(shortened));
}

std::string ShortenPath(const std::string& path, int maxLen) {
    // Below 14 bytes there is no room for "...\" plus a useful part of the name.
    if (maxLen < 14) return "";
    const auto L = static_cast<size_t>(maxLen);
    size_t slash = path.find_last_of('\\');
    // In code page 936 a trail byte may equal '\\': find the last separator that starts a character.
    if (plat::AnsiCodePage() == plat::CP_GBK) {
        slash = std::string::npos;
        // The max with 1 makes the loop advance even when CharLenAt reports 0.
        for (size_t i = 0; i < path.size(); i += std::max<size_t>(1, plat::CharLenAt(path, i)))
            if (path[i] == '\\') slash = i;
    }
    std::string folder = slash == std::string::npos ? "" : path.substr(0, slash + 1);
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    if (folder.size() + name.size() <= L) return path;
    // Example: L = 14 and the name "abcdefghij.mp3" (14 bytes, over L - 7 = 7) give
    // "...\abcdefg...", 14 bytes.
    if (name.size() > L - 7) return "...\\" + name.substr(0, plat::SafePrefixLen(name, L - 7)) + "...";
    // Otherwise the name stays whole, and the folder is cut to at most L - 3 - name bytes in front
    // of "...\".
    return folder.substr(0, plat::SafePrefixLen(folder, L - 3 - name.size())) + "...\\" + name;
}

bool SnapToMainWindow(TBounds& w, const TBounds& m, int d) {
    auto near = [d](int a, int b) { return std::abs(a - b) < d; };
    int oldLeft = w.Left, oldTop = w.Top;
    // Only one edge moves, and the first match in this order wins: top to main's bottom, left to
    // main's right, bottom to main's top, right to main's left. Example: main at Top 100 with
    // Height 200, distance 10, and w.Top 305. Since |305 - 300| < 10, w.Top becomes 300.
    if (near(w.Top, m.Top + m.Height))
        w.Top = m.Top + m.Height;
    else if (near(w.Left, m.Left + m.Width))
        w.Left = m.Left + m.Width;
    else if (near(w.Top + w.Height, m.Top))
        w.Top = m.Top - w.Height;
    else if (near(w.Left + w.Width, m.Left))
        w.Left = m.Left - w.Width;
    // A window already flush counts as near and is set to the same place, so the call returns
    // false.
    return w.Left != oldLeft || w.Top != oldTop;
}

void GetFixedDrives(std::vector<std::string>& drives) {
    // A: and B: are never checked.
    for (char c = 'C'; c <= 'Z'; ++c) {
        std::string name{c, ':'};
        if (plat::GetDriveType(name) == plat::DRIVE_FIXED) drives.push_back(name);
    }
}

bool IsOnline() {
    return plat::InternetGetConnectedState();
}

int TAudioEventList::Add(TAudioEvent handler) {
    // An empty std::function marks a free slot. Slot numbers are 1-based, so 0 never names a slot.
    for (int i = 0; i < SlotCount; ++i) {
        if (!FSlots[i]) {
            FSlots[i] = std::move(handler);
            return i + 1;
        }
    }
    return -1;
}

void TAudioEventList::Notify(int32_t id, uint8_t kind) const {
    // Empty slots are skipped, and the handlers run directly on the caller's thread.
    for (const auto& h : FSlots)
        if (h) h(id, kind);
}
