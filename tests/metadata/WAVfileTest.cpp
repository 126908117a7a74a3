#include "metadata/WAVfile.h"
#include "metadata/ByteSource.h"
#include "tests/common/TempDir.h"
#include "tests/metadata/Bytes.h"

#include <gtest/gtest.h>

using namespace bytes;

namespace {

std::string wavHeader(uint32_t riffSize, uint16_t channels, uint32_t rate, uint16_t bits,
                      const char* riff = "RIFF", const char* wave = "WAVE", const char* fmt = "fmt ") {
    return std::string(riff, 4) + le32(riffSize) + std::string(wave, 4) + std::string(fmt, 4) + le32(16) +
           le16(1) + le16(channels) + le32(rate) + le32(rate * channels * bits / 8) +
           le16(channels * bits / 8) + le16(bits) + "data" + le32(riffSize - 36);
}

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
        meta::TMemorySource src(c.header);
        EXPECT_TRUE(w.ReadFromSource(src));
        EXPECT_EQ(w.Valid, c.valid);
        EXPECT_DOUBLE_EQ(w.Duration(), c.duration);
        EXPECT_EQ(w.ChannelMode(), c.mode);
    }
}

TEST(WAVfile, FieldsAndLargeFiles) {
    TWAVfile w;
    std::string h = wavHeader(176436, 2, 44100, 16);
    ASSERT_TRUE(w.ParseHeader(reinterpret_cast<const unsigned char*>(h.data()), 44));
    EXPECT_EQ(w.FileSize, 176444);
    EXPECT_EQ(w.Channels, 2);
    EXPECT_EQ(w.SampleRate, 44100u);
    EXPECT_EQ(w.BitsPerSample, 16);
    // 1 GiB of 16-bit stereo: the bit count does not fit 32 bits, the duration stays right.
    h = wavHeader(1073741824u + 36, 2, 44100, 16);
    ASSERT_TRUE(w.ParseHeader(reinterpret_cast<const unsigned char*>(h.data()), 44));
    EXPECT_NEAR(w.Duration(), 1073741824.0 / 176400, 1e-6);
    // The largest RIFF size: the 32-bit size saturates instead of going negative.
    h = wavHeader(0xFFFFFFFFu, 2, 44100, 16);
    ASSERT_TRUE(w.ParseHeader(reinterpret_cast<const unsigned char*>(h.data()), 44));
    EXPECT_EQ(w.FileSize, INT32_MAX);
    EXPECT_GT(w.Duration(), 24000);
}

TEST(WAVfile, ShortAndUnreadable) {
    TempDir dir;
    TWAVfile w;
    dir.write("short.wav", wavHeader(176436, 2, 44100, 16).substr(0, 43));
    EXPECT_FALSE(w.ReadFromFile(dir / "short.wav"));
    EXPECT_FALSE(w.Valid);
    EXPECT_FALSE(w.ReadFromFile(dir / "missing.wav"));
    EXPECT_FALSE(w.ReadFromFile(dir.path()));
    dir.write("ok.wav", wavHeader(176436, 2, 44100, 16));
    EXPECT_TRUE(w.ReadFromFile(dir / "ok.wav"));
    EXPECT_TRUE(w.Valid);
}

} // namespace
