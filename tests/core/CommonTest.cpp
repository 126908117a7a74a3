/*
 * Unit tests for common helpers: byte-limited path shortening under UTF-8 and GBK, snapping a
 * window to the main window's edges, the ten-slot audio event list, the log file's format and its
 * behaviour under threads, and fixed-drive listing from a stubbed drive table. Several tests
 * change process-wide state (code page, app path, TZ), and the code-page test puts its setting
 * back.
 */
#include "core/UCommon.h"
#include "platform/CodePage.h"
#include "platform/Drives.h"

#include "tests/common/TempDir.h"

#include <gtest/gtest.h>
#include <thread>

// Lengths are in bytes. "D:\Music\a.mp3" is 14 bytes, so a limit of 14 keeps it whole and 13 gives
// an empty string. When the file name alone is too long, the result is "...\" plus as much of the
// name as fits plus "...", exactly the limit: 3+1+13+3 = 20.
TEST(ShortenPath, ByteRules) {
    struct Case {
        std::string path;
        int len;
        std::string expected;
    } cases[] = {
        {R"(D:\Music\Chinese\Pop\2007\Album\track01.mp3)", 30, R"(D:\Music\Chinese...\track01.mp3)"},
        {"D:\\Music\\a_very_long_file_name_of_a_song.mp3", 20, "...\\a_very_long_f..."},
        {"D:\\Music\\a.mp3", 13, ""},
        {"D:\\Music\\a.mp3", 14, "D:\\Music\\a.mp3"},
        {"nofolder_but_a_long_name.mp3", 14, "...\\nofolde..."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(ShortenPath(c.path, c.len), c.expected);
    }
}

TEST(ShortenPath, NeverSplitsACharacter) {
    // UTF-8: a 3-byte character would straddle the cut; the result is one byte shorter instead.
    std::string name = "ab\xE4\xBD\xA0\xE5\xA5\xBD\xE4\xBD\xA0\xE5\xA5\xBD\xE4\xBD\xA0\xE5\xA5\xBD.mp3";
    EXPECT_EQ(ShortenPath("C:\\" + name, 15), "...\\ab\xE4\xBD\xA0\xE5\xA5\xBD...");
    std::string r = ShortenPath("C:\\" + name, 14);
    EXPECT_EQ(r, "...\\ab\xE4\xBD\xA0...");
    // Confirms that no multibyte sequence was cut in half.
    EXPECT_TRUE(plat::IsValidUtf8(r));
    // The code page is global. Every check before the reset is a non-fatal EXPECT, so the reset
    // back to UTF-8 always runs.
    plat::SetAnsiCodePage(plat::CP_GBK);
    // GBK folder part cut inside a double-byte character: the lead byte is dropped too.
    std::string folder = "C:\\\xC4\xE3\xBA\xC3\xC4\xE3\xBA\xC3\\";
    std::string gbk = ShortenPath(folder + "abcdefgh.mp3", 20);
    EXPECT_EQ(gbk, "C:\\\xC4\xE3...\\abcdefgh.mp3");
    // A trail byte equal to '\\' is not a separator.
    EXPECT_EQ(ShortenPath("C:\\\x81\\\x81\\\x81\\\x81\\\x81\\\x81\\\x81\\\x81\\.mp3", 14).substr(0, 4),
              "...\\");
    plat::SetAnsiCodePage(plat::CP_UTF8);
}

TEST(SnapToMainWindow, FirstMatchingEdgeOnly) {
    // The spans are x 100–400 and y 100–300. A snap needs a gap under 20: top 315 is 15 below the
    // bottom and moves to 300, while 320 stays.
    const TBounds m{100, 100, 300, 200}; // right edge 400, bottom 300
    struct Case {
        const char* what;
        TBounds w;
        TBounds expected;
    } cases[] = {
        {"top onto bottom", {120, 315, 50, 50}, {120, 300, 50, 50}},
        {"left onto right", {410, 150, 50, 50}, {400, 150, 50, 50}},
        {"bottom onto top", {120, 35, 50, 60}, {120, 40, 50, 60}},
        {"right onto left", {45, 150, 50, 50}, {50, 150, 50, 50}},
        {"far to the side still snaps vertically", {900, 290, 50, 50}, {900, 300, 50, 50}},
        {"vertical wins over horizontal", {405, 305, 50, 50}, {405, 300, 50, 50}},
        {"exactly 20 away does not snap", {120, 320, 50, 50}, {120, 320, 50, 50}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TBounds w = c.w;
        SnapToMainWindow(w, m, 20);
        EXPECT_EQ(w.Left, c.expected.Left);
        EXPECT_EQ(w.Top, c.expected.Top);
        TBounds again = w;
        // The return value says whether anything moved, so a window already on an edge reports
        // false.
        EXPECT_FALSE(SnapToMainWindow(again, m, 20)); // the second call finds nothing to move
    }
}

// Add returns 1-based slot numbers and -1 once all ten are taken. Each callback encodes slot*1000
// + id*10 + kind, so Notify(7, 2) gives 1072 for slot 1 and 10072 for slot 10, which proves both
// the order and the arguments passed.
TEST(AudioEventList, TenSlotsInOrder) {
    TAudioEventList list;
    std::vector<int> calls;
    for (int i = 1; i <= 10; ++i)
        EXPECT_EQ(
            list.Add([&calls, i](int32_t id, uint8_t kind) { calls.push_back(i * 1000 + id * 10 + kind); }),
            i);
    EXPECT_EQ(list.Add([](int32_t, uint8_t) {}), -1);
    list.Notify(7, 2);
    ASSERT_EQ(calls.size(), 10u);
    EXPECT_EQ(calls.front(), 1072);
    EXPECT_EQ(calls.back(), 10072);
}

// A line is "[", a timestamp, "]", the text, then CRLF.
TEST(Log, CreatesAppendsAndNeverInterleaves) {
    TempDir dir;
    SetAppPath(dir.path());
    WriteLog("first");
    std::string log = dir.read("log.txt");
    ASSERT_GE(log.size(), 2u);
    EXPECT_EQ(log.front(), '[');
    EXPECT_NE(log.find("]first\r\n"), std::string::npos);

    std::vector<std::thread> threads;
    threads.reserve(4);
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([t] {
            for (int i = 0; i < 200; ++i)
                WriteLog("thread" + std::to_string(t) + std::string(100, 'x'));
        });
    for (auto& t : threads)
        t.join();
    log = dir.read("log.txt");
    size_t lines = 0, pos = 0;
    while ((pos = log.find("\r\n", pos)) != std::string::npos) {
        ++lines;
        pos += 2;
    }
    // 801 is the first line plus 4 threads × 200 lines.
    EXPECT_EQ(lines, 801u);
    // "x[" would appear if a new line began inside another thread's run of x's.
    EXPECT_EQ(log.find("x["), std::string::npos); // no line broken into by another

    // A log that cannot be written is dropped without failing the caller.
    SetAppPath(dir / "no/such/folder");
    EXPECT_NO_THROW(WriteLog("lost"));
}

TEST(Log, MidnightDropsTheTime) {
    // Pinning TZ to UTC makes the epoch value fall on midnight on any host; the setting stays for
    // the rest of the process.
    setenv("TZ", "UTC", 1);
    tzset();
    std::string midnight = FormatLogLine("m", 1181865600); // 2007-06-15 00:00:00
    std::string later = FormatLogLine("m", 1181865601);
    // At midnight the line carries no space, because the time part is dropped, while one second
    // later a time follows a space.
    EXPECT_EQ(midnight.find(' '), std::string::npos);
    EXPECT_NE(later.find(' '), std::string::npos);
    EXPECT_EQ(midnight.back(), 'm');
}

TEST(GetFixedDrives, OnlyFixedLettersFromC) {
    // Remote D and removable E must be skipped, leaving only the fixed letters.
    plat::SetDriveTable({{'C', "/", plat::DRIVE_FIXED, false, "", ""},
                         {'D', "/mnt/nas", plat::DRIVE_REMOTE, false, "", ""},
                         {'E', "/media/usb", plat::DRIVE_REMOVABLE, false, "", ""},
                         {'F', "/data", plat::DRIVE_FIXED, false, "", ""}});
    std::vector<std::string> drives{"keep"};
    GetFixedDrives(drives);
    // Existing entries are kept, and letters are appended with a colon in table order.
    EXPECT_EQ(drives, (std::vector<std::string>{"keep", "C:", "F:"}));
}
