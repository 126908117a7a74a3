// Real decoding of generated files through the engine's decode-only streams: lengths,
// the whole stream, accurate seeking, and the errors of the stream openers.
#include "EngineFixtures.h"

#include "engine/AudioEngine.h"
#include "engine/PlayTime.h"
#include "tests/common/TempDir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace engine;

namespace {

constexpr double kRate = 44100.0;

struct TFormatCase {
    const char* File;
    TStreamKind Kind;
    double OnsetTolerance; // seconds: how far a lossy codec smears the tone's start
    int FrameSamples;      // the codec's frame, the unit of "within one frame"
    double LengthExcess;   // seconds the reported length is known to exceed the decoded samples
};

// Where the length and the decoded samples disagree, the excess is a known fault kept here so
// that any change to it shows.
const TFormatCase kFormats[] = {
    {"onset.wav", TStreamKind::MP3WAV, 0.001, 1, 0},
    // The length still counts the encoder's end padding (1055 samples) that the decoder drops.
    {"onset_cbr.mp3", TStreamKind::MP3WAV, 0.005, 1152, 1055 / 44100.0},
    {"onset_vbr.mp3", TStreamKind::MP3WAV, 0.005, 1152, 1055 / 44100.0},
    // FFmpeg's WMA decoder starts one frame late: the whole song comes out 46 ms early, and
    // 45 ms short of the header's play time.
    {"onset.wma", TStreamKind::WMA, 0.050, 2048, 1992 / 44100.0},
    {"onset.ape", TStreamKind::APE, 0.001, 1, 0},
    {"onset.flac", TStreamKind::FLAC, 0.001, 1, 0},
    {"onset.ogg", TStreamKind::Ogg, 0.005, 1024, 0},
    // The Ogg demuxer's duration counts the pre-skip; the length must not.
    {"onset.opus", TStreamKind::Ogg, 0.005, 960, 0},
    {"onset_lowdelay.opus", TStreamKind::Ogg, 0.005, 960, 0},
    {"onset_late.opus", TStreamKind::Ogg, 0.005, 960, 0},
    // The decoder keeps the encoder's end padding (752 samples) that the edit list leaves out.
    {"onset.m4a", TStreamKind::MP4, 0.005, 1024, -752 / 44100.0},
    {"onset_alac.m4a", TStreamKind::MP4, 0.001, 1, 0},
};

class DecodeTest : public ::testing::Test {
  protected:
    void SetUp() override {
        FEngine = CreateAudioEngine();
        ASSERT_TRUE(FEngine->Init(kDeviceNone, 44100, 0));
    }
    uint32_t OpenDecode(const TFormatCase& c) {
        return FEngine->StreamCreateFile(c.Kind, Fixture(c.File), 0, 0, kStreamSampleFX | kStreamDecode);
    }
    // Decodes to the end (or `maxFrames`); interleaved stereo.
    std::vector<float> DecodeAll(uint32_t h, size_t maxFrames = SIZE_MAX) {
        std::vector<float> all, buf(size_t{4096} * 2);
        while (all.size() / 2 < maxFrames) {
            uint32_t got =
                FEngine->ChannelGetData(h, buf.data(), static_cast<uint32_t>(buf.size() * sizeof(float)));
            if (got == kDataFailed || got == 0) break;
            all.insert(all.end(), buf.begin(),
                       buf.begin() + static_cast<std::ptrdiff_t>(got / sizeof(float)));
        }
        return all;
    }
    std::unique_ptr<IAudioEngine> FEngine;
};

// Time of the first 1 ms window whose RMS exceeds 0.1 (the tone's RMS is 0.35), or -1.
double Onset(const std::vector<float>& s) {
    const size_t win = 44;
    for (size_t f = 0; f + win <= s.size() / 2; ++f) {
        double sum = 0;
        for (size_t i = f; i < f + win; ++i)
            sum += s[2 * i] * s[2 * i];
        if (std::sqrt(sum / win) > 0.1) return static_cast<double>(f) / kRate;
    }
    return -1;
}

} // namespace

TEST_F(DecodeTest, LengthMatchesProbeAndDecodedSamples) {
    for (const auto& c : kFormats) {
        SCOPED_TRACE(c.File);
        uint32_t h = OpenDecode(c);
        ASSERT_NE(h, 0u) << FEngine->ErrorGetCode();
        int64_t bytes = FEngine->ChannelGetLength(h);
        ASSERT_GT(bytes, 0);
        EXPECT_EQ(bytes % 8, 0);
        double seconds = FEngine->ChannelBytes2Seconds(h, bytes);
        EXPECT_NEAR(seconds, ProbeDuration(Fixture(c.File)), c.FrameSamples / kRate + 1e-4);
        std::vector<float> all = DecodeAll(h);
        // Resampling may round the count by a few samples; a codec's delay is hundreds.
        EXPECT_NEAR(seconds - all.size() / 2.0 / kRate, c.LengthExcess, 0.0005);
        EXPECT_EQ(FEngine->ChannelGetPosition(h), static_cast<int64_t>(all.size() * sizeof(float)));
        EXPECT_EQ(FEngine->ChannelIsActive(h), kActiveStopped);
        EXPECT_NEAR(Onset(all), 2.0, c.OnsetTolerance);
        EXPECT_TRUE(FEngine->StreamFree(h));
    }
}

TEST_F(DecodeTest, SeekIsAccurateToTheSample) {
    for (const auto& c : kFormats) {
        // 0 and 0.5 land in the first page of an Ogg stream, where the demuxer restarts the codec's
        // start-up delay; 1.9 and 1.99 land just before the tone.
        for (double target : {0.0, 0.5, 1.9, 1.99, 3.0}) {
            SCOPED_TRACE(std::string(c.File) + " to " + std::to_string(target));
            uint32_t h = OpenDecode(c);
            ASSERT_NE(h, 0u);
            double plainOnset = Onset(DecodeAll(h));
            ASSERT_GT(plainOnset, 1.9);
            int64_t pos = FEngine->ChannelSeconds2Bytes(h, static_cast<float>(target));
            ASSERT_TRUE(FEngine->ChannelSetPosition(h, pos));
            EXPECT_EQ(FEngine->ChannelGetPosition(h), pos);
            std::vector<float> rest = DecodeAll(h);
            if (target < plainOnset) {
                // Where the tone starts after the jump tells where the jump landed.
                EXPECT_NEAR(target + Onset(rest), plainOnset, 0.001);
            } else {
                ASSERT_GE(rest.size(), 200u);
                EXPECT_NEAR(Onset(rest), 0.0, 0.001);
                // The remaining length is what was left after the target.
                double total = FEngine->ChannelBytes2Seconds(h, FEngine->ChannelGetLength(h));
                EXPECT_NEAR(target + rest.size() / 2.0 / kRate, total, c.FrameSamples / kRate + 1e-3);
            }
            FEngine->StreamFree(h);
        }
    }
}

TEST_F(DecodeTest, MonoAtOtherRateComesOutStereoAt44100) {
    uint32_t h = FEngine->StreamCreateFile(TStreamKind::MP3WAV, Fixture("mono.wav"), 0, 0, kStreamDecode);
    ASSERT_NE(h, 0u);
    std::vector<float> all = DecodeAll(h);
    EXPECT_NEAR(all.size() / 2.0 / kRate, 1.0, 0.002);
    for (size_t i = 0; i < all.size(); i += 2)
        ASSERT_FLOAT_EQ(all[i], all[i + 1]);
    // A 440 Hz tone keeps its pitch: count rising zero crossings over the middle 0.5 s.
    int crossings = 0;
    for (size_t f = 11025; f < 33075; ++f)
        if (all[2 * f - 2] < 0 && all[2 * f] >= 0) ++crossings;
    EXPECT_NEAR(crossings, 220, 2);
}

TEST_F(DecodeTest, OpenersRefuseWhatIsNotTheirs) {
    TempDir dir;
    dir.write("text.mp3", std::string(5000, 'x'));
    struct Case {
        const char* Name;
        std::string Path;
        TStreamKind Kind;
        int Error;
    } cases[] = {
        {"missing file", dir / "none.mp3", TStreamKind::MP3WAV, errFileOpen},
        {"text named .mp3", dir / "text.mp3", TStreamKind::MP3WAV, errFormat},
        {"WMA through the MP3/WAV opener", Fixture("onset.wma"), TStreamKind::MP3WAV, errFormat},
        {"MP3 through the WMA opener", Fixture("onset_cbr.mp3"), TStreamKind::WMA, errFormat},
        {"WAV through the APE opener", Fixture("onset.wav"), TStreamKind::APE, errFormat},
        {"FLAC through the MP4 opener", Fixture("onset.flac"), TStreamKind::MP4, errFormat},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(FEngine->StreamCreateFile(c.Kind, c.Path, 0, 0, kStreamSampleFX), 0u);
        EXPECT_EQ(FEngine->ErrorGetCode(), c.Error);
    }
}

TEST_F(DecodeTest, BadHandlesAndRangesAreErrors) {
    uint32_t h = FEngine->StreamCreateFile(TStreamKind::MP3WAV, Fixture("onset.wav"), 0, 0, kStreamDecode);
    ASSERT_NE(h, 0u);
    EXPECT_FALSE(FEngine->ChannelSetPosition(h, FEngine->ChannelGetLength(h) + 8));
    EXPECT_EQ(FEngine->ErrorGetCode(), errPosition);
    EXPECT_TRUE(FEngine->ChannelSetPosition(h, FEngine->ChannelGetLength(h)));
    EXPECT_FALSE(FEngine->ChannelPlay(h, true)); // a decode-only stream is never output
    EXPECT_EQ(FEngine->ErrorGetCode(), errNotAvail);
    EXPECT_TRUE(FEngine->StreamFree(h));
    EXPECT_FALSE(FEngine->StreamFree(h));
    EXPECT_EQ(FEngine->ErrorGetCode(), errHandle);
    EXPECT_EQ(FEngine->ChannelGetLength(h), -1);
    EXPECT_EQ(FEngine->ChannelIsActive(h), kActiveStopped);
    EXPECT_EQ(FEngine->ChannelSetFX(h, kFXParamEQ, 0), 0u);
    EXPECT_FALSE(FEngine->Init(kDeviceNone, 44100, 0));
    EXPECT_EQ(FEngine->ErrorGetCode(), errAlready);
}

TEST(EngineInit, StreamsNeedInit) {
    auto e = CreateAudioEngine();
    EXPECT_EQ(e->StreamCreateFile(TStreamKind::MP3WAV, Fixture("onset.wav"), 0, 0, 0), 0u);
    EXPECT_EQ(e->ErrorGetCode(), errInit);
    EXPECT_EQ(e->GetVersion() >> 16, kInterfaceVersion);
    ASSERT_TRUE(e->Init(kDeviceNone, 44100, 0));
    TEngineInfo info;
    ASSERT_TRUE(e->GetInfo(info));
    EXPECT_GE(info.EffectsVersion, 8u);
    EXPECT_EQ(info.Freq, 44100u);
    EXPECT_TRUE(e->Free());
    EXPECT_FALSE(e->Free());
    EXPECT_EQ(e->ErrorGetCode(), errInit);
}

TEST(PlayTime, MeasuresWithoutDecoding) {
    EXPECT_NEAR(GetPlayTimeMs(Fixture("onset.wma")), 4039, 50);
    EXPECT_EQ(GetPlayTimeMs(Fixture("none.wma")), 0);
}
