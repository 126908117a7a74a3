/*
 * Unit tests for the ID3v2 tag reader. Each test builds a tag in memory from byte helpers (frame
 * headers, text encodings, header flags), usually appends MPEG frames, reads it through an
 * in-memory source with the fixture's parse helper, and checks the decoded fields. The fixture
 * forces the ANSI code page to UTF-8 before each test so that expected strings can be written as
 * UTF-8, and re-detects the code page afterwards; the tests that switch to code page 936 rely on
 * that reset. The cases cover frame choice and fallbacks, text encodings, joining of multiple
 * values, frame and tag flags, size quirks and header edge cases, and end with reads of real files
 * on disk.
 */
#include "metadata/ID3v2.h"
#include "metadata/ByteSource.h"
#include "platform/CodePage.h"
#include "tests/common/TempDir.h"
#include "tests/metadata/Bytes.h"

#include <gtest/gtest.h>
#include <zlib.h>

using namespace bytes;

namespace {

// Fixture for every reader test here; SetUp and TearDown bracket each test, so a code page changed
// inside a test does not carry over to the next one.
class ID3v2Read : public ::testing::Test {
  protected:
    void SetUp() override { plat::SetAnsiCodePage(plat::CP_UTF8); }
    void TearDown() override { plat::DetectAnsiCodePage(); }

    // Records whether ReadFromSource gave the expected result as a non-fatal expectation in the
    // calling test. The tag is returned either way, so the fields of a rejected read can still be
    // checked, as HeaderEdgeCases does with a 4-byte input.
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
        frame("WXXX", latin1(std::string("d") + '\0' + "http://x")) + frame("APIC", std::string("\0junk", 5));
    // The Size check below shows that id3Tag's third argument adds 20 bytes after the frames; Size
    // counts the 10-byte header, the frames and those 20 bytes, but not the MPEG frames after the
    // tag.
    TID3v2 t = parse(id3Tag(3, frames, 20) + mpegFrames(2));
    EXPECT_TRUE(t.Exists);
    EXPECT_EQ(t.VersionID, 3);
    EXPECT_EQ(t.Size, int32_t(10 + frames.size() + 20));
    EXPECT_EQ(t.Title, "Title");
    EXPECT_EQ(t.Artist, "Artist");
    EXPECT_EQ(t.Album, "Album");
    EXPECT_EQ(t.Track, 3);
    EXPECT_EQ(t.Year, "1999");
    // TCON "(17)Rock": the number in parentheses is dropped and the text after it is kept.
    EXPECT_EQ(t.Genre, "Rock");
    EXPECT_EQ(t.Comment, "The comment");
    EXPECT_EQ(t.Composer, "Composer");
    EXPECT_EQ(t.Encoder, "Encoder");
    EXPECT_EQ(t.Rights, "Rights");
    EXPECT_EQ(t.Language, "eng");
    // WXXX carries a description "d", a zero terminator and then the URL, and only the URL lands
    // in Link; the APIC frame's junk payload must leave every other field intact.
    EXPECT_EQ(t.Link, "http://x");
}

TEST_F(ID3v2Read, Version22FrameIDs) {
    // Version 2.2 frames have 3-character IDs and the shorter header built by frame22. A
    // 4-character "TIT2" written the same way must not count as a title, so Title stays "Old
    // Title" even though TIT2 comes later.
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
    // No TIT2, TPE1, TALB or TYER: TIT1, TOPE, TOAL give them, TDRC the year's first 4 characters.
    std::string frames = frame("TIT1", latin1("Group Title")) + frame("TOPE", latin1("Original Artist")) +
                         frame("TOAL", latin1("Original Album")) + frame("TDRC", latin1("2004-05-06"));
    TID3v2 t = parse(id3Tag(4, frames) + mpegFrames(2));
    EXPECT_EQ(t.Title, "Group Title");
    EXPECT_EQ(t.Artist, "Original Artist");
    EXPECT_EQ(t.Album, "Original Album");
    EXPECT_EQ(t.Year, "2004");
}

// Date frames are tried in a fixed priority, not in file order: TYER wins even when TDRC comes
// first, then TDRC, TDRL, TDOR and TORY. Only the first four characters are kept, so "2002-11"
// gives "2002".
TEST_F(ID3v2Read, YearFromTheFirstDateFramePresent) {
    struct Case {
        const char* name;
        std::string frames;
        const char* year;
    } cases[] = {
        {"TYER before TDRC", frame("TDRC", latin1("2001")) + frame("TYER", latin1("1999")), "1999"},
        {"TDRC before TDRL", frame("TDRL", latin1("2003")) + frame("TDRC", latin1("2002-11")), "2002"},
        {"release date", frame("TDOR", latin1("1970")) + frame("TDRL", latin1("2003-01-01T10:00")), "2003"},
        {"original release date", frame("TDOR", latin1("1970-05")), "1970"},
        {"2.3 original release year", frame("TORY", latin1("1968")), "1968"},
        {"UTF-8 date",
         frame("TDRC", "\x03"
                       "2011-02-03"),
         "2011"},
    };
    // The last case shows that the date is decoded by its encoding byte (3, UTF-8) before the four
    // characters are cut.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(parse(id3Tag(4, c.frames) + mpegFrames(2)).Year, c.year);
    }
}

TEST_F(ID3v2Read, EveryTextEncoding) {
    // "Ωmega 中" in each encoding: byte-order mark little- and big-endian, UTF-16BE without mark, UTF-8.
    const std::string want = "\xCE\xA9mega \xE4\xB8\xAD";
    // le gets each UTF-16 unit little-endian from le16; be swaps the two bytes of that same
    // result, so both strings hold the same code units in opposite byte order.
    std::string le, be;
    for (char16_t u : std::u16string(u"Ωmega 中")) {
        le += le16(u);
        be += le16(u).substr(1) + le16(u).substr(0, 1);
    }
    struct Case {
        const char* name;
        std::string payload;
    } cases[] = {
        {"1, FF FE", std::string("\x01\xFF\xFE", 3) + le},
        {"1, FE FF", std::string("\x01\xFE\xFF", 3) + be},
        {"1, FE FF, terminated and padded", std::string("\x01\xFE\xFF", 3) + be + zeros(6)},
        {"2, UTF-16BE", std::string("\x02", 1) + be},
        {"3, UTF-8", "\x03" + want},
        {"3, UTF-8 terminated", "\x03" + want + zeros(1)},
    };
    // Encodings 2 and 3 must decode in 2.3 tags as well as in 2.4. Reading TPE1 after the title
    // shows that the title frame's stated length, trailing zeros included, was used to find the
    // next frame.
    for (uint8_t version : {3, 4})
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.name) + " in 2." + std::to_string(version));
            TID3v2 t =
                parse(id3Tag(version, frame("TIT2", c.payload) + frame("TPE1", latin1("A"))) + mpegFrames(2));
            EXPECT_EQ(t.Title, want);
            EXPECT_EQ(t.Artist, "A");
        }
    // Code page 936 gets GBK from every Unicode encoding.
    plat::SetAnsiCodePage(plat::CP_GBK);
    // The UTF-8 and UTF-16BE payloads carry the same two characters, so both must convert to the
    // same four bytes.
    EXPECT_EQ(parse(id3Tag(4, frame("TIT2", "\x03\xE4\xB8\xAD\xE6\x96\x87"))).Title, "\xD6\xD0\xCE\xC4");
    EXPECT_EQ(parse(id3Tag(4, frame("TIT2", std::string("\x02\x4E\x2D\x65\x87", 5)))).Title,
              "\xD6\xD0\xCE\xC4");
}

// A text frame may hold several values separated by zero terminators; each is trimmed, empty or
// blank ones are dropped, and the rest are joined with "; ". In the UTF-16 case each value brings
// its own byte-order mark, and the second value switches to big-endian.
TEST_F(ID3v2Read, MultipleValuesAreJoined) {
    struct Case {
        const char* name;
        std::string payload;
        const char* want;
    } cases[] = {
        {"Latin-1", latin1(std::string("Ann\0Bob\0", 8)), "Ann; Bob"},
        {"UTF-8, empty value dropped", "\x03" + std::string("Ann\0\0Bob", 8), "Ann; Bob"},
        {"UTF-16, a mark per value",
         std::string("\x01\xFF\xFE"
                     "A\0\0\0\xFE\xFF\0"
                     "B",
                     11),
         "A; B"},
        {"UTF-16BE", std::string("\x02\0A\0\0\0B", 7), "A; B"},
        {"blank values trimmed", latin1(std::string(" Ann \0 \0Bob", 11)), "Ann; Bob"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(parse(id3Tag(4, frame("TPE1", c.payload))).Artist, c.want);
    }
}

TEST_F(ID3v2Read, Utf16TextAndComment) {
    // COMM in UTF-16: encoding 1, language "eng", an empty description made of its own mark and a
    // two-byte terminator, then the text after a new mark. Comment must skip the description and
    // start decoding again at the second mark.
    std::string comm = std::string("\x01") + "eng" + "\xFF\xFE" + zeros(2) + "\xFF\xFE" + le16(u'h') +
                       le16(u'i') + le16(0x4E2D);
    std::string frames = frame("TIT2", utf16(u"Ωmega 中")) + frame("COMM", comm) +
                         frame("TPE1", std::string("\x01\xFE\xFF\x00\x41", 5), 0);
    TID3v2 t = parse(id3Tag(3, frames) + mpegFrames(2));
    EXPECT_EQ(t.Title, "\xCE\xA9mega \xE4\xB8\xAD");
    EXPECT_EQ(t.Comment, "hi\xE4\xB8\xAD");
    // Big-endian text after its mark.
    EXPECT_EQ(t.Artist, "A");

    plat::SetAnsiCodePage(plat::CP_GBK);
    TID3v2 g =
        parse(id3Tag(3, frame("TIT2", utf16(u"中文")) + frame("TPE1", latin1("\xC4\xE3"))) + mpegFrames(2));
    EXPECT_EQ(g.Title, "\xD6\xD0\xCE\xC4"); // GBK
    EXPECT_EQ(g.Artist, "\xC4\xE3");        // ISO-8859-1 frames byte for byte
}

// Legacy 8-bit frames of one tag are decoded with one code page guessed from all of
// them: "叶惠美" in GBK is too short to be told from Big5 on its own.
TEST_F(ID3v2Read, LegacyFramesShareOneCodePageGuess) {
    // Each case holds one tag's four legacy 8-bit fields; the expected values are the UTF-8 text
    // each must decode to while the ANSI code page stays UTF-8.
    struct Case {
        const char *title, *artist, *album, *comment;
        const char *wantTitle, *wantArtist, *wantAlbum, *wantComment;
    } cases[] = {
        {"\xC7\xE7\xCC\xEC \xB8\xE8\xC7\xFA", "\xD6\xDC\xBD\xDC\xC2\xD7", "\xD2\xB6\xBB\xDD\xC3\xC0",
         "\xB5\xDA\xD2\xBB\xCA\xD7", "晴天 歌曲", "周杰伦", "叶惠美", "第一首"},
        {"\xB4\xB8\xA4\xD1 \xBAq\xA6\xB1", "\xA9P\xAAN\xAD\xDB",
         "\xB8\xAD\xB4"
         "f\xAC\xFC",
         "", "晴天 歌曲", "周杰倫", "葉惠美", ""},
    };
    // With "auto", ISO-8859-1 frames are decoded through a guessed code page instead of byte for
    // byte; the loop checks the guess under the 2.2, 2.3 and 2.4 frame layouts.
    plat::SetTagCodePage("auto");
    for (uint8_t version : {2, 3, 4})
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.wantArtist) + " in 2." + std::to_string(version));
            // The COMM body is language "eng", an empty description ended by a zero byte, then the
            // comment text.
            const std::string comment = latin1(std::string("eng") + '\0' + c.comment);
            const std::string frames =
                version == 2 ? frame22("TT2", latin1(c.title)) + frame22("TP1", latin1(c.artist)) +
                                   frame22("TAL", latin1(c.album)) + frame22("COM", comment)
                             : frame("TIT2", latin1(c.title)) + frame("TPE1", latin1(c.artist)) +
                                   frame("TALB", latin1(c.album)) + frame("COMM", comment);
            const TID3v2 t = parse(id3Tag(version, frames) + mpegFrames(2));
            EXPECT_EQ(t.Title, c.wantTitle);
            EXPECT_EQ(t.Artist, c.wantArtist);
            EXPECT_EQ(t.Album, c.wantAlbum);
            EXPECT_EQ(t.Comment, c.wantComment);
        }
}

// Genre keeps the text after the last closing parenthesis, so "(1)(2)Pop" gives "Pop", "A)B" gives
// "B" and "(17)" alone gives "". Track reads the number before any slash: "$10" is hexadecimal 16,
// "0x1F/3" is 31, " 7" is 7, "-2" wraps in uint16_t to 65536 - 2 = 65534, and "12abc", "C" or ""
// give 0.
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
    // latin1 adds the encoding byte, making the payload 900 bytes. One of the 500 bytes kept is
    // that byte, which leaves 499 characters, and the reader must still step over all 900 bytes to
    // reach TPE1.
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

// Unsynchronisation as a writer applies it: a zero byte after every FF.
std::string unsync(const std::string& s) {
    // Adding a zero after every FF, not only where the next byte needs one, is still valid
    // unsynchronised data; the reader must drop exactly one zero after each FF.
    std::string out;
    for (char c : s) {
        out += c;
        if (c == '\xFF') out += '\0';
    }
    return out;
}
std::string zlibbed(const std::string& s) {
    // compressBound gives a buffer large enough for any input, compress sets n to the bytes
    // actually written, and the resize cuts the buffer to that length.
    uLongf n = compressBound(s.size());
    std::string out(n, '\0');
    compress(reinterpret_cast<Bytef*>(out.data()), &n, reinterpret_cast<const Bytef*>(s.data()), s.size());
    out.resize(n);
    return out;
}
// A 2.4 frame: size in 7-bit groups, both flag bytes given.
std::string frame24(const std::string& id, const std::string& payload, uint8_t status = 0,
                    uint8_t format = 0) {
    // syncsafe writes the size in 7-bit groups as 2.4 requires. status is the first flag byte and
    // format the second, where 0x40, 0x08, 0x04, 0x02 and 0x01 select grouping, compression,
    // encryption, unsynchronisation and data length.
    return id + syncsafe(uint32_t(payload.size())) + static_cast<char>(status) + static_cast<char>(format) +
           payload;
}

TEST_F(ID3v2Read, FrameAndTagFlags) {
    // The byte-order mark and U+00FF put FF bytes into the payload, so unsynchronisation inserts
    // zeros that must be removed before decoding; "next" after each title shows the frame's stored
    // length was used to find TPE1.
    const std::string title = utf16(u"ÿ Title \u00FF"); // FF bytes in the mark and the text
    const std::string next = frame("TPE1", latin1("Next"));
    // In 2.3 frames, 0x80 compression puts a 4-byte decompressed size before the zlib data, 0x20
    // grouping adds a group byte after that size, and 0x40 encryption makes the frame be skipped.
    // Tag flag 0x80 unsynchronises the whole body and the header size counts the bytes after
    // insertion. Tag flag 0x40 adds an extended header whose 4-byte size excludes itself: 6 for
    // flags and padding size, 10 when flag 0x80 announces a 4-byte CRC.
    struct Case {
        const char* name;
        std::string tag;
        const char* title; // "" when the frame must be skipped
    } cases[] = {
        {"2.3 compressed",
         id3Tag(3, frame("TIT2", be32(uint32_t(title.size())) + zlibbed(title), 0x80) + next), "ÿ Title ÿ"},
        {"2.3 compressed and grouped",
         id3Tag(3, frame("TIT2", be32(uint32_t(title.size())) + "\x07" + zlibbed(title), 0xA0) + next),
         "ÿ Title ÿ"},
        {"2.3 encrypted", id3Tag(3, frame("TIT2", "\x01" + title, 0x40) + next), ""},
        {"2.3 not inflatable", id3Tag(3, frame("TIT2", be32(9) + "not zlib", 0x80) + next), ""},
        {"2.3 unsynchronised tag",
         id3Header(3, uint32_t(unsync(frame("TIT2", title) + next).size()), 0x80) +
             unsync(frame("TIT2", title) + next),
         "ÿ Title ÿ"},
        {"2.3 extended header",
         id3Header(3, uint32_t(10 + frame("TIT2", title).size() + next.size()), 0x40) + be32(6) + zeros(6) +
             frame("TIT2", title) + next,
         "ÿ Title ÿ"},
        {"2.3 extended header with CRC",
         id3Header(3, uint32_t(14 + frame("TIT2", title).size() + next.size()), 0x40) + be32(10) +
             std::string("\x80\0", 2) + zeros(4) + "CRC!" + frame("TIT2", title) + next,
         "ÿ Title ÿ"},
        {"2.4 frame unsynchronised", id3Tag(4, frame24("TIT2", unsync(title), 0, 0x02) + next), "ÿ Title ÿ"},
        {"2.4 unsynchronised with data length",
         id3Tag(4, frame24("TIT2", syncsafe(uint32_t(title.size())) + unsync(title), 0, 0x03) + next),
         "ÿ Title ÿ"},
        {"2.4 tag flag: every frame unsynchronised",
         id3Header(4, uint32_t((frame24("TIT2", unsync(title)) + next).size()), 0x80) +
             frame24("TIT2", unsync(title)) + next,
         "ÿ Title ÿ"},
        {"2.4 compressed with data length",
         id3Tag(4, frame24("TIT2", syncsafe(uint32_t(title.size())) + zlibbed(title), 0, 0x09) + next),
         "ÿ Title ÿ"},
        {"2.4 compressed, grouped, unsynchronised",
         id3Tag(4,
                frame24("TIT2", unsync("\x05" + syncsafe(uint32_t(title.size())) + zlibbed(title)), 0, 0x4B) +
                    next),
         "ÿ Title ÿ"},
        {"2.4 data length only",
         id3Tag(4, frame24("TIT2", syncsafe(uint32_t(title.size())) + title, 0, 0x01) + next), "ÿ Title ÿ"},
        {"2.4 encrypted",
         id3Tag(4, frame24("TIT2", "\x80" + syncsafe(uint32_t(title.size())) + title, 0, 0x05) + next), ""},
        {"2.4 extended header",
         id3Header(4, uint32_t(6 + frame24("TIT2", title).size() + next.size()), 0x40) + syncsafe(6) +
             std::string("\x01\0", 2) + frame24("TIT2", title) + next,
         "ÿ Title ÿ"},
        {"2.4 status flags ignored", id3Tag(4, frame24("TIT2", title, 0x70, 0) + next), "ÿ Title ÿ"},
    };
    // In 2.4 frames the data-length flag puts a syncsafe size before the data and grouping puts
    // its byte first, and in the 0x4B case unsynchronisation covers all of it. Tag flag 0x80 means
    // every frame is unsynchronised. The 2.4 extended header size, 6, counts itself: 4 size bytes,
    // a flag-byte count of 1 and one flag byte. Status bits 0x70 must not stop decoding, while the
    // encryption bit in 0x05 makes the frame be skipped.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TID3v2 t = parse(c.tag + mpegFrames(2));
        EXPECT_EQ(t.Title, c.title);
        EXPECT_EQ(t.Artist, "Next");
    }
}

TEST_F(ID3v2Read, Version24FrameSizes) {
    // 7-bit groups, as the version says; a plain number where a writer put one and
    // only that reading lands on the next frame.
    const std::string text = latin1(std::string(199, 'x'));
    const std::string next = frame("TPE1", latin1("Next"));
    // This is the same frame with its size as a plain 32-bit number: 199 characters plus the
    // encoding byte give 200, and 0xC8 has the top bit set, which no 7-bit group can have. In the
    // padding case no frame follows to confirm the size, so the TPE1 check below is skipped.
    const std::string plain = "TIT2" + be32(uint32_t(text.size())) + zeros(2) + text; // 0x000000C8
    struct Case {
        const char* name;
        std::string frames;
    } cases[] = {
        {"7-bit size", frame24("TIT2", text) + next},
        {"plain size with its high bit set", plain + next},
        {"plain size, then padding", plain + zeros(20)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TID3v2 t = parse(id3Tag(4, c.frames) + mpegFrames(2));
        EXPECT_EQ(t.Title, std::string(199, 'x'));
        if (c.frames.find("TPE1") != std::string::npos) {
            EXPECT_EQ(t.Artist, "Next");
        }
    }
    // 130 bytes written plain read as 7-bit would be 258: the plain reading finds TPE1.
    const std::string t130 = latin1(std::string(129, 'y'));
    TID3v2 t = parse(id3Tag(4, "TIT2" + be32(130) + zeros(2) + t130 + next) + mpegFrames(2));
    EXPECT_EQ(t.Title, std::string(129, 'y'));
    EXPECT_EQ(t.Artist, "Next");
}

TEST_F(ID3v2Read, FrameLoopStopsAtPaddingOrGarbage) {
    // A zero byte where a frame ID should start is taken as padding and ends the loop, so the TPE1
    // behind it is never read. A lower-case ID also stops it: with "tit2" first, the TPE1 after it
    // stays unread.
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
        // The frame is 12 bytes, a 10-byte frame header and a 2-byte payload, so Size is the tag
        // header's 10 plus 12.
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
    // A frame whose size runs past the tag's end is dropped (its bytes would be audio).
    std::string tag = id3Header(3, 200) + frame("TPE1", latin1("Whole")) + "TIT2" + be32(0xFFFFFFF0) +
                      zeros(2) + latin1("Cut");
    tag += zeros(200 + 10 - tag.size());
    TID3v2 t = parse(tag);
    EXPECT_EQ(t.Artist, "Whole");
    EXPECT_EQ(t.Title, "");
    // Past the tag's end by one byte, with audio after it.
    const std::string body = frame("TPE1", latin1("Whole")) + "TIT2" + be32(8) + zeros(2) + latin1("Title");
    // The tag size is two bytes short of body, so TIT2's stated 8 bytes run past the tag's end
    // into the MPEG frames; that frame is dropped and TPE1 is kept.
    TID3v2 over = parse(id3Header(3, uint32_t(body.size() - 2)) + body + mpegFrames(2));
    EXPECT_EQ(over.Artist, "Whole");
    EXPECT_EQ(over.Title, "");
}

TEST_F(ID3v2Read, ReadFromFileFailures) {
    // One TID3v2 is reused: a missing file, a directory and an empty file must each fail, and a
    // later good read must still fill Title.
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
