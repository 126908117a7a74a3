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
    EXPECT_EQ(parse(block).Title, "Caf\xE9"); // bytes as they are, whatever the tag code page
    EXPECT_EQ(parse(block).Artist, "\xC4\xE3\xBA\xC3");
    plat::SetTagCodePage("big5");
    EXPECT_EQ(parse(block).Artist, "\xC4\xE3\xBA\xC3");
    plat::SetAnsiCodePage(plat::CP_UTF8);
    plat::SetTagCodePage("latin1");
    EXPECT_EQ(parse(block).Title, "Caf\xC3\xA9"); // ISO-8859-1 -> UTF-8
    EXPECT_TRUE(plat::IsValidUtf8(parse(block).Artist));
    // Two code pages in one tag: whatever the guess, the text is valid UTF-8.
    plat::SetTagCodePage("auto");
    EXPECT_TRUE(plat::IsValidUtf8(parse(block).Title));
    EXPECT_TRUE(plat::IsValidUtf8(parse(block).Artist));
    // Already UTF-8 (as some taggers write it): kept, under any tag code page.
    for (const char* cp : {"auto", "gbk", "latin1"}) {
        plat::SetTagCodePage(cp);
        EXPECT_EQ(parse(bytes::id3v1("\xE6\xA0\x87", "", "", "", "", 0)).Title, "\xE6\xA0\x87");
    }
    // UTF-8 cut by the 30-byte field inside its last character: the whole characters stay.
    std::string nine;
    for (int i = 0; i < 9; ++i)
        nine += "\xE6\xA0\x87";
    EXPECT_EQ(parse(bytes::id3v1(nine + "\xE6\xA0", "", "", "", "", 0)).Title, nine);
    plat::SetTagCodePage("auto");
    plat::DetectAnsiCodePage();
}

// Tags as the tagging programs of each system wrote them, byte for byte. One guess
// serves the whole tag, so a one-character title is read like its artist.
TEST(ID3v1, LegacyCodePagesOfWholeTags) {
    struct Case {
        const char* setting;
        const char *title, *artist, *album;
        const char *wantTitle, *wantArtist, *wantAlbum;
    } cases[] = {
        {"auto", "\xC4\xE3", "\xD6\xDC\xBD\xDC\xC2\xD7", "\xC6\xDF\xC0\xEF\xCF\xE3", "你", "周杰伦",
         "七里香"},
        {"auto",
         "\xB7R\xA7"
         "A",
         "\xA9P\xAAN\xAD\xDB", "", "愛你", "周杰倫", ""},
        {"auto", "\x8D\xF7",
         "\x89"
         "F\x91\xBD\x93"
         "c\x83q\x83J\x83\x8B",
         "Distance", "桜", "宇多田ヒカル", "Distance"},
        {"auto", "\xCB\xFE\xE1\xEE\xE2\xFC", "\xCA\xE8\xED\xEE",
         "\xC3\xF0\xF3\xEF\xEF\xE0 \xEA\xF0\xEE\xE2\xE8", "Любовь", "Кино", "Группа крови"},
        {"auto", "\xBB\xE7\xB6\xFB\xC7\xD8", "\xBE\xC6\xC0\xCC\xC0\xAF", "", "사랑해", "아이유", ""},
        {"auto", "\xC7\xE0", "\xC6r\xF8", "\x8Cuvre", "Çà", "Ærø", "Œuvre"},
        // A fixed code page is taken as it is, even where the guess would differ.
        {"latin1", "\xC4\xE3", "", "", "Äã", "", ""},
        {"gbk", "\xC4\xE3", "", "", "你", "", ""},
        {"windows-1251", "\xC4\xE0", "", "", "Да", "", ""},
        {"shift_jis", "\x93\x8C\x8B\x9E", "", "", "東京", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.setting) + " " + c.wantTitle);
        plat::SetTagCodePage(c.setting);
        const TID3v1 t = parse(bytes::id3v1(c.title, c.artist, c.album, "1999", "", 0));
        EXPECT_EQ(t.Title, c.wantTitle);
        EXPECT_EQ(t.Artist, c.wantArtist);
        EXPECT_EQ(t.Album, c.wantAlbum);
        EXPECT_EQ(t.Year, "1999");
    }
    plat::SetTagCodePage("auto");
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
