// The FFT's scale (a full-scale sine centred on a bin gives about 1.0 there) and the
// engine's spectrum of what it produced.
#include "EngineFixtures.h"

#include "engine/AudioEngine.h"
#include "engine/FFTAnalyser.h"
#include "tests/common/TempDir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

using namespace engine;

// Across the 1–255 bin values tried, a unit sine with a 0.3 phase offset must read about 1.0 in
// its bin. Every bin from 1 up, except those within one of it, must stay under 0.01.
TEST(FFT512, FullScaleSineOnABinGivesOne) {
    TFFT512 fft;
    float in[kFFTSize], mags[kFFTBins];
    for (int bin : {1, 2, 12, 40, 100, 180, 255}) {
        SCOPED_TRACE("bin " + std::to_string(bin));
        for (int i = 0; i < kFFTSize; ++i)
            in[i] = static_cast<float>(std::sin(2 * std::numbers::pi * bin * i / kFFTSize + 0.3));
        fft.Magnitudes(in, mags);
        EXPECT_NEAR(mags[bin], 1.0f, 0.01f);
        for (int k = 1; k < kFFTBins; ++k) {
            if (std::abs(k - bin) > 1) {
                ASSERT_LT(mags[k], 0.01f) << "bin " << k;
            }
        }
    }
}

TEST(FFT512, SilenceGivesZeros) {
    TFFT512 fft;
    float in[kFFTSize] = {}, mags[kFFTBins];
    fft.Magnitudes(in, mags);
    for (float m : mags)
        EXPECT_EQ(m, 0.0f);
}

// Frame i holds left i and right i+1, so its mono mix is i+0.5. Frames 0–999 are written first,
// then frames 1000–2999 wrap the ring. The newest kFFTSize values must end at frame 2999, oldest
// first.
TEST(SampleRing, LatestIsTheNewestMonoMixInOrder) {
    TSampleRing ring;
    std::vector<float> stereo;
    for (int i = 0; i < 3000; ++i) {
        stereo.push_back(static_cast<float>(i));
        stereo.push_back(static_cast<float>(i) + 1.0f);
    }
    ring.WriteStereo(stereo.data(), 1000);
    // stereo.data()+2000 is frame 1000, so the two writes are contiguous.
    ring.WriteStereo(stereo.data() + 2000, 2000); // wraps
    float out[kFFTSize];
    ring.Latest(out);
    for (int i = 0; i < kFFTSize; ++i)
        ASSERT_FLOAT_EQ(out[i], 3000 - kFFTSize + i + 0.5f);
}

TEST(EngineSpectrum, SineLandsInItsBin) {
    TempDir dir;
    auto engine = CreateAudioEngine();
    ASSERT_TRUE(engine->Init(kDeviceNone, 44100, 0));
    const int bin = 40;
    // A frequency of bin·44100/kFFTSize puts the sine exactly on bin 40.
    WriteWav(dir / "bin40.wav", 44100, 2, Sine(bin * 44100.0 / kFFTSize, 1.0, 0.5));
    uint32_t h = engine->StreamCreateFile(TStreamKind::MP3WAV, dir / "bin40.wav", 0, 0, kStreamDecode);
    ASSERT_NE(h, 0u);
    // 0.1 s is decoded before the spectrum is asked for, so the analyser has samples to work on.
    std::vector<float> buf(size_t{4410} * 2);
    ASSERT_NE(engine->ChannelGetData(h, buf.data(), static_cast<uint32_t>(buf.size() * 4)), kDataFailed);
    float mags[kFFTBins];
    // kDataFFT512 in place of a length asks for the spectrum, answered as kFFTBins floats.
    ASSERT_EQ(engine->ChannelGetData(h, mags, kDataFFT512), kFFTBins * sizeof(float));
    EXPECT_NEAR(mags[bin], 1.0f, 0.01f);
    EXPECT_LT(mags[bin + 5], 0.01f);

    // 44100 floats of stereo is 0.5 s of silence, and every bin must be exactly zero.
    WriteWav(dir / "silence.wav", 44100, 2, std::vector<float>(44100, 0.0f));
    uint32_t s = engine->StreamCreateFile(TStreamKind::MP3WAV, dir / "silence.wav", 0, 0, kStreamDecode);
    ASSERT_NE(engine->ChannelGetData(s, buf.data(), static_cast<uint32_t>(buf.size() * 4)), kDataFailed);
    ASSERT_EQ(engine->ChannelGetData(s, mags, kDataFFT512), kFFTBins * sizeof(float));
    for (float m : mags)
        EXPECT_EQ(m, 0.0f);
}
