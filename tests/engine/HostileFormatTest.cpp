// Files that claim formats no one can play (a sample rate of 1 Hz or 637 MHz, more channels
// than any speaker set) are refused with a reason, and whatever is played, the memory the
// conversion takes stays bounded.
#include "EngineFixtures.h"

#include "engine/AudioEngine.h"
#include "tests/common/TempDir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

using namespace engine;

namespace {

// Peak resident memory of this process, in KiB, since the last ResetPeakRss.
long PeakRssKiB() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
    return -1;
}
bool ResetPeakRss() {
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";
    clear.flush();
    return static_cast<bool>(clear);
}

class HostileFormatTest : public ::testing::Test {
  protected:
    void SetUp() override {
        FEngine = CreateAudioEngine();
        ASSERT_TRUE(FEngine->Init(kDeviceNone, 44100, 0));
    }
    TempDir FDir;
    std::unique_ptr<IAudioEngine> FEngine;
};

} // namespace

TEST_F(HostileFormatTest, ImplausibleFormatsAreRefusedWithAReason) {
    struct Case {
        const char* Name;
        int Rate, Channels;
        const char* Reason;
    } cases[] = {
        {"637 MHz", 637000000, 2, "637000000 Hz"},
        {"1 Hz", 1, 2, "1 Hz"},
        {"999 Hz", 999, 1, "999 Hz"},
        {"769 kHz", 769000, 2, "769000 Hz"},
        {"9 channels", 44100, 9, "9 channels"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const std::string path = FDir / (std::string(c.Name) + ".wav");
        WriteWav(path, c.Rate, c.Channels, std::vector<float>(static_cast<size_t>(c.Channels) * 64, 0.1f));
        for (uint32_t flags : {kStreamSampleFX, kStreamDecode}) {
            EXPECT_EQ(FEngine->StreamCreateFile(TStreamKind::MP3WAV, path, 0, 0, flags), 0u);
            EXPECT_EQ(FEngine->ErrorGetCode(), errFormat);
            EXPECT_NE(FEngine->ErrorGetText().find(c.Reason), std::string::npos) << FEngine->ErrorGetText();
        }
    }
}

TEST_F(HostileFormatTest, ConversionMemoryStaysBounded) {
    // The edges of what is accepted, and what is refused; each file is about 1 KB or a few
    // seconds, and opening, decoding and seeking must not take more than a few MB.
    struct Case {
        const char* Name;
        int Rate, Channels;
        double Seconds;
        bool Plays;
    } cases[] = {
        {"637 MHz, 1 KB", 637000000, 2, 0, false},
        {"1 Hz, 1 KB", 1, 2, 0, false},
        {"1 kHz mono, 5 s", 1000, 1, 5, true},
        {"1 kHz, 8 channels, 2 s", 1000, 8, 2, true},
        {"768 kHz, 8 channels, 0.5 s", 768000, 8, 0.5, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const std::string path = FDir / "bounded.wav";
        const size_t samples = c.Seconds > 0 ? static_cast<size_t>(c.Seconds * c.Rate) * c.Channels : 500;
        std::vector<float> pcm(samples);
        for (size_t i = 0; i < samples; ++i)
            pcm[i] = (i / c.Channels) % 20 < 10 ? 0.3f : -0.3f;
        WriteWav(path, c.Rate, c.Channels, pcm);
        if (!ResetPeakRss()) GTEST_SKIP() << "cannot reset the peak memory figure";
        const long before = PeakRssKiB();
        const uint32_t h = FEngine->StreamCreateFile(TStreamKind::MP3WAV, path, 0, 0, kStreamDecode);
        EXPECT_EQ(h != 0, c.Plays) << FEngine->ErrorGetText();
        size_t frames = 0;
        if (h) {
            std::vector<float> buf(size_t{4096} * 2);
            for (int pass = 0; pass < 2; ++pass) {
                for (uint32_t got;
                     (got = FEngine->ChannelGetData(h, buf.data(), 4096 * 8)) != kDataFailed && got;)
                    frames += got / 8;
                FEngine->ChannelSetPosition(h, FEngine->ChannelGetLength(h) / 2 / 8 * 8);
            }
            FEngine->StreamFree(h);
            EXPECT_NEAR(static_cast<double>(frames), 1.5 * c.Seconds * 44100,
                        0.02 * c.Seconds * 44100 + 2048);
        }
        EXPECT_LT(PeakRssKiB() - before, 32 * 1024) << "KiB over the peak before";
    }
}
