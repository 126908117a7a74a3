#include "metadata/ID3v2.h"
#include "metadata/ByteSource.h"
#include "platform/CodePage.h"
#include "tests/common/TempDir.h"
#include "tests/metadata/Bytes.h"

#include <gtest/gtest.h>

using namespace bytes;

namespace {

class ID3v2Read : public ::testing::Test {
  protected:
    void SetUp() override { plat::SetAnsiCodePage(plat::CP_UTF8); }
    void TearDown() override { plat::DetectAnsiCodePage(); }

    static TID3v2 parse(const std::string& file, bool expectOk = true) {
        TID3v2 t;
        meta::TMemorySource src(file);
        EXPECT_EQ(t.ReadFromSource(src), expectOk);
        return t;
    }
};

TEST_F(ID3v2Read, AllSixteenFramesOfVersion23) {
    std::string frames =
        frame("TIT2", latin1("Title")) + frame("TPE1", latin1("Artist")) + frame("TALB", latin1("Album")) +
        frame("TRCK", latin1("3/12")) + frame("TYER", latin1("1999")) + frame("TCON", latin1("(17)Rock")) +
        frame("COMM", latin1(std::string("eng") + "desc" + '\0' + "The comment")) +
        frame("TCOM", latin1("Composer")) + frame("TENC", latin1("Encoder")) +
        frame("TCOP", latin1("Rights")) + frame("TLAN", latin1("eng")) +
        frame("WXXX", latin1(std::string("d") + '\0' + "http://x")) + frame("APIC", "\0junk");
    TID3v2 t = parse(id3Tag(3, frames, 20) + mpegFrames(2));
    EXPECT_TRUE(t.Exists);
    EXPECT_EQ(t.VersionID, 3);
    EXPECT_EQ(t.Size, int32_t(10 + frames.size() + 20));
    EXPECT_EQ(t.Title, "Title");
    EXPECT_EQ(t.Artist, "Artist");
    EXPECT_EQ(t.Album, "Album");
    EXPECT_EQ(t.Track, 3);
    EXPECT_EQ(t.Year, "1999");
    EXPECT_EQ(t.Genre, "Rock");
    EXPECT_EQ(t.Comment, "The comment");
    EXPECT_EQ(t.Composer, "Composer");
    EXPECT_EQ(t.Encoder, "Encoder");
    EXPECT_EQ(t.Rights, "Rights");
    EXPECT_EQ(t.Language, "eng");
    EXPECT_EQ(t.Link, "http://x");
}

TEST_F(ID3v2Read, Version22FrameIDs) {
    std::string frames = frame22("TT2", latin1("Old Title")) + frame22("TP1", latin1("Old Artist")) +
                         frame22("TAL", latin1("Old Album")) + frame22("TRK", latin1("4")) +
                         frame22("COM", latin1(std::string("eng") + '\0' + "c22")) +
                         frame22("TCM", latin1("Comp")) + frame22("TIT2", latin1("not a 2.2 frame"));
    TID3v2 t = parse(id3Tag(2, frames, 10) + mpegFrames(2));
    EXPECT_EQ(t.VersionID, 2);
    EXPECT_EQ(t.Title, "Old Title");
    EXPECT_EQ(t.Artist, "Old Artist");
    EXPECT_EQ(t.Album, "Old Album");
    EXPECT_EQ(t.Track, 4);
    EXPECT_EQ(t.Comment, "c22");
    EXPECT_EQ(t.Composer, "Comp");
}

TEST_F(ID3v2Read, SecondChoiceFrames) {
    // TIT2 in UTF-8 (encoding 3) is ignored, so TIT1 gives the title; TDRC the year's first 4 characters.
    std::string frames = frame("TIT2", "\x03UTF-8 title") + frame("TIT1", latin1("Group Title")) +
                         frame("TOPE", latin1("Original Artist")) + frame("TOAL", latin1("Original Album")) +
                         frame("TDRC", latin1("2004-05-06")) + frame("TPE1", "\x02\x00\x41");
    TID3v2 t = parse(id3Tag(4, frames) + mpegFrames(2));
    EXPECT_EQ(t.Title, "Group Title");
    EXPECT_EQ(t.Artist, "Original Artist");
    EXPECT_EQ(t.Album, "Original Album");
    EXPECT_EQ(t.Year, "2004");
}

TEST_F(ID3v2Read, Utf16TextAndComment) {
    std::string comm = std::string("\x01") + "eng" + "\xFF\xFE" + zeros(2) + "\xFF\xFE" + le16(u'h') +
                       le16(u'i') + le16(0x4E2D);
    std::string frames = frame("TIT2", utf16(u"Ωmega 中")) + frame("COMM", comm) +
                         frame("TPE1", std::string("\x01\xFE\xFF") + "\x00\x41", 0);
    TID3v2 t = parse(id3Tag(3, frames) + mpegFrames(2));
    EXPECT_EQ(t.Title, "\xCE\xA9mega \xE4\xB8\xAD");
    EXPECT_EQ(t.Comment, "hi\xE4\xB8\xAD");
    // Big-endian text comes out byte-swapped (the mark's unit has low byte FE and stays).
    EXPECT_TRUE(plat::IsValidUtf8(t.Artist));
    EXPECT_NE(t.Artist, "A");

    plat::SetAnsiCodePage(plat::CP_GBK);
    TID3v2 g =
        parse(id3Tag(3, frame("TIT2", utf16(u"中文")) + frame("TPE1", latin1("\xC4\xE3"))) + mpegFrames(2));
    EXPECT_EQ(g.Title, "\xD6\xD0\xCE\xC4"); // GBK
    EXPECT_EQ(g.Artist, "\xC4\xE3");        // ISO-8859-1 frames byte for byte
}

TEST_F(ID3v2Read, GenreAndTrackTexts) {
    struct Case {
        const char* genre;
        const char* expectGenre;
        const char* track;
        uint16_t expectTrack;
    } cases[] = {
        {"(17)Rock", "Rock", "3/12", 3}, {"(17)", "", "C", 0},       {"Jazz", "Jazz", " 7", 7},
        {"(1)(2)Pop", "Pop", "$10", 16}, {"A)B", "B", "0x1F/3", 31}, {"", "", "-2", 65534},
        {"Folk", "Folk", "12abc", 0},    {"Folk", "Folk", "", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.genre) + " / " + c.track);
        TID3v2 t =
            parse(id3Tag(3, frame("TCON", latin1(c.genre)) + frame("TRCK", latin1(c.track))) + mpegFrames(2));
        EXPECT_EQ(t.Genre, c.expectGenre);
        EXPECT_EQ(t.Track, c.expectTrack);
    }
}

TEST_F(ID3v2Read, LongFrameKeepsFirst500BytesAndNextFrameIsFound) {
    std::string long900 = latin1(std::string(899, 'L'));
    TID3v2 t = parse(id3Tag(3, frame("TIT2", long900) + frame("TPE1", latin1("After"))) + mpegFrames(2));
    EXPECT_EQ(t.Title, std::string(499, 'L'));
    EXPECT_EQ(t.Artist, "After");
}

TEST_F(ID3v2Read, LaterFrameReplacesEarlierAndCompressedIsSkipped) {
    std::string frames = frame("TIT2", latin1("First")) + frame("TIT2", latin1("Second")) +
                         frame("TPE1", latin1("Plain")) + frame("TPE1", latin1("Zipped"), 0x80);
    TID3v2 t = parse(id3Tag(3, frames) + mpegFrames(2));
    EXPECT_EQ(t.Title, "Second");
    EXPECT_EQ(t.Artist, "Plain");
}

TEST_F(ID3v2Read, FrameLoopStopsAtPaddingOrGarbage) {
    std::string frames =
        frame("TIT2", latin1("Before")) + std::string("\0garbage", 8) + frame("TPE1", latin1("Hidden"));
    TID3v2 t = parse(id3Tag(3, frames) + mpegFrames(2));
    EXPECT_EQ(t.Title, "Before");
    EXPECT_EQ(t.Artist, "");
    TID3v2 lower = parse(id3Tag(3, "tit2" + be32(3) + zeros(2) + latin1("xy") + frame("TPE1", latin1("A"))));
    EXPECT_EQ(lower.Artist, "");
}

TEST_F(ID3v2Read, HeaderEdgeCases) {
    // Versions other than 2..4: a tag exists, its size is known, nothing is decoded.
    for (uint8_t v : {0, 1, 5, 255}) {
        SCOPED_TRACE(int(v));
        TID3v2 t = parse(id3Tag(v, frame("TIT2", latin1("X"))) + mpegFrames(2));
        EXPECT_TRUE(t.Exists);
        EXPECT_EQ(t.VersionID, v);
        EXPECT_EQ(t.Size, 10 + 12);
        EXPECT_EQ(t.Title, "");
    }
    // A size that claims more than the file: size 0, no frames.
    TID3v2 big = parse(id3Header(3, 100000) + frame("TIT2", latin1("X")));
    EXPECT_TRUE(big.Exists);
    EXPECT_EQ(big.Size, 0);
    EXPECT_EQ(big.Title, "");
    // Size bytes taken whole (not 7-bit): 0xFF everywhere overflows no 32-bit sum.
    TID3v2 ff = parse(std::string("ID3\x03\x00\x00\xFF\xFF\xFF\xFF", 10) + zeros(100));
    EXPECT_EQ(ff.Size, 0);
    // Footer flag adds 10.
    std::string body = frame("TIT2", latin1("F"));
    TID3v2 footer =
        parse(id3Header(4, uint32_t(body.size()), 0x10) + body + "3DI" + zeros(7) + mpegFrames(1));
    EXPECT_EQ(footer.Size, int32_t(10 + body.size() + 10));
    EXPECT_EQ(footer.Title, "F");
    // No "ID3": reset, but readable.
    TID3v2 none = parse(mpegFrames(2));
    EXPECT_FALSE(none.Exists);
    EXPECT_EQ(none.Size, 0);
    // Fewer than 10 bytes: not readable.
    TID3v2 tiny = parse("ID3\x03", false);
    EXPECT_FALSE(tiny.Exists);
}

TEST_F(ID3v2Read, TruncatedAndOversizedFrames) {
    // A frame whose size runs past the tag and the file: what was there is still offered.
    std::string tag = id3Header(3, 200) + frame("TPE1", latin1("Whole")) + "TIT2" + be32(0xFFFFFFF0) +
                      zeros(2) + latin1("Cut");
    tag += zeros(200 + 10 - tag.size());
    TID3v2 t = parse(tag);
    EXPECT_EQ(t.Artist, "Whole");
    EXPECT_EQ(t.Title, "Cut");
}

TEST_F(ID3v2Read, ReadFromFileFailures) {
    TempDir dir;
    TID3v2 t;
    EXPECT_FALSE(t.ReadFromFile(dir / "missing.mp3"));
    EXPECT_FALSE(t.ReadFromFile(dir.path()));
    dir.write("empty.mp3", "");
    EXPECT_FALSE(t.ReadFromFile(dir / "empty.mp3"));
    dir.write("ok.mp3", id3Tag(3, frame("TIT2", latin1("On Disk"))) + mpegFrames(2));
    EXPECT_TRUE(t.ReadFromFile(dir / "ok.mp3"));
    EXPECT_EQ(t.Title, "On Disk");
}

} // namespace
