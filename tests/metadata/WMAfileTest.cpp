/*
 * Checks TWMAfile on ASF headers assembled with the AsfBuilder helpers, read from memory or from a
 * temporary file. The helpers validStream, fileProperties, streamProperties, contentDescription,
 * extendedContent and file do the assembly. The cases cover stream fields, play time, the validity
 * limits, which of several title sources wins, descriptor name matching, string cuts, broken
 * headers, and objects placed deep inside large headers. parse and with keep each case short.
 */
#include "metadata/WMAfile.h"
#include "metadata/ByteSource.h"
#include "tests/common/TempDir.h"
#include "tests/metadata/AsfBuilder.h"

#include <gtest/gtest.h>

using namespace asf;

namespace {

// EXPECT rather than ASSERT, so the caller can keep checking the returned fields even when the
// return value differs from expectOk.
TWMAfile parse(const std::string& file, bool expectOk = true) {
    TWMAfile w;
    meta::TMemorySource src(file);
    EXPECT_EQ(w.ReadFromSource(src), expectOk);
    return w;
}

// The vector is taken by value, so nested calls append to a copy in call order.
std::vector<std::string> with(std::vector<std::string> objects, const std::string& more) {
    objects.push_back(more);
    return objects;
}

TEST(WMAfile, StreamPropertiesAndTags) {
    auto objs = validStream();
    objs.push_back(contentDescription(u"CD Title", u"CD Author", u"Rights", u"CD Description", u"Rating"));
    objs.push_back(extendedContent({text(u"WM/AlbumTitle", u" Album "), text(u"WM/Genre", u"Pop"),
                                    text(u"WM/Year", u"2003"), text(u"WM/Track", u" 6 ")}));
    const std::string f = file(objs);
    TWMAfile w = parse(f);
    ASSERT_TRUE(w.Valid);
    EXPECT_EQ(w.FileSize, int32_t(f.size()));
    EXPECT_EQ(w.ChannelModeID, 2);
    EXPECT_EQ(w.ChannelMode(), "Stereo");
    EXPECT_EQ(w.SampleRate, 44100);
    EXPECT_EQ(w.BitRate, 128);
    EXPECT_EQ(w.Title, u"CD Title");
    EXPECT_EQ(w.Artist, u"CD Author");
    EXPECT_EQ(w.Comment, u"CD Description");
    EXPECT_EQ(w.Album, u"Album");
    EXPECT_EQ(w.Genre, u"Pop");
    EXPECT_EQ(w.Year, u"2003");
    EXPECT_EQ(w.Track, 6);
}

// PlayTime is the play duration in 100-ns units divided by 10000, minus the preroll in ms. For
// example, (40390000 + 31000000) / 10000 = 7139, and 7139 - 3100 = 4039. 12345678 truncates to
// 1234. The broadcast flag, a preroll above the duration, and a result past 32 bits each give 0.
TEST(WMAfile, PlayTimeIsPlayDurationMinusPreroll) {
    struct Case {
        const char* name;
        uint64_t duration; // 100-ns units
        uint64_t preroll;  // ms
        uint32_t flags;
        int32_t playTime; // ms
    } cases[] = {
        {"as FFmpeg writes it", 40390000 + 3100 * 10000ull, 3100, 2, 4039},
        {"no preroll", 12345678, 0, 0, 1234},
        {"broadcast: durations not filled in", 40390000, 0, 1, 0},
        {"preroll longer than the duration", 10000000, 5000, 0, 0},
        {"beyond 32 bits of milliseconds", 0xFFFFFFFFFFFFull * 10000, 0, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto objs = validStream();
        objs[0] = fileProperties(128000, c.duration, c.preroll, c.flags);
        TWMAfile w = parse(file(objs));
        EXPECT_TRUE(w.Valid);
        EXPECT_EQ(w.PlayTime, c.playTime);
        // A BitRate of 128 shows that the fields after the 64-bit durations were read at the right
        // offsets.
        EXPECT_EQ(w.BitRate, 128); // the fields after the durations are still in place
    }
    // Filled though the values fail the validity test, as the tag reader wants it.
    TWMAfile invalid =
        parse(file({fileProperties(400000, 20000000, 0, 0), streamProperties(2, 44100, 16000)}));
    EXPECT_FALSE(invalid.Valid);
    EXPECT_EQ(invalid.PlayTime, 2000);
}

// Whichever source comes later sets the title, whether a content description or a WM/Title
// descriptor. Names match regardless of case, so "wm/title" after "WM/TITLE" wins.
TEST(WMAfile, LaterObjectAndDescriptorWin) {
    TWMAfile a = parse(file(with(with(validStream(), contentDescription(u"First", u"", u"", u"", u"")),
                                 extendedContent({text(u"WM/Title", u"Second")}))));
    EXPECT_EQ(a.Title, u"Second");
    TWMAfile b = parse(file(with(with(validStream(), extendedContent({text(u"WM/Title", u"Second")})),
                                 contentDescription(u"First", u"", u"", u"", u""))));
    EXPECT_EQ(b.Title, u"First");
    TWMAfile c = parse(
        file(with(validStream(), extendedContent({text(u"WM/TITLE", u"One"), text(u"wm/title", u"Two")}))));
    EXPECT_EQ(c.Title, u"Two");
}

// Type 3 is the DWORD value and type 1 the binary picture. Neither sets a text field, and the
// reading continues past both.
TEST(WMAfile, DescriptorNamesAndTypes) {
    // Lower case and blanks around the name match; a DWORD track sets nothing and the
    // descriptors after it are still read.
    TWMAfile w = parse(file(with(validStream(), extendedContent({text(u"  wm/author\t", u"Lower"),
                                                                 {u"WM/Track", 3, bytes::le32(9)},
                                                                 {u"WM/Picture", 1, std::string(300, 'p')},
                                                                 text(u"WM/Description", u"After"),
                                                                 text(u"WM/TrackNumber", u"4"),
                                                                 text(u"WM/Track", u"x7")}))));
    EXPECT_EQ(w.Artist, u"Lower");
    EXPECT_EQ(w.Comment, u"After");
    EXPECT_EQ(w.Track, 0); // "x7" does not parse; WM/TrackNumber is not one of the names
}

// Strings are cut to 250 UTF-16 units. The cut must not shift the next field, so Artist still
// reads "Next".
TEST(WMAfile, LongStringsAreCut) {
    std::u16string longTitle(300, u'a');
    TWMAfile w = parse(file(with(with(validStream(), contentDescription(longTitle, u"Next", u"", u"", u"")),
                                 extendedContent({text(u"WM/AlbumTitle", std::u16string(260, u'b'))}))));
    EXPECT_EQ(w.Title, std::u16string(250, u'a'));
    EXPECT_EQ(w.Artist, u"Next");
    EXPECT_EQ(w.Album, std::u16string(250, u'b'));
}

// The cases bound validity: max bit rate 0 and 320000 fail, byte rate 0 and 40000 fail, channels
// must be 1 to 6, and rates 8000 to 96000 inclusive pass. An invalid stream leaves Title empty and
// SampleRate 0.
TEST(WMAfile, ValidityLimits) {
    struct Case {
        const char* name;
        uint32_t maxBitRate;
        uint16_t channels;
        uint32_t rate, byteRate;
        bool valid;
    } cases[] = {
        {"typical", 128000, 2, 44100, 16000, true},
        {"max bit rate 320000", 320000, 2, 44100, 16000, false},
        {"max bit rate 0", 0, 2, 44100, 16000, false},
        {"byte rate 40000", 128000, 2, 44100, 40000, false},
        {"byte rate 0", 128000, 2, 44100, 0, false},
        {"7 channels", 128000, 7, 44100, 16000, false},
        {"0 channels", 128000, 0, 44100, 16000, false},
        {"6 channels", 128000, 6, 44100, 16000, true},
        {"7999 Hz", 128000, 1, 7999, 1000, false},
        {"8000 Hz", 128000, 1, 8000, 1000, true},
        {"96000 Hz", 128000, 2, 96000, 16000, true},
        {"96001 Hz", 128000, 2, 96001, 16000, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TWMAfile w =
            parse(file({fileProperties(c.maxBitRate), streamProperties(c.channels, c.rate, c.byteRate),
                        contentDescription(u"T", u"", u"", u"", u"")}));
        EXPECT_EQ(w.Valid, c.valid);
        EXPECT_EQ(w.Title.empty(), !c.valid);
        EXPECT_EQ(w.SampleRate, c.valid ? int32_t(c.rate) : 0);
    }
    TWMAfile six = parse(file({fileProperties(128000), streamProperties(6, 48000, 16000)}));
    // Six channels are valid, but ChannelMode names no mode for them.
    EXPECT_EQ(six.ChannelMode(), "Unknown");
}

TEST(WMAfile, BrokenHeaders) {
    // Not an ASF file: readable, not valid.
    EXPECT_FALSE(parse(std::string(100, 'x')).Valid);
    // Shorter than a GUID.
    parse("0&", false);
    parse("", false);
    // Object size 0 or below its own header: the walk stops instead of spinning.
    std::string zeroSize = asf::FilePropertiesGuid + bytes::le64(0);
    // The second argument to file is the header's object count. With a count of 1000000000 and an
    // object of size 0, the walk has to end on its own.
    EXPECT_FALSE(parse(file({zeroSize}, 1000000000), false).Valid);
    // An object size beyond the end.
    std::string huge = asf::StreamPropertiesGuid + bytes::le64(0xFFFFFFF0u) + bytes::zeros(80);
    parse(file({fileProperties(128000), huge, contentDescription(u"T", u"", u"", u"", u"")}), false);
    // A count larger than the objects present: the read past the end fails.
    EXPECT_FALSE(parse(file(validStream(), 50), false).Valid);
    // A string length beyond the end.
    std::string cd = asf::ContentDescriptionGuid + bytes::le64(40) + bytes::le16(60000) + bytes::zeros(8);
    parse(asf::HeaderGuid + bytes::le64(100) + bytes::le32(1) + "\x01\x02" + cd, false);
}

// The cases place the tag objects after 100 bytes, across the 4 KB mark, past it, and past 64 KB
// with two 40000-byte pictures. Reading from a file and from memory must agree, and FileSize must
// equal the whole length.
TEST(WMAfile, ObjectsFarIntoALargeHeader) {
    // The reader takes the header in one piece up to 64 KB and the rest as it walks: the
    // objects after a large one read alike wherever they fall, from a file or from memory.
    struct Case {
        const char* name;
        std::vector<size_t> pictures; // binary descriptors before the tags
        bool understated;             // the header's size field says less than the objects take
    } cases[] = {
        {"small header", {100}, false},
        {"tags across the first 4 KB", {3700}, false},
        {"tags past the first 4 KB", {9000}, false},
        {"tags past 64 KB", {40000, 40000}, false},
        {"size field too small", {9000}, true},
    };
    TempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Descriptor> big;
        for (size_t n : c.pictures)
            big.push_back({u"WM/Picture", 1, std::string(n, 'p')});
        std::vector<std::string> objs = validStream();
        objs.push_back(extendedContent(big));
        objs.push_back(contentDescription(u"After", u"Artist", u"", u"", u""));
        objs.push_back(extendedContent({text(u"WM/AlbumTitle", u"Album")}));
        std::string f = file(objs);
        // Offset 16 is the 8-byte header size field that follows the 16-byte header GUID.
        if (c.understated) f.replace(16, 8, bytes::le64(100));
        dir.write("a.wma", f);
        TWMAfile fromFile, fromMemory = parse(f);
        EXPECT_TRUE(fromFile.ReadFromFile(dir / "a.wma"));
        for (const TWMAfile* w : {&fromFile, &fromMemory}) {
            EXPECT_TRUE(w->Valid);
            EXPECT_EQ(w->FileSize, int32_t(f.size()));
            EXPECT_EQ(w->Title, u"After");
            EXPECT_EQ(w->Artist, u"Artist");
            EXPECT_EQ(w->Album, u"Album");
        }
    }
}

TEST(WMAfile, ReadFromFile) {
    TempDir dir;
    TWMAfile w;
    // A missing file and a directory both return false before a readable file is tried.
    EXPECT_FALSE(w.ReadFromFile(dir / "missing.wma"));
    EXPECT_FALSE(w.ReadFromFile(dir.path()));
    dir.write("a.wma", file(with(validStream(), contentDescription(u"Disk", u"", u"", u"", u""))));
    EXPECT_TRUE(w.ReadFromFile(dir / "a.wma"));
    EXPECT_EQ(w.Title, u"Disk");
}

} // namespace
