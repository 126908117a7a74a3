#include "lyrics/ULRC.h"

#include "core/UCommon.h"
#include "platform/GuiThread.h"
#include "tests/common/TempDir.h"

#include <chrono>

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <cstdio>
#include <thread>
#include <tuple>

namespace {

using Entry = std::tuple<uint32_t, int32_t, int32_t>; // Time, Start, Length

std::vector<Entry> entries(const TLRC& lrc) {
    std::vector<Entry> out;
    for (const auto& e : lrc.Lines)
        out.emplace_back(e->Time, e->Start, e->Length);
    return out;
}

TEST(LRC, Parse) {
    struct Case {
        std::string name, content, text;
        std::vector<Entry> lines;
    } cases[] = {
        {"two timed lines",
         "[00:12.34]Hello\r\n[00:15.00]World",
         "Hello\r\nWorld\r\n",
         {{12340, 0, 7}, {15000, 7, 7}}},
        {"identification lines leave their line breaks",
         "[ti:Song]\r\n[ar:Singer]\r\n[00:01.00]Hello",
         "\r\n\r\nHello\r\n",
         {{1000, 4, 7}}},
        {"two tags in front of one line",
         "[00:10.00][00:50.00]Chorus",
         "Chorus\r\n",
         {{10000, 0, 8}, {50000, 0, 8}}},
        {"short form and bad forms",
         "[01:02]a\n[01:02.345]b\n[1:02.34]c",
         "a\r\nb\r\nc\r\n",
         {{62000, 0, 3}}},
        {"out of order", "[00:20.00]B\n[00:10.00]A", "B\r\nA\r\n", {{10000, 3, 3}, {20000, 0, 3}}},
        {"untagged line extends the line before",
         "[00:01.00]a\nplain\n[00:02.00]b",
         "a\r\nplain\r\nb\r\n",
         {{1000, 0, 10}, {2000, 10, 3}}},
        {"empty and blank tags", "[]x[   ]y", "xy\r\n", {}},
        {"bracket inside a tag", "[a[b]x", "x\r\n", {}},
        {"text before the first tag belongs to no line", "intro[00:01.00]a", "introa\r\n", {{1000, 5, 3}}},
        {"unclosed tag at the end is dropped", "[00:01.00]a[00:0", "a", {{1000, 0, 1}}},
        {"blanks around the tag", "[ 00:03.00 ]x", "x\r\n", {{3000, 0, 3}}},
        {"unreadable fields count as 0", "[0x:1y.zz]x", "x\r\n", {{0, 0, 3}}},
        {"signed field counts as 0", "[00:-5.00]x", "x\r\n", {{0, 0, 3}}},
        {"equal times keep their order",
         "[00:05.00]a\n[00:01.00]b\n[00:05.00]c",
         "a\r\nb\r\nc\r\n",
         {{1000, 3, 3}, {5000, 0, 3}, {5000, 6, 3}}},
        {"LF, CR and CR LF all end lines", "[00:01.00]a\rb\nc\r\nd", "a\r\nb\r\nc\r\nd\r\n", {{1000, 0, 12}}},
        {"NUL ends the content", std::string("a\0b\0c", 5), "a\r\n", {}},
        {"empty content", "", "", {}},
        {"GBK bytes count one each",
         "[00:01.00]\xC4\xE3\xBA\xC3\n[00:02.00]x",
         "\xC4\xE3\xBA\xC3\r\nx\r\n",
         {{1000, 0, 6}, {2000, 6, 3}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TLRC lrc;
        int loaded = 0;
        lrc.OnLoaded = [&] { ++loaded; };
        lrc.LoadText(c.content);
        EXPECT_EQ(loaded, 1);
        EXPECT_EQ(lrc.Text, c.text);
        EXPECT_EQ(entries(lrc), c.lines);
        EXPECT_EQ(lrc.HasTimeLines(), !c.lines.empty());
        for (const auto& e : lrc.Lines) {
            EXPECT_GE(e->Start, 0);
            EXPECT_GE(e->Length, 0);
            EXPECT_LE(size_t(e->Start + e->Length), lrc.Text.size());
        }
    }
}

TEST(LRC, IdentificationTags) {
    struct Case {
        std::string content;
        std::string artist, title, album, author;
        int32_t offset;
    } cases[] = {
        {"[ar:Singer][TI:Song][Al:Album][by:Me][offset:250]", "Singer", "Song", "Album", "Me", 250},
        {"[ar: Singer]", " Singer", "", "", "", 0},
        {"[offset:abc]", "", "", "", "", 0},
        {"[offset: -500]", "", "", "", "", -500},
        {"[offset:99999999999]", "", "", "", "", 0},
        {"[offset:12x]", "", "", "", "", 0},
        {"[artist:x][ar]", "", "", "", "", 0},
        {"[ar:First][ar:Second]", "Second", "", "", "", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.content);
        TLRC lrc;
        lrc.Artist = "old";
        lrc.Offset = 7;
        lrc.LoadText(c.content);
        EXPECT_EQ(lrc.Artist, c.artist);
        EXPECT_EQ(lrc.Title, c.title);
        EXPECT_EQ(lrc.Album, c.album);
        EXPECT_EQ(lrc.Author, c.author);
        EXPECT_EQ(lrc.Offset, c.offset);
        EXPECT_TRUE(lrc.Lines.empty());
    }
}

TEST(LRC, ParseTime) {
    struct Case {
        std::string tag;
        int64_t ms;
    } cases[] = {{"01:02.34", 62340}, {"01:02", 62000}, {"99:59.99", 5999990}, {"1:02.34", -1},
                 {"01:02.345", -1},   {"", -1},         {"01x02y03", 62030},   {"ab:cd", 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tag);
        EXPECT_EQ(TLRC::ParseTime(c.tag), c.ms);
    }
}

TEST(LRC, LineAt) {
    struct Case {
        std::string name, content;
        uint32_t position;
        int current, next; // indexes into Lines, -1 for none
    } cases[] = {
        {"before the first line", "[00:01.00]a\n[00:02.00]b", 999, -1, -1},
        {"at the first line", "[00:01.00]a\n[00:02.00]b", 1000, 0, 1},
        {"last entry is never current", "[00:01.00]a\n[00:02.00]b", 2000, -1, -1},
        {"two tags on one line: first", "[00:10.00][00:50.00]Chorus", 20000, 0, 1},
        {"two tags on one line: past the last", "[00:10.00][00:50.00]Chorus", 55000, -1, -1},
        {"one time tag", "[00:01.00]a", 1500, -1, -1},
        {"positive offset: not yet", "[offset:500][00:01.00]a\n[00:02.00]b\n[00:09.00]c", 1200, -1, -1},
        {"positive offset: current", "[offset:500][00:01.00]a\n[00:02.00]b\n[00:09.00]c", 1500, 0, 1},
        {"positive offset: second", "[offset:500][00:01.00]a\n[00:02.00]b\n[00:09.00]c", 2500, 1, 2},
        {"offset with two entries: last", "[offset:500][00:01.00]a\n[00:02.00]b", 2500, -1, -1},
        {"negative offset", "[offset:-500][00:01.00]a\n[00:02.00]b", 500, 0, 1},
        {"negative offset below zero", "[offset:-2147483648][00:01.00]a\n[00:02.00]b", 0, -1, -1},
        {"large offset does not overflow", "[offset:2147483647][99:00.00]a\n[99:59.00]b", 4294967295u, -1,
         -1},
        {"equal times", "[00:01.00]a\n[00:01.00]b\n[00:03.00]c", 1500, 1, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TLRC lrc;
        lrc.LoadText(c.content);
        const TLRCOffset* cur = lrc.LineAt(c.position);
        const TLRCOffset* next = lrc.NextLineAt(c.position);
        EXPECT_EQ(cur, c.current < 0 ? nullptr : lrc.Lines.at(c.current).get());
        EXPECT_EQ(next, c.next < 0 ? nullptr : lrc.Lines.at(c.next).get());
    }
}

TEST(LRC, ReloadReplacesEverything) {
    TLRC lrc;
    lrc.LoadText("[ar:A][ti:T][offset:100][00:01.00]x\n[00:02.00]y");
    lrc.LoadText("");
    EXPECT_EQ(lrc.Text, "");
    EXPECT_TRUE(lrc.Lines.empty());
    EXPECT_TRUE(lrc.Source.empty());
    EXPECT_EQ(lrc.Artist, "");
    EXPECT_EQ(lrc.Title, "");
    EXPECT_EQ(lrc.Offset, 0);
}

TEST(LRC, LargeDocumentsAreCutParsedLinearlyAndOffTheGuiThread) {
    using namespace std::chrono_literals;
    TempDir dir;
    std::string oldPath = AppPath();
    SetAppPath(dir.path());
    // 1 000 000 lines, out of order in pairs, under the 16 MB answer cap.
    std::string big;
    for (int i = 0; i < 1000000; ++i) {
        int t = (i % 2 == 0) ? i + 1 : i - 1;
        char tag[16];
        std::snprintf(tag, sizeof tag, "[%02d:%02d.%02d]", (t / 6000) % 100, (t / 100) % 60, t % 100);
        big += tag + std::string("l\n");
    }
    TLRC lrc;
    int loaded = 0;
    lrc.OnLoaded = [&] { ++loaded; };
    auto t0 = std::chrono::steady_clock::now();
    lrc.LoadText(big);
    // The window's thread only hands the work over (the bound leaves room for a loaded machine;
    // sanitizer builds run too slowly for any time bound to mean something).
#if !defined(__SANITIZE_THREAD__) && !defined(__SANITIZE_ADDRESS__)
    EXPECT_LT(std::chrono::steady_clock::now() - t0, 200ms);
#else
    (void)t0;
#endif
    EXPECT_TRUE(lrc.Parsing());
    EXPECT_EQ(loaded, 0);
    ASSERT_TRUE(plat::WaitWithSynchronize(
        [&] {
            QCoreApplication::processEvents();
            return loaded == 1;
        },
        10s));
    EXPECT_FALSE(lrc.Parsing());
    ASSERT_EQ(lrc.Source.size(), TLRC::MaxSourceLines);
    ASSERT_EQ(lrc.Lines.size(), TLRC::MaxSourceLines);
    for (size_t k = 1; k < lrc.Lines.size(); ++k)
        ASSERT_LE(lrc.Lines[k - 1]->Time, lrc.Lines[k]->Time) << k;
    EXPECT_NE(dir.read("log.txt").find("more than 20000 lines, the rest is ignored"), std::string::npos);

    // A small document that arrives while a large one is still parsing wins.
    lrc.LoadText(big);
    lrc.LoadText("[00:01.00]small");
    EXPECT_EQ(lrc.Text, "small\r\n");
    QCoreApplication::processEvents();
    std::this_thread::sleep_for(300ms);
    QCoreApplication::processEvents();
    EXPECT_EQ(lrc.Text, "small\r\n");

    // Equal times keep the order of their tags, also through the sort of a large document.
    TLRCParsed doc = TLRC::ParseSource({"[00:02.00][00:01.00]a", "[00:01.00]b"});
    ASSERT_EQ(doc.Lines.size(), 3u);
    EXPECT_EQ(doc.Lines[0]->Start, 0);
    EXPECT_EQ(doc.Lines[1]->Start, 3);
    SetAppPath(oldPath);
}

} // namespace
