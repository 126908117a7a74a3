#include "metadata/ID3v1.h"
#include "metadata/ByteSource.h"
#include "platform/CodePage.h"
#include "tests/common/TempDir.h"
#include "tests/metadata/Bytes.h"

#include <gtest/gtest.h>

namespace {

TID3v1 parse(const std::string& file) {
    TID3v1 t;
    meta::TMemorySource src(file);
    EXPECT_TRUE(t.ReadFromSource(src));
    return t;
}

TEST(ID3v1, VersionRuleTrackAndCommentLength) {
    struct Case {
        const char* name;
        char b125, b126;
        uint8_t version, track;
        size_t commentLen;
    } cases[] = {
        {"zero then track: v1.1", 0, 7, 2, 7, 28},
        {"both zero: v1.0", 0, 0, 1, 0, 28}, // trailing zeros trimmed from the 30-byte field
        {"space then track: v1.1", ' ', 9, 2, 9, 28},
        {"both spaces: v1.0", ' ', ' ', 1, 0, 28},
        {"text in both: v1.0", 'y', 'z', 1, 0, 30},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string comment(28, 'c');
        comment += c.b125;
        comment += c.b126;
        TID3v1 t = parse("audio" + bytes::id3v1("T", "A", "L", "1999", comment, 17));
        EXPECT_TRUE(t.Exists);
        EXPECT_EQ(t.VersionID, c.version);
        EXPECT_EQ(t.Track, c.track);
        EXPECT_EQ(t.Comment.size(), c.commentLen);
    }
}

TEST(ID3v1, FieldsTrimmedAtTheEndOnly) {
    std::string title = std::string("  Title\0mid", 11) + "\x01\x1F   ";
    TID3v1 t = parse(bytes::id3v1(title, "Artist", "Album", "19", "", 0));
    EXPECT_EQ(t.Title, std::string("  Title\0mid", 11)); // leading blanks and inner zero kept
    EXPECT_EQ(t.Artist, "Artist");
    EXPECT_EQ(t.Year, "19");
    EXPECT_EQ(t.Genre(), "Blues");
}

TEST(ID3v1, GenreNames) {
    struct Case {
        uint8_t id;
        const char* name;
    } cases[] = {{0, "Blues"}, {17, "Rock"}, {92, "Progessive Rock"}, {123, "A capella"}, {147, "Synthpop"},
                 {148, ""},    {255, ""}};
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.id));
        TID3v1 t = parse(bytes::id3v1("", "", "", "", "", c.id));
        EXPECT_EQ(t.GenreID, c.id);
        EXPECT_EQ(t.Genre(), c.name);
    }
    EXPECT_STREQ(GenreNames[67], "Psychadelic");
    EXPECT_STREQ(GenreNames[133], "Negerpunk");
}

TEST(ID3v1, NoTagOrTooShort) {
    TID3v1 lower = parse("tag" + std::string(125, 'x'));
    EXPECT_FALSE(lower.Exists);
    EXPECT_EQ(lower.GenreID, 255);
    EXPECT_EQ(lower.VersionID, 1);

    TID3v1 t;
    meta::TMemorySource shortSrc(std::string(127, 'T'));
    EXPECT_FALSE(t.ReadFromSource(shortSrc));
    EXPECT_FALSE(t.Exists);
}

TEST(ID3v1, TextInTheAnsiCodePage) {
    const std::string block = bytes::id3v1("Caf\xE9", "\xC4\xE3\xBA\xC3", "", "", "", 0);
    plat::SetAnsiCodePage(plat::CP_GBK);
    EXPECT_EQ(parse(block).Title, "Caf\xE9"); // bytes as they are
    EXPECT_EQ(parse(block).Artist, "\xC4\xE3\xBA\xC3");
    plat::SetAnsiCodePage(plat::CP_UTF8);
    EXPECT_EQ(parse(block).Title, "Caf\xC3\xA9"); // ISO-8859-1 -> UTF-8
    EXPECT_TRUE(plat::IsValidUtf8(parse(block).Artist));
    // Already UTF-8 (as some taggers write it): kept.
    EXPECT_EQ(parse(bytes::id3v1("\xE6\xA0\x87", "", "", "", "", 0)).Title, "\xE6\xA0\x87");
    // UTF-8 cut by the 30-byte field inside its last character: the whole characters stay.
    std::string nine;
    for (int i = 0; i < 9; ++i)
        nine += "\xE6\xA0\x87";
    EXPECT_EQ(parse(bytes::id3v1(nine + "\xE6\xA0", "", "", "", "", 0)).Title, nine);
    plat::DetectAnsiCodePage();
}

TEST(ID3v1, ReadFromFile) {
    TempDir dir;
    dir.write("a.mp3", std::string(1000, 'x') + bytes::id3v1("File Title", "", "", "", "", 1));
    dir.write("short.mp3", "abc");
    TID3v1 t;
    EXPECT_TRUE(t.ReadFromFile(dir / "a.mp3"));
    EXPECT_EQ(t.Title, "File Title");
    EXPECT_FALSE(t.ReadFromFile(dir / "short.mp3"));
    EXPECT_FALSE(t.ReadFromFile(dir / "missing.mp3"));
    EXPECT_FALSE(t.ReadFromFile(dir.path())); // a folder
    EXPECT_FALSE(t.Exists);
}

} // namespace
