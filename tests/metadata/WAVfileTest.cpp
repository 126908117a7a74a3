/*
 * Checks how TWAVfile reads WAV files. Hand-built bytes go through a memory source or into a
 * temporary folder, and the test compares the validity, duration, channel mode, sizes and tag
 * fields it reports with expected values. wavHeader builds the fixed 44-byte layout with swappable
 * ids. chunk, riff and info build files from any list of chunks, including padded odd chunks and
 * INFO lists. The last test reads files made by running ffmpeg, and skips itself when ffmpeg
 * cannot run.
 */
#include "metadata/WAVfile.h"
#include "metadata/ByteSource.h"
#include "tests/common/TempDir.h"
#include "tests/metadata/Bytes.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

using namespace bytes;

namespace {

// riffSize counts the bytes after the 8-byte RIFF header, so the data size is riffSize - 36: the
// WAVE id (4), the fmt chunk (8 + 16) and the data chunk header (8). For example,
// wavHeader(176436, 2, 44100, 16) gives a byte rate of 44100 * 2 * 16 / 8 = 176400 and announces
// 176400 bytes of data, which is one second.
std::string wavHeader(uint32_t riffSize, uint16_t channels, uint32_t rate, uint16_t bits,
                      const char* riff = "RIFF", const char* wave = "WAVE", const char* fmt = "fmt ") {
    return std::string(riff, 4) + le32(riffSize) + std::string(wave, 4) + std::string(fmt, 4) + le32(16) +
           le16(1) + le16(channels) + le32(rate) + le32(rate * channels * bits / 8) +
           le16(channels * bits / 8) + le16(bits) + "data" + le32(riffSize - 36);
}

// ReadFromSource is expected to succeed in every case, and Valid alone carries the verdict. A zero
// rate or zero bits still gives a valid header, with a duration of 0.
TEST(WAVfile, Headers) {
    struct Case {
        const char* name;
        std::string header;
        bool valid;
        double duration;
        const char* mode;
    } cases[] = {
        {"16-bit stereo, one second", wavHeader(176436, 2, 44100, 16), true, 1.0, "Stereo"},
        {"8-bit mono", wavHeader(8036, 1, 8000, 8), true, 1.0, "Mono"},
        {"96 kHz 24-bit stereo", wavHeader(576036, 2, 96000, 24), true, 1.0, "Stereo"},
        {"6 channels", wavHeader(176436, 6, 44100, 16), false, 0, "Unknown"},
        {"0 channels", wavHeader(176436, 0, 44100, 16), false, 0, "Unknown"},
        {"RIFX", wavHeader(176436, 2, 44100, 16, "RIFX"), false, 0, "Unknown"},
        {"not WAVE", wavHeader(176436, 2, 44100, 16, "RIFF", "AVI "), false, 0, "Unknown"},
        {"no fmt", wavHeader(176436, 2, 44100, 16, "RIFF", "WAVE", "LIST"), false, 0, "Unknown"},
        {"zero rate", wavHeader(176436, 2, 0, 16), true, 0, "Stereo"},
        {"zero bits", wavHeader(176436, 2, 44100, 0), true, 0, "Stereo"},
        {"RIFF size below the header", wavHeader(10, 2, 44100, 16), true, 0, "Stereo"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TWAVfile w;
        // The audio the header announces, when it is a sane amount.
        const auto* d = reinterpret_cast<const unsigned char*>(c.header.data() + 40);
        const uint32_t data = d[0] | (d[1] << 8) | (d[2] << 16) | (uint32_t(d[3]) << 24);
        // For "RIFF size below the header", 10 - 36 wraps as an unsigned value to 4294967270. That
        // is above 1 MiB, so the header is passed alone.
        const std::string file = c.header + (data <= (1u << 20) ? zeros(data) : "");
        meta::TMemorySource src(file);
        EXPECT_TRUE(w.ReadFromSource(src));
        EXPECT_EQ(w.Valid, c.valid);
        EXPECT_DOUBLE_EQ(w.Duration(), c.duration);
        EXPECT_EQ(w.ChannelMode(), c.mode);
    }
}

TEST(WAVfile, FieldsAndLargeFiles) {
    TWAVfile w;
    std::string h = wavHeader(176436, 2, 44100, 16);
    // Only the 44 header bytes are given, so FileSize must be 44 rather than the 176444 the RIFF
    // size implies.
    ASSERT_TRUE(w.ParseHeader(reinterpret_cast<const unsigned char*>(h.data()), 44));
    EXPECT_EQ(w.FileSize, 44) << "the RIFF size is cut to the bytes there are";
    EXPECT_EQ(w.Channels, 2);
    EXPECT_EQ(w.SampleRate, 44100u);
    EXPECT_EQ(w.BitsPerSample, 16);
    // Sparse files as large as the header claims: 1 GiB of 16-bit stereo (a bit count
    // past 32 bits) and the largest RIFF size (the 32-bit size saturates).
    TempDir dir;
    auto sparse = [&](const std::string& name, const std::string& header, uint64_t size) {
        dir.write(name, header);
        std::filesystem::resize_file(dir / name, size);
        return dir / name;
    };
    // 1073741824 bytes at 176400 bytes per second is about 6087 s. As bits that count is 2^33,
    // which does not fit in 32 bits. resize_file pads the file with zeros up to the full size.
    ASSERT_TRUE(
        w.ReadFromFile(sparse("1g.wav", wavHeader(1073741824u + 36, 2, 44100, 16), 1073741824u + 44)));
    EXPECT_NEAR(w.Duration(), 1073741824.0 / 176400, 1e-6);
    // RIFF size 0xFFFFFFFF plus its 8-byte header is past 32 bits. FileSize stops at INT32_MAX
    // while FileSize64 keeps the exact size. The data, about 0xFFFFFFFF / 176400 ≈ 24347 s, must
    // give a duration above 24000 s.
    ASSERT_TRUE(w.ReadFromFile(sparse("4g.wav", wavHeader(0xFFFFFFFFu, 2, 44100, 16), 0xFFFFFFFFull + 8)));
    EXPECT_EQ(w.FileSize, INT32_MAX);
    EXPECT_EQ(w.FileSize64, 0xFFFFFFFFll + 8);
    EXPECT_GT(w.Duration(), 24000);
}

// Chunk layouts as writers make them. `fmt` and `data` are 16-bit stereo at 44.1 kHz.
std::string chunk(const std::string& id, const std::string& body) {
    // The size field holds the unpadded body length, and a zero byte follows odd bodies. For
    // example, "abc" gives size 3 and 12 bytes in all.
    return id + le32(static_cast<uint32_t>(body.size())) + body +
           (body.size() % 2 ? std::string(1, '\0') : "");
}
// A size of 0 means the real length: the chunks plus the 4-byte WAVE id. Any other value overrides
// it for the bad-size cases.
std::string riff(const std::string& chunks, uint32_t size = 0) {
    return "RIFF" + le32(size ? size : static_cast<uint32_t>(chunks.size() + 4)) + "WAVE" + chunks;
}
// PCM format 1, 2 channels, 44100 Hz, byte rate 176400, block align 4, 16 bits.
const std::string kFmt = chunk("fmt ", le16(1) + le16(2) + le32(44100) + le32(176400) + le16(4) + le16(16));
// Each item becomes a NUL-terminated subchunk of one LIST/INFO chunk. For example, "3" plus its
// NUL is 2 bytes and needs no padding.
std::string info(std::initializer_list<std::pair<const char*, std::string>> items) {
    std::string body = "INFO";
    for (const auto& [id, text] : items)
        body += chunk(id, text + std::string(1, '\0'));
    return chunk("LIST", body);
}

// Durations are the data size over 176400. The odd data of 176401 bytes gives 176401/176400, and
// IPRT "12" becomes track 12. An id3 chunk's title and track replace INFO's, and INFO still
// supplies the other fields. Size fields that claim more than the file holds must be bounded by
// its end.
TEST(WAVfile, ChunksAndTags) {
    const std::string second = zeros(176400),
                      id3 = id3Tag(3, frame("TIT2", latin1("Id3 title")) + frame("TRCK", latin1("7/9")));
    const std::string fullInfo = info({{"INAM", "Title"},
                                       {"IART", "Artist"},
                                       {"IPRD", "Album"},
                                       {"ICRD", "2001-05-04"},
                                       {"ITRK", "3"},
                                       {"IGNR", "Jazz"},
                                       {"ICMT", "Odd"}});
    struct Case {
        const char* name;
        std::string file;
        double duration;
        const char *title, *artist, *album, *year, *genre, *comment;
        int32_t track;
    } cases[] = {
        {"INFO before data", riff(kFmt + fullInfo + chunk("data", second)), 1.0, "Title", "Artist", "Album",
         "2001-05-04", "Jazz", "Odd", 3},
        {"INFO after data", riff(kFmt + chunk("data", second) + fullInfo), 1.0, "Title", "Artist", "Album",
         "2001-05-04", "Jazz", "Odd", 3},
        {"odd chunks padded, fmt after them",
         riff(chunk("JUNK", "abc") + kFmt + chunk("data", second + "x") +
              info({{"IPRT", "12"}, {"INAM", "T"}})),
         176401.0 / 176400, "T", "", "", "", "", "", 12},
        {"id3 chunk wins over INFO, INFO fills the rest",
         riff(kFmt + fullInfo + chunk("data", second) + chunk("id3 ", id3)), 1.0, "Id3 title", "Artist",
         "Album", "2001-05-04", "Jazz", "Odd", 7},
        {"ID3 in upper case", riff(kFmt + chunk("ID3 ", id3) + chunk("data", second)), 1.0, "Id3 title", "",
         "", "", "", "", 7},
        {"INFO in a legacy code page",
         riff(kFmt + chunk("data", second) +
              info({{"INAM", "\xC6\xDF\xC0\xEF\xCF\xE3"}, {"IART", "\xD6\xDC\xBD\xDC\xC2\xD7"}})),
         1.0, "七里香", "周杰伦", "", "", "", "", 0},
        {"written to a pipe: RIFF and data sizes 0xFFFFFFFF",
         riff(kFmt + "data" + le32(0xFFFFFFFFu) + second, 0xFFFFFFFFu), 1.0, "", "", "", "", "", "", 0},
        {"RIFF size 0", riff(kFmt + chunk("data", second) + info({{"INAM", "Late"}}), 4), 1.0, "Late", "", "",
         "", "", "", 0},
        {"data cut short by the end of the file", riff(kFmt + "data" + le32(176400 * 10) + second), 1.0, "",
         "", "", "", "", "", 0},
        {"a LIST that is not INFO, and a chunk claiming more than the file",
         riff(kFmt + chunk("data", second) + chunk("LIST", "adtlINAM") + "JUNK" + le32(1000000)), 1.0, "", "",
         "", "", "", "", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TWAVfile w;
        meta::TMemorySource src(c.file);
        ASSERT_TRUE(w.ReadFromSource(src));
        EXPECT_TRUE(w.Valid);
        // Whatever the RIFF or chunk sizes claim, the reported size may not exceed the bytes
        // present.
        EXPECT_LE(w.FileSize64, static_cast<int64_t>(c.file.size()));
        EXPECT_DOUBLE_EQ(w.Duration(), c.duration);
        EXPECT_EQ(w.Title, c.title);
        EXPECT_EQ(w.Artist, c.artist);
        EXPECT_EQ(w.Album, c.album);
        EXPECT_EQ(w.Year, c.year);
        EXPECT_EQ(w.Genre, c.genre);
        EXPECT_EQ(w.Comment, c.comment);
        EXPECT_EQ(w.Track, c.track);
        // In these cases HasTags must be true exactly when a title or a nonzero track was found.
        EXPECT_EQ(w.HasTags, *c.title || c.track);
    }
}

TEST(WAVfile, ShortAndUnreadable) {
    TempDir dir;
    TWAVfile w;
    // 43 bytes is one short of the 44-byte header.
    dir.write("short.wav", wavHeader(176436, 2, 44100, 16).substr(0, 43));
    EXPECT_FALSE(w.ReadFromFile(dir / "short.wav"));
    EXPECT_FALSE(w.Valid);
    EXPECT_FALSE(w.ReadFromFile(dir / "missing.wav"));
    // A missing file and a directory both fail. A complete header with no audio after it succeeds.
    EXPECT_FALSE(w.ReadFromFile(dir.path()));
    dir.write("ok.wav", wavHeader(176436, 2, 44100, 16));
    EXPECT_TRUE(w.ReadFromFile(dir / "ok.wav"));
    EXPECT_TRUE(w.Valid);
}

} // namespace

// WAV files as ffmpeg writes them: an INFO list before the audio, an id3 chunk after
// it, and the sizes it leaves when writing to a pipe.
TEST(WAVfile, WrittenByFfmpeg) {
    TempDir dir;
    // lavfi's sine source makes 1.5 s of audio. The three commands write INFO metadata, an id3v2
    // chunk, and output written to stdout and redirected into a file.
    const std::string ff = "ffmpeg -nostdin -v error -y -f lavfi -i sine=duration=1.5 ";
    const std::string cmds[] = {
        ff + "-metadata title='Ærø' -metadata artist='周杰伦' -metadata date=2003 -metadata track=5 '" +
            (dir / "info.wav") + "'",
        ff + "-write_id3v2 1 -metadata title='Id3 title' '" + (dir / "id3.wav") + "'",
        ff + "-f wav - > '" + (dir / "pipe.wav") + "'",
    };
    for (const auto& cmd : cmds)
        if (std::system(cmd.c_str()) != 0) GTEST_SKIP() << "ffmpeg could not run: " << cmd;
    struct Case {
        const char *file, *title, *artist, *year;
        int32_t track;
    } cases[] = {{"info.wav", "Ærø", "周杰伦", "2003", 5},
                 {"id3.wav", "Id3 title", "", "", 0},
                 {"pipe.wav", "", "", "", 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        TWAVfile w;
        ASSERT_TRUE(w.ReadFromFile(dir / c.file));
        EXPECT_TRUE(w.Valid);
        // The reported size must equal the size on disk. The piped file must still come out at 1.5
        // s.
        EXPECT_EQ(w.FileSize64, static_cast<int64_t>(std::filesystem::file_size(dir / c.file)));
        EXPECT_NEAR(w.Duration(), 1.5, 0.001);
        EXPECT_EQ(w.Title, c.title);
        EXPECT_EQ(w.Artist, c.artist);
        EXPECT_EQ(w.Year, c.year);
        EXPECT_EQ(w.Track, c.track);
    }
}
