// Streams that play, through Render (no device): what the output hears after a seek, and an
// equaliser change heard soon after it is made, with no sample skipped or repeated.
#include "EngineFixtures.h"

#include "engine/AudioEngine.h"
#include "tests/common/TempDir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

using namespace engine;

namespace {

constexpr double kRate = 44100.0;

class PlayingTest : public ::testing::Test {
  protected:
    void SetUp() override {
        FEngine = CreateAudioEngine();
        ASSERT_TRUE(FEngine->Init(kDeviceNone, 44100, 0));
    }
    // Renders `frames` (in buffers of 1024, as a device asks) and appends them to `into`.
    void RenderInto(std::vector<float>& into, size_t frames) {
        std::vector<float> buf(size_t{1024} * 2);
        for (size_t done = 0; done < frames; done += 1024) {
            ASSERT_TRUE(FEngine->Render(buf.data(), 1024));
            into.insert(into.end(), buf.begin(), buf.end());
        }
    }
    std::unique_ptr<IAudioEngine> FEngine;
};

// First frame where a 1 ms window's RMS passes 0.1 (the onset tone's RMS is 0.35), or -1.
long OnsetFrame(const std::vector<float>& s, size_t from = 0) {
    const size_t win = 44;
    for (size_t f = from; f + win <= s.size() / 2; ++f) {
        double sum = 0;
        for (size_t i = f; i < f + win; ++i)
            sum += s[2 * i] * s[2 * i];
        if (std::sqrt(sum / win) > 0.1) return static_cast<long>(f);
    }
    return -1;
}

} // namespace

TEST_F(PlayingTest, SeekWhilePlayingIsHeardFromTheTarget) {
    const struct {
        const char* File;
        TStreamKind Kind;
    } files[] = {{"onset.wav", TStreamKind::MP3WAV},
                 {"onset_cbr.mp3", TStreamKind::MP3WAV},
                 {"onset.ape", TStreamKind::APE}};
    for (const auto& f : files) {
        for (double target : {1.9, 1.1, 3.0}) {
            SCOPED_TRACE(std::string(f.File) + " to " + std::to_string(target));
            const uint32_t h = FEngine->StreamCreateFile(f.Kind, Fixture(f.File), 0, 0, kStreamSampleFX);
            ASSERT_NE(h, 0u);
            ASSERT_TRUE(FEngine->ChannelPlay(h, true));
            std::vector<float> before, after;
            RenderInto(before, size_t{1024} * 52); // 1.2 s of the silence before the tone
            const int64_t pos = FEngine->ChannelSeconds2Bytes(h, static_cast<float>(target));
            ASSERT_TRUE(FEngine->ChannelSetPosition(h, pos));
            EXPECT_EQ(FEngine->ChannelGetPosition(h), pos);
            RenderInto(after, size_t{1024} * 40);
            EXPECT_EQ(FEngine->ChannelGetPosition(h), pos + int64_t{1024} * 40 * 8);
            // The tone starts at 2.000 s of the file.
            const double expected = target < 2.0 ? 2.0 - target : 0.0;
            EXPECT_NEAR(OnsetFrame(after) / kRate, expected, 0.001);
            FEngine->StreamFree(h);
        }
    }
}

TEST_F(PlayingTest, EqualiserChangeIsSplicedInWithoutSkippingASample) {
    TempDir dir;
    const double freq = 1000.0, amp = 0.25;
    WriteWav(dir / "tone.wav", 44100, 2, Sine(freq, amp, 4.0));
    const uint32_t h =
        FEngine->StreamCreateFile(TStreamKind::MP3WAV, dir / "tone.wav", 0, 0, kStreamSampleFX);
    ASSERT_NE(h, 0u);
    // The player's ten bands, flat; the 1 kHz band is raised while the tone plays.
    const TParamEQ bands[10] = {{80, 4, 0},   {170, 4, 0},  {310, 4, 0},   {600, 4, 0},   {1000, 5, 0},
                                {3000, 6, 0}, {6000, 5, 0}, {10000, 4, 0}, {12000, 3, 0}, {14000, 3, 0}};
    uint32_t fx[10];
    for (int i = 0; i < 10; ++i) {
        fx[i] = FEngine->ChannelSetFX(h, kFXParamEQ, 0);
        ASSERT_TRUE(FEngine->FXSetParameters(fx[i], bands[i]));
    }
    ASSERT_TRUE(FEngine->ChannelPlay(h, true));
    std::vector<float> out;
    RenderInto(out, size_t{1024} * 20);
    const size_t changedAt = out.size() / 2;
    TParamEQ raised = bands[4];
    raised.fGain = 12.0f;
    ASSERT_TRUE(FEngine->FXSetParameters(fx[4], raised));
    RenderInto(out, size_t{1024} * 40);
    EXPECT_EQ(FEngine->ChannelGetPosition(h), static_cast<int64_t>(out.size() / 2 * 8));

    // Fit each 10 ms window to a sine of the expected phase (a band at its centre shifts no
    // phase): a skipped or repeated sample would show as a quadrature part.
    const double boosted = std::pow(10.0, 12.0 / 20.0);
    const size_t win = 441;
    long firstBoosted = -1;
    for (size_t w = 0; w + win <= out.size() / 2; w += win) {
        double inPhase = 0, quadrature = 0;
        for (size_t n = w; n < w + win; ++n) {
            const double ph = 2 * std::numbers::pi * freq * static_cast<double>(n) / kRate;
            inPhase += out[2 * n] * std::sin(ph);
            quadrature += out[2 * n] * std::cos(ph);
        }
        inPhase *= 2.0 / win;
        quadrature *= 2.0 / win;
        SCOPED_TRACE("window at frame " + std::to_string(w));
        ASSERT_LT(std::abs(quadrature), 0.02 * amp * boosted);
        if (firstBoosted < 0 && inPhase > 2 * amp) firstBoosted = static_cast<long>(w);
        if (w + win <= changedAt) {
            EXPECT_NEAR(inPhase, amp, 0.01 * amp);
        } else if (firstBoosted >= 0 && w >= static_cast<size_t>(firstBoosted) + win) {
            EXPECT_NEAR(inPhase, amp * boosted, 0.02 * amp * boosted);
        }
    }
    // Heard within the splice lead (2 048 frames) plus the buffer that was being mixed.
    ASSERT_GE(firstBoosted, 0);
    EXPECT_LE(static_cast<size_t>(firstBoosted), changedAt + 2048 + 1024 + win);
}
