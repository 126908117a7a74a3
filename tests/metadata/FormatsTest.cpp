// FLAC, Ogg Vorbis, Opus, M4A, APE and WMA files written by ffmpeg, metaflac, eyeD3,
// mutagen and the APE encoder (tests/fixtures/make-format-fixtures.sh): the song
// record the factory's readers fill, and the embedded pictures and lyrics.
#include "metadata/Embedded.h"
#include "metadata/TagLibFile.h"
#include "metadata/UFactory.h"
#include "platform/CodePage.h"
#include "tests/metadata/ScriptFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace {

// A string literal cannot be a template argument, so the script path reaches the fixture through
// this named array.
const char kFormatScript[] = FORMAT_FIXTURE_SCRIPT;

// dir and read(), used below, come from TScriptFixture.
class Formats : public TScriptFixture<kFormatScript> {
  protected:
    // Asks ffprobe for the container duration as an independent reference; std::atof gives 0 for
    // output that is not a number. The path goes between single quotes in the shell command.
    static double probeSeconds(const std::string& name) {
        return std::atof(
            RunCommand("ffprobe -v error -show_entries format=duration -of csv=p=0 '" + (*dir / name) + "'")
                .c_str());
    }
};

// Each format's reader must fill the tag texts, year, track, stream properties and VBR flag. Every
// value is checked per file, including the empty ones.
TEST_F(Formats, TagsAndStreamPropertiesOfEachFormat) {
    struct Case {
        const char* file;
        const char* title;
        const char* artist;
        const char* album;
        int32_t year, track;
        const char* genre;
        const char* comment;
        const char* author;
        int32_t sampleRate;
        const char* channel;
        bool vbr;
    } cases[] = {
        {"tags.flac", "Tïtle ✓", "艺术家", "Альбом", 2004, 3, "Jazz", "note", "Bach", 44100, "Stereo", true},
        {"tags.ogg", "Tïtle ✓", "艺术家", "Альбом", 2004, 3, "Jazz", "note", "Bach", 44100, "Stereo", true},
        {"mono.ogg", "Mono", "", "", 0, 0, "", "", "", 22050, "Mono", true},
        {"opus_named.ogg", "Opus in ogg", "", "", 0, 0, "", "", "", 48000, "Stereo", true},
        {"tags.opus", "Tïtle ✓", "艺术家", "Альбом", 2004, 3, "Jazz", "note", "Bach", 48000, "Stereo", true},
        {"notags.opus", "", "", "", 0, 0, "", "", "", 48000, "Stereo", true},
        {"tags.m4a", "Tïtle ✓", "艺术家", "Альбом", 2004, 3, "Jazz", "note", "Bach", 44100, "Stereo", false},
        {"alac.m4a", "Lossless", "", "", 0, 0, "", "", "", 44100, "Stereo", true},
        {"tags.ape", "APE Title", "APE Artist", "APE Album", 1999, 7, "Rock", "", "", 44100, "Stereo", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const TTagItem t = read(c.file);
        EXPECT_EQ(t.Title, c.title);
        EXPECT_EQ(t.Artist, c.artist);
        EXPECT_EQ(t.Album, c.album);
        EXPECT_EQ(t.Year, c.year);
        EXPECT_EQ(t.Track, c.track);
        EXPECT_EQ(t.Genre, c.genre);
        EXPECT_EQ(t.Comment, c.comment);
        EXPECT_EQ(t.Author, c.author);
        EXPECT_EQ(t.SampleRate, c.sampleRate);
        EXPECT_EQ(t.Channel, c.channel);
        EXPECT_EQ(t.VBR, c.vbr);
        // FileSize is the file's full byte count, narrowed to 32 bits.
        EXPECT_EQ(t.FileSize, int32_t(std::filesystem::file_size(*dir / c.file)));
        const double probe = probeSeconds(c.file);
        // The tolerance is the larger of 60 ms and 1% of the probed length: 3 s allows 0.06 s, and
        // 10 s allows 0.1 s.
        EXPECT_NEAR(t.SongLen / 1000.0, probe, std::max(0.060, probe / 100));
        EXPECT_GT(t.Bitrate, 0);
        // What these formats do not carry keeps the caller's value.
        EXPECT_EQ(t.Rating, -1);
        EXPECT_EQ(t.Original, -1);
    }
}

// With no ID3v2 tag, the APEv2 tag is read first and ID3v1 only fills what it lacks. The title is
// longer than ID3v1's 30-byte field, so it can only have come from APEv2.
TEST_F(Formats, Mp3WithoutID3v2TakesItsAPEv2TagBeforeID3v1) {
    const TTagItem t = read("ape_on.mp3");
    EXPECT_EQ(t.Title, "APE on MP3 – long title beyond thirty bytes");
    EXPECT_EQ(t.Artist, "APE Artist");
    EXPECT_EQ(t.Album, "V1 Album"); // what the APEv2 tag lacks comes from ID3v1
    EXPECT_EQ(t.Year, 1999);
    EXPECT_EQ(t.Genre, "Rock");
    EXPECT_NEAR(t.SongLen / 1000.0, probeSeconds("ape_on.mp3"), 0.06);
}

// The length must match ffprobe within 1 ms. A file whose header was rewritten must still report
// exactly the same length.
TEST_F(Formats, WmaPlayTimeComesFromItsHeader) {
    const TTagItem t = read("plain.wma");
    EXPECT_NEAR(t.SongLen / 1000.0, probeSeconds("plain.wma"), 0.001);
    // The same audio after mutagen rewrote the header (FFmpeg then estimates 3.6 s).
    EXPECT_EQ(read("cover.wma").SongLen, t.SongLen);
}

// Each reader, given a file with the right extension but content that is not audio, must return
// false and leave the item as it was: SongLen stays -1 and Title stays empty.
TEST_F(Formats, DamagedFileFillsNothing) {
    for (const char* name : {"bad.flac", "bad.ogg", "bad.opus", "bad.m4a", "bad.ape"}) {
        SCOPED_TRACE(name);
        dir->write(name, "not audio at all, though it is named so");
        TTagItem item;
        item.FileName = *dir / name;
        // The factory still returns a reader for these names although the content is not audio.
        const std::unique_ptr<TTag> tag = TFactory::CreatTag(item);
        ASSERT_TRUE(tag);
        EXPECT_FALSE(tag->Read(item));
        EXPECT_EQ(item.SongLen, -1);
        EXPECT_EQ(item.Title, "");
    }
}

// Pictures must come in file order with their type, MIME type and exact bytes. The lyrics text is
// compared whole, and the language only where the format carries one.
TEST_F(Formats, EmbeddedPicturesAndLyrics) {
    const std::string jpg = dir->read("cover.jpg"), png = dir->read("back.png");
    struct Picture {
        uint8_t type;
        const char* mime;
        const std::string* data;
    };
    struct Case {
        const char* file;
        std::vector<Picture> pictures;
        const char* lyricsStart; // start of the unsynchronised text
        const char* language;
    } cases[] = {
        {"eyed3.mp3",
         {{3, "image/jpeg", &jpg}, {4, "image/png", &png}},
         "First line of words\nsecond line\n",
         "eng"},
        {"ffmpeg_cover.mp3", {{3, "image/jpeg", &jpg}}, "", ""},
        {"v22_pic.mp3", {{3, "image/jpeg", &jpg}}, "", ""},
        {"sylt_ms.mp3", {}, "Erste Zeile ä\nZweite Zeile", "deu"},
        {"metaflac.flac",
         {{3, "image/jpeg", &jpg}, {4, "image/png", &png}},
         "Flac first line\nflac second",
         ""},
        {"mutagen.ogg", {{3, "image/jpeg", &jpg}}, "Ogg first line\nogg second", ""},
        {"mutagen.opus", {{0, "image/png", &png}}, "Opus first line", ""},
        {"cover.m4a", {{3, "image/jpeg", &jpg}}, "M4A first line\r\nm4a second", ""},
        {"cover.wma", {{3, "image/jpeg", &jpg}}, "WMA first line\nwma second", ""},
        {"cover.ape", {{3, "image/jpeg", &jpg}}, "APE first line\nape second", ""},
        {"id3chunk.wav", {{3, "image/png", &png}}, "WAV first line", "eng"},
        {"tags.flac", {}, "", ""},
        {"plain.mp3", {}, "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const meta::TEmbedded e = meta::ReadEmbedded(*dir / c.file);
        EXPECT_EQ(e.Error, "");
        ASSERT_EQ(e.Pictures.size(), c.pictures.size());
        for (size_t i = 0; i < c.pictures.size(); ++i) {
            EXPECT_EQ(e.Pictures[i].Type, c.pictures[i].type);
            EXPECT_EQ(e.Pictures[i].MimeType, c.pictures[i].mime);
            // EXPECT_TRUE on == keeps a failure from printing whole images; only the size is
            // streamed.
            EXPECT_TRUE(e.Pictures[i].Data == *c.pictures[i].data) << e.Pictures[i].Data.size();
        }
        EXPECT_EQ(e.Lyrics.Text, c.lyricsStart);
        EXPECT_EQ(e.Lyrics.Language, c.language);
        meta::TEmbeddedPicture cover;
        // ReadFrontCover succeeds exactly when some picture exists and hands out the first listed
        // one, even for mutagen.opus, whose only picture has type 0.
        EXPECT_EQ(meta::ReadFrontCover(*dir / c.file, cover), !c.pictures.empty());
        if (!c.pictures.empty()) {
            EXPECT_EQ(cover.Data, *c.pictures[0].data);
        }
        // Asking for one part leaves the other out.
        EXPECT_TRUE(meta::ReadEmbedded(*dir / c.file, meta::ewLyrics).Pictures.empty());
        EXPECT_TRUE(meta::ReadEmbedded(*dir / c.file, meta::ewPictures).Lyrics.Empty());
    }
}

// Synchronised lines come out sorted by time, whatever their stored order. Frame stamps become
// milliseconds: frame 100 × 1152 / 44100 Hz = 2612.24 ms, which gives 2612.
TEST_F(Formats, SynchronisedLyricsInTimeOrder) {
    struct Case {
        const char* file;
        std::vector<std::pair<int32_t, std::string>> lines;
    } cases[] = {
        // Stored out of order, each text starting with a line break.
        {"sylt_ms.mp3", {{1000, "Erste Zeile ä"}, {2500, "Zweite Zeile"}}},
        // 100 frames of 1152 samples at 44 100 Hz.
        {"sylt_frames.mp3", {{0, "one"}, {2612, "two"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const meta::TEmbeddedLyrics l = meta::ReadEmbeddedLyrics(*dir / c.file);
        ASSERT_EQ(l.Synced.size(), c.lines.size());
        for (size_t i = 0; i < c.lines.size(); ++i) {
            EXPECT_EQ(l.Synced[i].TimeMs, c.lines[i].first);
            EXPECT_EQ(l.Synced[i].Text, c.lines[i].second);
        }
    }
}

TEST_F(Formats, EmbeddedReadOfTruncatedOrDamagedTagsIsSafe) {
    // Every prefix of a tagged file at a spread of cut points, and the file with its
    // tag area scrambled: no crash, no picture larger than the bytes given.
    for (const char* file :
         {"eyed3.mp3", "metaflac.flac", "mutagen.ogg", "cover.m4a", "cover.wma", "cover.ape"}) {
        SCOPED_TRACE(file);
        const std::string bytes = dir->read(file);
        const std::string ext = std::filesystem::path(file).extension().string();
        const meta::TEmbedded whole = meta::ReadEmbeddedFromBytes(bytes, ext);
        ASSERT_FALSE(whole.Pictures.empty());
        // Reading from bytes and reading from the file must give the same first picture.
        EXPECT_EQ(whole.Pictures[0].Data, meta::ReadEmbedded(*dir / file).Pictures[0].Data);
        // Cuts step by 1 + size/97, about 97 prefixes; a 10000-byte file is cut every 104 bytes.
        for (size_t cut = 0; cut < bytes.size(); cut += 1 + bytes.size() / 97) {
            const meta::TEmbedded e =
                meta::ReadEmbeddedFromBytes(std::string_view(bytes).substr(0, cut), ext);
            for (const auto& p : e.Pictures)
                EXPECT_LE(p.Data.size(), cut);
        }
        // XORs every 13th byte from offset 7 up to 4096 with 0x5A. The result is ignored, so only
        // the call's return is checked.
        std::string scrambled = bytes;
        for (size_t i = 7; i < std::min<size_t>(scrambled.size(), 4096); i += 13)
            scrambled[i] = static_cast<char>(scrambled[i] ^ 0x5A);
        meta::ReadEmbeddedFromBytes(scrambled, ext);
    }
}

// A missing file, an unsupported extension and empty bytes each yield a non-empty Error.
TEST(Embedded, UnknownTypeOrMissingFileSaysWhy) {
    EXPECT_NE(meta::ReadEmbedded("/nowhere/song.mp3").Error, "");
    EXPECT_NE(meta::ReadEmbedded("/nowhere/song.mid").Error, "");
    EXPECT_NE(meta::ReadEmbeddedFromBytes("", ".flac").Error, "");
}

// Lines keep their given order, and times are cut down to hundredths: 61234 ms gives 01:01.23.
// Negative times print as zero, and minutes run past 99: 6000999 ms gives 100:00.99.
TEST(Embedded, SyncedLinesToLRC) {
    EXPECT_EQ(meta::SyncedLinesToLRC({}), "");
    EXPECT_EQ(meta::SyncedLinesToLRC({{0, "a"}, {61234, "b"}, {-5, "negative"}, {6000000 + 999, "long"}}),
              "[00:00.00]a\n[01:01.23]b\n[00:00.00]negative\n[100:00.99]long\n");
}

TEST(Embedded, ImageMimeFromBytes) {
    // A type is named only when its whole signature is present: two JPEG bytes, or a RIFF form
    // other than WEBP, give an empty string. The embedded zeros need the length-taking std::string
    // constructor.
    const std::pair<std::string, std::string> cases[] = {
        {"\xFF\xD8\xFF\xE0", "image/jpeg"},
        {std::string("\x89PNG\r\n\x1A\n\0\0", 10), "image/png"},
        {"GIF89a..", "image/gif"},
        {"BM....", "image/bmp"},
        {std::string("RIFF\0\0\0\0WEBPVP8 ", 16), "image/webp"},
        {"RIFF1234WAVE", ""},
        {"\xFF\xD8", ""},
        {"", ""},
    };
    for (const auto& [bytes, mime] : cases)
        EXPECT_EQ(meta::ImageMimeFromBytes(bytes), mime) << bytes;
}

} // namespace

namespace {
// The tool prints each file's record, then one indented line per picture and per kind of lyrics.
TEST_F(Formats, CommandLinePrintsPicturesAndLyrics) {
    const std::string out =
        RunCommand(std::string(QUELORA_TAGS_EXE) + " --pictures --lyrics '" + (*dir / "eyed3.mp3") + "' '" +
                   (*dir / "sylt_ms.mp3") + "' '" + (*dir / "tags.flac") + "'");
    const std::string expected =
        "  picture\t3 (front cover)\timage/jpeg\t" + std::to_string(dir->read("cover.jpg").size()) +
        "\n  picture\t4 (back cover)\timage/png\t" + std::to_string(dir->read("back.png").size()) +
        "\n  lyrics\tunsynchronised\teng\tFirst line of words\n";
    EXPECT_NE(out.find(expected), std::string::npos) << out;
    EXPECT_NE(out.find("  lyrics\tunsynchronised\tdeu\tErste Zeile ä\n"
                       "  lyrics\tsynchronised 2 lines\tdeu\t[00:01.00]Erste Zeile ä\n"),
              std::string::npos)
        << out;
    // A file without either prints only its record: three records, five extra lines.
    size_t lines = 0;
    // Expected extra lines: three from eyed3.mp3 (two pictures and unsynchronised lyrics), two
    // from sylt_ms.mp3 (both kinds of lyrics), none from tags.flac.
    for (char c : out)
        lines += c == '\n';
    EXPECT_EQ(lines, 3u + 5u);
    // An unknown option must print usage; stderr is merged, so either stream counts.
    EXPECT_NE(RunCommand(std::string(QUELORA_TAGS_EXE) + " --bogus x.mp3 2>&1; echo rc=$?").find("usage:"),
              std::string::npos);
}
} // namespace

namespace {
// Reading the same bytes from memory must match the file read in title, length and size. Each of
// about 61 truncated prefixes may fail, but if one succeeds, its sample rate must be positive and
// its length not negative.
TEST_F(Formats, ReadingFromMemoryMatchesTheFileAndSurvivesTruncation) {
    const std::pair<const char*, meta::TTagLibFormat> cases[] = {{"tags.flac", meta::TTagLibFormat::FLAC},
                                                                 {"tags.ogg", meta::TTagLibFormat::OggVorbis},
                                                                 {"tags.opus", meta::TTagLibFormat::Opus},
                                                                 {"tags.m4a", meta::TTagLibFormat::MP4},
                                                                 {"tags.ape", meta::TTagLibFormat::APE}};
    for (const auto& [file, format] : cases) {
        SCOPED_TRACE(file);
        const std::string bytes = dir->read(file);
        TTagItem fromMemory;
        ASSERT_TRUE(meta::ReadTagLibBytes(bytes, format, fromMemory));
        const TTagItem fromFile = read(file);
        EXPECT_EQ(fromMemory.Title, fromFile.Title);
        EXPECT_EQ(fromMemory.SongLen, fromFile.SongLen);
        EXPECT_EQ(fromMemory.FileSize, fromFile.FileSize);
        for (size_t cut = 0; cut < bytes.size(); cut += 1 + bytes.size() / 61) {
            TTagItem item;
            if (meta::ReadTagLibBytes(std::string_view(bytes).substr(0, cut), format, item)) {
                EXPECT_GT(item.SampleRate, 0);
                EXPECT_GE(item.SongLen, 0);
            }
        }
    }
}
} // namespace

namespace {
// With the code page set to CP_GBK, tag texts and embedded lyric lines must come back converted
// from UTF-8 into that code page.
TEST_F(Formats, TextsComeInTheAnsiCodePage) {
    plat::SetAnsiCodePage(plat::CP_GBK);
    for (const char* file : {"tags.flac", "tags.ogg", "tags.opus", "tags.m4a"}) {
        SCOPED_TRACE(file);
        const TTagItem t = read(file);
        EXPECT_EQ(t.Artist, "\xD2\xD5\xCA\xF5\xBC\xD2"); // 艺术家
        EXPECT_EQ(t.Album, plat::Utf8ToAnsi("Альбом"));
    }
    EXPECT_EQ(meta::ReadEmbeddedLyrics(*dir / "sylt_ms.mp3").Synced.at(0).Text,
              plat::Utf8ToAnsi("Erste Zeile ä"));
}
} // namespace
