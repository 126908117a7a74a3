/*
 * Checks TFactory::CreatTag, which picks a reader by file extension, and the readers that fill a
 * TTagItem from MP3, WAV and WMA files. The tests also cover NeedsWrite for each change flag, a
 * write and read round trip for MP3 with its error path, and the values a reader leaves for files
 * it cannot parse. The fixture sets the app path to the temp folder, so the log lines the code
 * under test writes land in "log.txt" there, where log() reads them back. read writes the bytes
 * first, then lets the factory's reader fill a default record.
 */
#include "core/AudioTypes.h"
#include "core/UCommon.h"
#include "metadata/TagLibFile.h"
#include "metadata/UFactory.h"
#include "platform/CodePage.h"
#include "tests/common/TempDir.h"
#include "tests/metadata/AsfBuilder.h"
#include "tests/metadata/Bytes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

using namespace bytes;

namespace {

class TagReaders : public ::testing::Test {
  protected:
    void SetUp() override {
        plat::SetAnsiCodePage(plat::CP_UTF8);
        // The log file is written under the app path, so pointing it at the temp folder keeps each
        // test's log separate.
        SetAppPath(dir.path());
    }
    void TearDown() override { plat::DetectAnsiCodePage(); }

    // Reads `bytes` written as `name` through the factory's reader, from the record's defaults.
    TTagItem read(const std::string& name, const std::string& content) {
        dir.write(name, content);
        TTagItem item;
        item.FileName = dir / name;
        const std::unique_ptr<TTag> tag = TFactory::CreatTag(item);
        EXPECT_TRUE(tag);
        // The result of Read is ignored, so the tests check the fields alone, including those left
        // at their defaults.
        if (tag) tag->Read(item);
        return item;
    }
    std::string log() { return dir.read("log.txt"); }

    TempDir dir;
    const std::string audio = mpegFrames(20);
};

TEST_F(TagReaders, FactoryPicksByExtension) {
    struct Case {
        const char* name;
        // Extensions match without regard to case, and only the last path component and its last
        // extension count, so "dir.mp3/file" and "f.mp3.bak" are refused.
        const char* kind; // nullptr: refused
    } cases[] = {{"a.mp3", "mp3"},  {"B.MP3", "mp3"},   {"c.Wav", "wav"},          {"D.WMA", "wma"},
                 {"e.ape", "ape"},  {"E.FLAC", "flac"}, {"f.ogg", "ogg"},          {"g.Opus", "opus"},
                 {"h.M4A", "m4a"},  {"noext", nullptr}, {"dir.mp3/file", nullptr}, {"f.mp3.bak", nullptr},
                 {"i.mid", nullptr}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::unique_ptr<TTag> t = TFactory::CreatTag(std::string(c.name));
        if (!c.kind) {
            EXPECT_EQ(t, nullptr);
            continue;
        }
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->FileName, c.name);
        const std::string kind = dynamic_cast<TMp3Tag*>(t.get())    ? "mp3"
                                 : dynamic_cast<TWAVTag*>(t.get())  ? "wav"
                                 : dynamic_cast<TWMATag*>(t.get())  ? "wma"
                                 : dynamic_cast<TAPETag*>(t.get())  ? "ape"
                                 : dynamic_cast<TFLACTag*>(t.get()) ? "flac"
                                 : dynamic_cast<TOggTag*>(t.get())  ? "ogg"
                                 : dynamic_cast<TOpusTag*>(t.get()) ? "opus"
                                 : dynamic_cast<TM4ATag*>(t.get())  ? "m4a"
                                                                    : "?";
        EXPECT_EQ(kind, c.kind);
    }
    const std::string l = log();
    // A refused name leaves a log line ending in CRLF.
    EXPECT_NE(l.find("][TFactory.CreatTag] invalid file type: i.mid\r\n"), std::string::npos);
    EXPECT_NE(l.find("][TFactory.CreatTag] invalid file type: noext\r\n"), std::string::npos);
    // Every type the searches look for has a reader.
    for (const char* e : kAudioExtensions) {
        SCOPED_TRACE(e);
        EXPECT_NE(TFactory::CreatTag(std::string("x.") + e), nullptr);
    }
}

TEST_F(TagReaders, NeedsWriteFlags) {
    struct Case {
        int flag;
        bool mp3, wma;
    } cases[] = {{0, false, false},  {1, true, true},    {2, true, true},    {3, true, true},
                 {4, true, false},   {5, true, true},    {6, true, false},   {7, false, false},
                 {8, false, false},  {9, true, true},    {10, false, false}, {11, true, true},
                 {12, false, false}, {13, false, false}, {14, false, false}, {15, false, false}};
    TMp3Tag mp3("a.mp3");
    TWAVTag wav("a.wav");
    TWMATag wma("a.wma");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.flag);
        // The value starts zeroed, so each case sets exactly one flag; the table gives the
        // expected answer for MP3 and WMA, and WAV never needs a write.
        TAudioChanges ch{};
        ch[c.flag] = true;
        EXPECT_EQ(mp3.NeedsWrite(ch), c.mp3);
        EXPECT_EQ(wma.NeedsWrite(ch), c.wma);
        EXPECT_FALSE(wav.NeedsWrite(ch));
    }
}

TEST_F(TagReaders, Mp3TagSourcesAndFallbacks) {
    // The comment is 28 bytes, then a zero byte and the track byte 5, which makes an ID3v1.1 tag
    // with track 5; genre index 8 is expected to read as "Jazz".
    const std::string v1 =
        id3v1("V1 Title", "V1 Artist", "V1 Album", "1999", std::string(28, 'c') + '\0' + '\5', 8);
    struct Case {
        const char* name;
        std::string tag;
        std::string tail;
        const char* title;
        int32_t year, track;
        const char* genre;
        const char* author;
    } cases[] = {
        {"ID3v2 wins", id3Tag(3, frame("TIT2", latin1("V2 Title")) + frame("TCOM", latin1("Comp"))), v1,
         "V2 Title", 0, 5, "Jazz", "Comp"},
        {"empty ID3v2 title falls back",
         id3Tag(3, frame("TIT2", latin1("  ")) + frame("TYER", latin1("2001x"))), v1, "V1 Title", 2001, 5,
         "Jazz", ""},
        {"only ID3v1: the track fallback applies to 0, not -1", "", v1, "V1 Title", 1999, -1, "Jazz", ""},
        {"only ID3v1.0: track keeps -1", "", id3v1("T", "", "", "1999", std::string(30, 'c'), 200), "T", 1999,
         -1, "", ""},
        {"ID3v2 without year, ID3v1 with 1999", id3Tag(3, frame("TRCK", latin1("2/9"))), v1, "V1 Title", 0, 2,
         "Jazz", ""},
        {"no tags", "", "", "", -1, -1, "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TTagItem t = read("a.mp3", c.tag + audio + c.tail);
        EXPECT_EQ(t.Title, c.title);
        EXPECT_EQ(t.Year, c.year);
        EXPECT_EQ(t.Track, c.track);
        EXPECT_EQ(t.Genre, c.genre);
        EXPECT_EQ(t.Author, c.author);
        EXPECT_EQ(t.Bitrate, 128);
        EXPECT_EQ(t.SampleRate, 44100);
        EXPECT_EQ(t.Channel, "Stereo");
        const auto audioBytes = double(audio.size()); // tags and the ID3v1 block left out
        EXPECT_EQ(t.FileSize, int32_t(c.tag.size() + audio.size() + c.tail.size()));
        // SongLen is in milliseconds from the audio bytes at 128 kbit/s: 20*417 = 8340 bytes gives
        // 521.25 ms, rounded to 521.
        EXPECT_EQ(t.SongLen, int32_t(std::nearbyint(audioBytes / 128 / 1000 * 8 * 1000)));
        EXPECT_EQ(t.Rating, -1);
        EXPECT_FALSE(t.VBR);
    }
}

TEST_F(TagReaders, Mp3WithoutFrameOrUnreadable) {
    // Without an MPEG frame the reader clears the fields and also drops the ID3v2 title.
    TTagItem none = read("none.mp3", id3Tag(3, frame("TIT2", latin1("Hidden"))) + zeros(500) +
                                         id3v1("x", "", "", "", "", 1));
    EXPECT_EQ(none.Title, "");
    EXPECT_EQ(none.FileSize, 0);
    EXPECT_EQ(none.SongLen, 0);
    EXPECT_EQ(none.Bitrate, 0);
    EXPECT_EQ(none.SampleRate, 0);
    EXPECT_EQ(none.Channel, "Unknown");
    EXPECT_EQ(none.Year, -1);

    TTagItem missing;
    missing.FileName = dir / "missing.mp3";
    // Read on a missing file still returns true but fills nothing, so the record keeps its
    // defaults.
    EXPECT_TRUE(TMp3Tag(missing.FileName).Read(missing));
    EXPECT_EQ(missing.FileSize, -1); // nothing filled
    EXPECT_EQ(missing.Channel, "");
}

TEST_F(TagReaders, Mp3WriteRoundTrip) {
    dir.write("w.mp3", id3Tag(3, frame("TIT2", latin1("Old")) + frame("TENC", latin1("Enc")), 500) + audio);
    TTagItem item;
    item.FileName = dir / "w.mp3";
    item.Title = "New";
    item.Artist = "Artist";
    item.Author = "Writer";
    item.Year = 2005;
    // A track of -1 writes no TRCK frame, so the value reads back as 0.
    item.Track = -1;
    item.Comment = "Note";
    TMp3Tag(item.FileName).Write(item);
    TTagItem back;
    back.FileName = item.FileName;
    TMp3Tag(item.FileName).Read(back);
    EXPECT_EQ(back.Title, "New");
    EXPECT_EQ(back.Author, "Writer");
    EXPECT_EQ(back.Year, 2005);
    EXPECT_EQ(back.Track, 0); // unknown track wrote no frame
    EXPECT_EQ(back.Comment, "Note");
    EXPECT_EQ(back.Bitrate, 128);
    // Frames of the old tag that no field changed are kept.
    EXPECT_NE(dir.read("w.mp3").find(frame("TENC", latin1("Enc"))), std::string::npos);

    // A write that cannot happen is reported to the caller and leaves a log line.
    try {
        // A failed write throws ETagWriteError naming the path, and also logs a line.
        TMp3Tag(dir / "gone.mp3").Write(item);
        ADD_FAILURE() << "no error for a missing file";
    } catch (const ETagWriteError& e) {
        EXPECT_NE(std::string(e.what()).find(dir / "gone.mp3"), std::string::npos) << e.what();
    }
    EXPECT_NE(log().find("Cannot write the tag of " + (dir / "gone.mp3")), std::string::npos);
}

TEST_F(TagReaders, Wav) {
    // A 44-byte header for 16-bit stereo at 44100 Hz with 176400 bytes a second and 176400 data
    // bytes.
    std::string h = std::string("RIFF") + le32(176436) + "WAVEfmt " + le32(16) + le16(1) + le16(2) +
                    le32(44100) + le32(176400) + le16(4) + le16(16) + "data" + le32(176400);
    TTagItem t = read("a.wav", h + zeros(176400));
    // The expected Bitrate equals the 16 bits per sample from the header.
    EXPECT_EQ(t.Bitrate, 16);
    EXPECT_EQ(t.SampleRate, 44100);
    EXPECT_EQ(t.Channel, "Stereo");
    // The RIFF size of 176436 plus the 8 bytes of "RIFF" and the size field gives 176444.
    EXPECT_EQ(t.FileSize, 176444); // from the header
    // 176400 data bytes at 176400 bytes a second is 1000 ms.
    EXPECT_EQ(t.SongLen, 1000);
    EXPECT_EQ(t.Title, "");
    EXPECT_EQ(t.Year, -1);
    EXPECT_EQ(t.Track, -1);

    // An INFO tag after the audio fills the texts.
    const std::string info = std::string("LIST") + le32(4 + 16 + 14 + 10) + "INFO" + "INAM" + le32(8) +
                             "A title" + zeros(1) + "ICRD" + le32(5) + "1999" + zeros(2) + "ITRK" + le32(2) +
                             "4" + zeros(1);
    // h.substr(8, 28) reuses "WAVE" and the whole fmt chunk of the first header.
    const std::string half = std::string("RIFF") + le32(36 + 88200 + static_cast<uint32_t>(info.size())) +
                             h.substr(8, 28) + "data" + le32(88200) + zeros(88200);
    TTagItem tagged = read("t.wav", half + info);
    EXPECT_EQ(tagged.Title, "A title");
    EXPECT_EQ(tagged.Year, 1999);
    EXPECT_EQ(tagged.Track, 4);
    EXPECT_EQ(tagged.FileSize, 44 + 88200 + static_cast<int32_t>(info.size()));
    // 88200 data bytes at 176400 bytes a second is 500 ms.
    EXPECT_EQ(tagged.SongLen, 500);

    // A "RIFX" file is not parsed, so Bitrate stays -1 and Channel stays empty.
    TTagItem bad = read("b.wav", "RIFX" + h.substr(4));
    EXPECT_EQ(bad.Bitrate, -1);
    EXPECT_EQ(bad.Channel, "");
}

TEST_F(TagReaders, WmaHeaderWithoutPlayableStream) {
    // A header without a play duration: play time 0, the header values still filled.
    auto objs = asf::validStream();
    objs.push_back(asf::contentDescription(u"标题", u"Artist", u"", u"Comment", u""));
    objs.push_back(asf::extendedContent({asf::text(u"WM/Year", u"1998"), asf::text(u"WM/Track", u"4")}));
    TTagItem t = read("a.wma", asf::file(objs));
    EXPECT_EQ(t.SongLen, 0);
    EXPECT_EQ(t.Title, "标题");
    EXPECT_EQ(t.Artist, "Artist");
    EXPECT_EQ(t.Comment, "Comment");
    EXPECT_EQ(t.Year, 1998);
    EXPECT_EQ(t.Track, 4);
    EXPECT_EQ(t.Bitrate, 128);
    EXPECT_EQ(t.SampleRate, 44100);
    EXPECT_EQ(t.Channel, "Stereo");

    plat::SetAnsiCodePage(plat::CP_GBK);
    // In the GBK code page the same title is returned in that code page's bytes.
    EXPECT_EQ(read("a.wma", asf::file(objs)).Title, "\xB1\xEA\xCC\xE2");

    // Not valid: zeros and empty texts, but the read succeeded.
    TTagItem invalid =
        read("c.wma", asf::file({asf::fileProperties(400000), asf::streamProperties(2, 44100, 16000)}));
    // Without the objects the other tests add, the reader reports zeros and "Unknown" but still
    // counts the read as done.
    EXPECT_EQ(invalid.Bitrate, 0);
    EXPECT_EQ(invalid.Channel, "Unknown");
    EXPECT_EQ(invalid.Year, 0);
    // Not readable: nothing filled.
    TTagItem broken = read("d.wma", "0&");
    // Two bytes are not a header, so nothing is filled and Bitrate keeps its default of -1.
    EXPECT_EQ(broken.Bitrate, -1);
}

} // namespace
