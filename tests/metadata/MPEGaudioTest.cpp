#include "metadata/MPEGaudio.h"
#include "metadata/ByteSource.h"
#include "tests/common/TempDir.h"
#include "tests/metadata/Bytes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

using namespace bytes;

namespace {

// A 4-byte header from a literal (which may hold zero bytes).
std::string H(const char* s) {
    return {s, 4};
}

TMPEGaudio parse(const std::string& file) {
    TMPEGaudio m;
    meta::TMemorySource src(file);
    EXPECT_TRUE(m.ReadFromSource(src));
    return m;
}

FrameInfo decoded(const std::string& h) {
    std::string w = h + zeros(3458);
    VBRData vbr;
    // Place a second header right after so the first is accepted.
    FrameInfo probe{};
    const auto* b = reinterpret_cast<const unsigned char*>(h.data());
    probe.VersionID = (b[1] >> 3) & 3;
    probe.LayerID = (b[1] >> 1) & 3;
    probe.BitRateID = b[2] >> 4;
    probe.SampleRateID = (b[2] >> 2) & 3;
    probe.PaddingBit = b[2] & 2;
    const int len = TMPEGaudio::FrameLength(probe);
    std::memcpy(w.data() + len, h.data(), 4);
    return TMPEGaudio::FindFrame(reinterpret_cast<const unsigned char*>(w.data()), 3458, vbr);
}

TEST(MPEGaudio, FrameLengths) {
    struct Case {
        const char* name;
        std::string header;
        int length;
    } cases[] = {
        {"MPEG-1 L3 128k 44.1k", H("\xFF\xFB\x90\x00"), 417},
        {"MPEG-1 L3 128k 44.1k padded", H("\xFF\xFB\x92\x00"), 418},
        {"MPEG-1 L3 320k 32k", H("\xFF\xFB\xE8\x00"), 1440},
        {"MPEG-1 L2 384k 48k", H("\xFF\xFD\xE4\x00"), 1152},
        {"MPEG-1 L1 448k 44.1k padded", H("\xFF\xFF\xE2\x00"), 48 * 448000 / 44100 + 4},
        {"MPEG-2 L3 64k 22.05k", H("\xFF\xF3\x80\xC0"), 72 * 64000 / 22050},
        {"MPEG-2 L1 32k 16k", H("\xFF\xF7\x18\x00"), 24 * 32000 / 16000},
        {"MPEG-2.5 L3 8k 8k", H("\xFF\xE3\x18\xC0"), 72},
        {"MPEG-2 L2 160k 24k padded", H("\xFF\xF5\xE6\x00"), 144 * 160000 / 24000 + 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FrameInfo f = decoded(c.header);
        ASSERT_TRUE(f.Found);
        EXPECT_EQ(f.Size, c.length);
        EXPECT_EQ(TMPEGaudio::FrameLength(f), c.length);
    }
}

TEST(MPEGaudio, HeaderTest) {
    struct Case {
        const char* name;
        std::string h;
        bool ok;
    } cases[] = {
        {"valid", H("\xFF\xFB\x90\x00"), true},
        {"no sync", H("\xFF\x7B\x90\x00"), false},
        {"reserved version", H("\xFF\xEB\x90\x00"), false},
        {"reserved layer", H("\xFF\xF9\x90\x00"), false},
        {"free format", H("\xFF\xFB\x00\x00"), false},
        {"bad bit rate", H("\xFF\xFB\xF0\x00"), false},
        {"reserved sample rate", H("\xFF\xFB\x9C\x00"), false},
        {"reserved emphasis", H("\xFF\xFB\x90\x02"), false},
        {"emphasis 3 is fine", H("\xFF\xFB\x90\x03"), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(TMPEGaudio::IsFrameHeader(reinterpret_cast<const unsigned char*>(c.h.data())), c.ok);
    }
}

TEST(MPEGaudio, FirstFrameRightAfterTheTag) {
    std::string tag = id3Tag(3, frame("TIT2", latin1("T")));
    TMPEGaudio m = parse(tag + mpegFrames(10));
    ASSERT_TRUE(m.Frame.Found);
    EXPECT_EQ(m.Frame.Position, 0);
    EXPECT_EQ(m.Frame.Size, 417);
    EXPECT_EQ(m.BitRate(), 128);
    EXPECT_EQ(m.SampleRate(), 44100);
    EXPECT_EQ(m.ChannelMode(), "Stereo");
    EXPECT_EQ(m.FileLength, int32_t(tag.size() + 4170));
    EXPECT_DOUBLE_EQ(m.Duration(), 4170.0 / 128 / 1000 * 8);
    EXPECT_EQ(m.ID3v2.Title, "T");
}

TEST(MPEGaudio, GarbageBeforeTheFrame) {
    struct Case {
        size_t garbage;
        bool found;
        int position;
    } cases[] = {{0, true, 0}, {1, true, 1}, {1729, true, 1729}, {1730, false, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.garbage);
        // Two frames only: the half-way window lands in zeros.
        TMPEGaudio m = parse(std::string(c.garbage, 'U') + mpegFrames(2) + zeros(4000));
        EXPECT_EQ(m.Frame.Found, c.found);
        if (c.found) {
            EXPECT_EQ(m.Frame.Position, c.position);
        }
    }
}

TEST(MPEGaudio, SecondWindowAtHalfTheAudio) {
    // Frames only from the middle on: the search at (length - tag) / 2 finds them and
    // keeps the position inside that window.
    std::string file = std::string(5000, 'U');
    file += std::string(100, 'V') + mpegFrames(12);
    const size_t half = file.size() / 2;
    ASSERT_LT(half, 5100u); // the frames start after the half-way point
    TMPEGaudio m = parse(file);
    ASSERT_TRUE(m.Frame.Found);
    EXPECT_EQ(m.Frame.Position, int32_t(5100 - half));
    EXPECT_DOUBLE_EQ(m.Duration(), (double(file.size()) - m.Frame.Position) / 128 / 1000 * 8);
    // A file shorter than one window gets no second attempt.
    TMPEGaudio shortFile = parse(std::string(2000, 'U') + mpegFrames(3));
    EXPECT_FALSE(shortFile.Frame.Found);
}

TEST(MPEGaudio, SuccessorMustBeAHeader) {
    std::string lone = mpeg1Header() + zeros(413) + "xxxx" + zeros(3000);
    EXPECT_FALSE(parse(lone).Frame.Found);
    // The successor may differ in rate and layer.
    std::string mixed = mpeg1Header() + zeros(413) + H("\xFF\xFD\xE4\x00") + zeros(3000);
    EXPECT_TRUE(parse(mixed).Frame.Found);
    // Free format never.
    std::string free = H("\xFF\xFB\x00\x00") + zeros(413) + mpegFrames(2) + zeros(3000);
    TMPEGaudio m = parse(free);
    EXPECT_EQ(m.Frame.Position, 417);
}

TEST(MPEGaudio, SuccessorPastTheWindowIsRejected) {
    // MPEG-2.5 Layer II 160 kbit/s 8 kHz: 2880-byte frames, longer than half a window.
    const std::string h = H("\xFF\xE5\xE8\x00");
    std::string atStart = h + zeros(2876) + h + zeros(1000);
    VBRData vbr;
    FrameInfo f = TMPEGaudio::FindFrame(reinterpret_cast<const unsigned char*>(atStart.data()), 3458, vbr);
    ASSERT_TRUE(f.Found);
    EXPECT_EQ(f.Size, 2880);
    // At position 1000 its successor would lie at 3880, past the window: not taken,
    // and nothing outside the window is read (the buffer is exactly the window).
    std::string late = zeros(1000) + h + zeros(3458 - 1004);
    std::vector<unsigned char> exact(late.begin(), late.end());
    EXPECT_FALSE(TMPEGaudio::FindFrame(exact.data(), 3458, vbr).Found);
}

std::string withVBR(int mode, const std::string& id, int offset, uint32_t a, uint32_t b) {
    std::string f = mpegFrames(3, mode);
    std::string block = id;
    if (id == "Xing")
        block += be32(0) + be32(a) + be32(b); // flags not looked at
    else
        block += zeros(6) + be32(b) + be32(a); // VBRI: bytes at +10, frames at +14
    f.replace(offset, block.size(), block);
    return f;
}

TEST(MPEGaudio, VBRHeaders) {
    struct Case {
        const char* name;
        int mode;
        const char* id;
        int offset;
        bool found;
    } cases[] = {
        {"Xing stereo at 36", 0, "Xing", 36, true},
        {"Xing mono at 21", 3, "Xing", 21, true},
        {"Xing mono not at 36", 3, "Xing", 36, false},
        {"VBRI stereo at 36", 1, "VBRI", 36, true},
        {"VBRI mono at 21 (the Xing offset)", 3, "VBRI", 21, true},
        {"VBRI at its usual 36 in a mono file is not found", 3, "VBRI", 36, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TMPEGaudio m = parse(withVBR(c.mode, c.id, c.offset, 1000, 400000));
        ASSERT_TRUE(m.Frame.Found);
        EXPECT_EQ(m.VBR.Found, c.found);
        if (!c.found) continue;
        EXPECT_EQ(std::string(m.VBR.ID, 4), c.id);
        EXPECT_EQ(m.VBR.Frames, 1000);
        EXPECT_EQ(m.VBR.Bytes, 400000);
        // 400 bytes a frame at 44.1k: (400 - 0) * 44100 / 144 / 1000 = 122.5, halves to even.
        EXPECT_EQ(m.BitRate(), 122);
        EXPECT_DOUBLE_EQ(m.Duration(), 144.0 * 1000 * 8 / 44100);
    }
    // A Xing header with zero frames falls back to the table and the file length.
    TMPEGaudio zero = parse(withVBR(0, "Xing", 36, 0, 5));
    EXPECT_TRUE(zero.VBR.Found);
    EXPECT_EQ(zero.BitRate(), 128);
    // Garbage counts must not break the arithmetic.
    TMPEGaudio neg = parse(withVBR(0, "Xing", 36, 1, 0x80000000u));
    EXPECT_EQ(neg.VBR.Bytes, INT32_MIN);
    (void)neg.BitRate();
    EXPECT_GT(neg.Duration(), 0);
}

TEST(MPEGaudio, MPEG2OffsetsAndBitRateRounding) {
    // MPEG-2 L3 stereo 22.05k 64k: Xing at 21; bit rate (Bytes/Frames - padding) * 22050 / 72 / 1000.
    std::string h = H("\xFF\xF3\x80\x00");
    const int len = 72 * 64000 / 22050;
    std::string f;
    for (int i = 0; i < 3; ++i)
        f += h + zeros(len - 4);
    f.replace(21, 16, std::string("Xing") + be32(0) + be32(100) + be32(20000));
    TMPEGaudio m = parse(f);
    ASSERT_TRUE(m.VBR.Found);
    EXPECT_EQ(m.BitRate(), 61); // 200 * 22050 / 72 / 1000 = 61.25
    EXPECT_DOUBLE_EQ(m.Duration(), 72.0 * 100 * 8 / 22050);
}

// One whole frame (zeros after the header) of the given header.
std::string frameOf(const std::string& h) {
    const auto* b = reinterpret_cast<const unsigned char*>(h.data());
    FrameInfo f{};
    f.VersionID = (b[1] >> 3) & 3;
    f.LayerID = (b[1] >> 1) & 3;
    f.BitRateID = b[2] >> 4;
    f.SampleRateID = (b[2] >> 2) & 3;
    f.PaddingBit = b[2] & 2;
    return h + zeros(TMPEGaudio::FrameLength(f) - 4);
}

// CBR files as LAME and FFmpeg write them: an "Info" frame (at a higher bit rate when
// the audio's frames are too small to hold it) counting the frames after it. The
// header lies after the side information of the Info frame's own version and mode.
TEST(MPEGaudio, InfoFramesCountLikeXing) {
    struct Case {
        const char* name;
        std::string infoHeader, audioHeader;
        int offset, samples, rate, bitRate;
    } cases[] = {
        {"MPEG-1 stereo", H("\xFF\xFB\x90\x00"), H("\xFF\xFB\x90\x00"), 36, 1152, 44100, 128},
        {"MPEG-1 mono", H("\xFF\xFB\x50\xC0"), H("\xFF\xFB\x50\xC0"), 21, 1152, 44100, 64},
        {"MPEG-2 joint stereo, Info frame at 48k, audio at 16k", H("\xFF\xF3\x64\x40"), H("\xFF\xF3\x24\x40"),
         21, 576, 24000, 16},
        {"MPEG-2 mono", H("\xFF\xF3\x44\xC0"), H("\xFF\xF3\x14\xC0"), 13, 576, 24000, 8},
        {"MPEG-2.5 mono 8 kHz, Info frame at 32k, audio at 8k", H("\xFF\xE3\x48\xC0"), H("\xFF\xE3\x18\xC0"),
         13, 576, 8000, 8},
        {"MPEG-2.5 stereo 11.025 kHz", H("\xFF\xE3\x40\x00"), H("\xFF\xE3\x20\x00"), 21, 576, 11025, 16},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string info = frameOf(c.infoHeader);
        info.replace(c.offset, 16, std::string("Info") + be32(15) + be32(100) + be32(12345));
        std::string audio;
        for (int i = 0; i < 100; ++i)
            audio += frameOf(c.audioHeader);
        TMPEGaudio m = parse(info + audio + id3v1("T", "", "", "", "", 0));
        ASSERT_TRUE(m.VBR.Found);
        EXPECT_EQ(std::string(m.VBR.ID, 4), "Info");
        EXPECT_EQ(m.VBR.Frames, 100);
        EXPECT_DOUBLE_EQ(m.Duration(), 100.0 * c.samples / c.rate);
        EXPECT_EQ(m.BitRate(), c.bitRate);
        EXPECT_EQ(m.SampleRate(), c.rate);
    }
}

// VBR without any header: the first frames' bit rates differ, so the frames are
// counted to the end of the audio; a CBR stream keeps the estimate from its size.
TEST(MPEGaudio, HeaderlessVBRIsCounted) {
    const std::string rates[] = {H("\xFF\xFB\x90\x00"), H("\xFF\xFB\xB0\x00"), H("\xFF\xFB\x50\x00")};
    std::string vbr;
    int64_t bytes = 0;
    for (int i = 0; i < 300; ++i) {
        vbr += frameOf(rates[i % 3]);
        bytes = static_cast<int64_t>(vbr.size());
    }
    struct Case {
        const char* name;
        std::string file;
        int64_t frames;
    } cases[] = {
        {"plain", vbr, 300},
        {"ID3v1 after it", vbr + id3v1("T", "", "", "", "", 0), 300},
        {"ID3v2 before it, the last frame cut short",
         id3Tag(3, frame("TIT2", latin1("T"))) + vbr.substr(0, vbr.size() - 10), 299},
        {"garbage after it", vbr + std::string(500, 'x'), 300},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TMPEGaudio m = parse(c.file);
        EXPECT_FALSE(m.VBR.Found);
        EXPECT_EQ(m.CountedFrames, c.frames);
        EXPECT_DOUBLE_EQ(m.Duration(), c.frames * 1152.0 / 44100);
    }
    TMPEGaudio m = parse(vbr);
    EXPECT_EQ(m.CountedBytes, bytes);
    EXPECT_EQ(m.BitRate(), std::lround(bytes * 8 / (300 * 1152.0 / 44100) / 1000));
    // CBR: nothing counted.
    TMPEGaudio cbr = parse(mpegFrames(300));
    EXPECT_EQ(cbr.CountedFrames, 0);
    EXPECT_DOUBLE_EQ(cbr.Duration(), 300.0 * 417 / 128 / 1000 * 8);
}

TEST(MPEGaudio, TagsAndDurationWithID3v1) {
    std::string tag = id3Tag(3, frame("TIT2", latin1("T")));
    std::string file = tag + mpegFrames(20) + id3v1("V1", "", "", "", "", 2);
    TMPEGaudio m = parse(file);
    ASSERT_TRUE(m.Frame.Found);
    EXPECT_TRUE(m.ID3v1.Exists);
    EXPECT_DOUBLE_EQ(m.Duration(), (double(file.size()) - tag.size() - 128) / 128 / 1000 * 8);
}

// An APEv2 tag after the audio (gain tools and taggers write one, often with a cover
// in it) is no audio: a CBR length from the file size leaves it out.
TEST(MPEGaudio, ApeTagIsNotAudio) {
    auto ape = [](uint32_t items, bool withHeader, uint32_t claimed = 0) {
        auto block = [&](uint32_t flags) {
            return "APETAGEX" + le32(2000) + le32(claimed ? claimed : items + 32) + le32(1) + le32(flags) +
                   zeros(8);
        };
        return (withHeader ? block(0xA0000000) : "") + std::string(items, 'i') +
               block(withHeader ? 0x80000000 : 0);
    };
    const std::string audio = mpegFrames(300);
    const double seconds = 300.0 * 417 / 128 / 1000 * 8;
    const std::string v1 = id3v1("T", "", "", "", "", 0);
    const std::string huge = ape(100, true, 1u << 30);
    struct Case {
        const char* name;
        std::string file;
        int32_t apeSize;
        double duration;
        bool mark; // whether the tag reader opens the file again for the APEv2 tag's texts
    } cases[] = {
        {"with header and a cover's worth of items", audio + ape(20000, true), 20064, seconds, true},
        {"without header", audio + ape(500, false), 532, seconds, true},
        {"before an ID3v1 tag", audio + ape(500, true) + v1, 564, seconds, true},
        {"after an ID3v2 tag", id3Tag(3, frame("TIT2", latin1("T"))) + audio + ape(500, true), 564, seconds,
         true},
        {"claiming more than the file: taken for audio", audio + huge, 0,
         double(audio.size() + huge.size()) / 128 / 1000 * 8, true},
        {"none, an ID3v1 tag only", audio + v1, 0, double(audio.size()) / 128 / 1000 * 8, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TMPEGaudio m = parse(c.file);
        ASSERT_TRUE(m.Frame.Found);
        EXPECT_EQ(m.ApeTagSize, c.apeSize);
        EXPECT_DOUBLE_EQ(m.Duration(), c.duration);
        EXPECT_EQ(m.ApeFooterMark, c.mark);
    }
}

TEST(MPEGaudio, NoFrameReportsNothing) {
    for (const std::string& file :
         {std::string(id3Tag(3, frame("TIT2", latin1("T"))) + zeros(5000) + id3v1("V1", "", "", "", "", 2)),
          std::string(300, 'x')}) {
        TMPEGaudio m = parse(file);
        EXPECT_FALSE(m.Frame.Found);
        EXPECT_FALSE(m.ID3v2.Exists);
        EXPECT_FALSE(m.ID3v1.Exists);
        EXPECT_EQ(m.BitRate(), 0);
        EXPECT_EQ(m.SampleRate(), 0);
        EXPECT_EQ(m.ChannelMode(), "Unknown");
        EXPECT_EQ(m.Duration(), 0);
        EXPECT_EQ(m.FileLength, 0);
    }
}

TEST(MPEGaudio, UnreadableFiles) {
    TempDir dir;
    TMPEGaudio m;
    EXPECT_FALSE(m.ReadFromFile(dir / "missing.mp3"));
    EXPECT_FALSE(m.ReadFromFile(dir.path()));
    dir.write("empty.mp3", "");
    EXPECT_FALSE(m.ReadFromFile(dir / "empty.mp3"));
    dir.write("small.mp3", mpegFrames(1).substr(0, 100)); // shorter than an ID3v1 block
    EXPECT_FALSE(m.ReadFromFile(dir / "small.mp3"));
    dir.write("ok.mp3", mpegFrames(5));
    EXPECT_TRUE(m.ReadFromFile(dir / "ok.mp3"));
    EXPECT_TRUE(m.Frame.Found);
}

} // namespace
