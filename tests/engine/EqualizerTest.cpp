// The ten-band equaliser through the engine's decode path: a sine at each band's centre
// comes out with the band's gain, neighbouring bands barely move it.
#include "EngineFixtures.h"

#include "engine/AudioEngine.h"
#include "tests/common/TempDir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>

using namespace engine;

namespace {

// One band of the player's equaliser: a centre in Hz and the bandwidth value passed to TParamEQ.
struct TBand {
    float Centre, Bandwidth;
};
// The player's band layout.
const TBand kBands[10] = {{80, 4},   {170, 4},  {310, 4},   {600, 4},   {1000, 5},
                          {3000, 6}, {6000, 5}, {10000, 4}, {12000, 3}, {14000, 3}};

class EqualizerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        FEngine = CreateAudioEngine();
        ASSERT_TRUE(FEngine->Init(kDeviceNone, 44100, 0));
    }
    // The file for each frequency is written once per fixture folder and reused. The name uses the
    // truncated integer, so 80 Hz becomes sine80.wav.
    std::string SineFile(float freq) {
        std::string path = FDir / ("sine" + std::to_string(static_cast<int>(freq)) + ".wav");
        if (!std::ifstream(path)) WriteWav(path, 44100, 2, Sine(freq, 0.25, 1.0));
        return path;
    }
    // Gain in dB that the equaliser (band `band` at `gain`, the others at 0) gives a sine at `freq`.
    double MeasuredGain(float freq, int band, float gain) {
        // Each call opens a fresh decode stream and attaches ten EQ effects, one per band. Only
        // `band` gets `gain`, so the result shows that band's effect alone.
        uint32_t h = FEngine->StreamCreateFile(TStreamKind::MP3WAV, SineFile(freq), 0, 0, kStreamDecode);
        EXPECT_NE(h, 0u);
        for (int i = 0; i < 10; ++i) {
            uint32_t fx = FEngine->ChannelSetFX(h, kFXParamEQ, 0);
            EXPECT_NE(fx, 0u);
            TParamEQ p{kBands[i].Centre, kBands[i].Bandwidth, i == band ? gain : 0.0f};
            EXPECT_TRUE(FEngine->FXSetParameters(fx, p));
        }
        // One second of stereo, which is the whole one-second sine file.
        std::vector<float> buf(size_t{44100} * 2);
        uint32_t got =
            FEngine->ChannelGetData(h, buf.data(), static_cast<uint32_t>(buf.size() * sizeof(float)));
        EXPECT_EQ(got, buf.size() * sizeof(float));
        FEngine->StreamFree(h);
        // Skip the filter's settling; measure the last half second.
        double sum = 0;
        // The second half of the buffer is the last 0.5 s.
        for (size_t i = buf.size() / 2; i < buf.size(); ++i)
            sum += buf[i] * buf[i];
        double rms = std::sqrt(sum / (static_cast<double>(buf.size()) / 2));
        // A 0.25 sine has RMS 0.25/√2 ≈ 0.1768. An output RMS of 0.704 is about four times that
        // and reads as +12 dB.
        return 20.0 * std::log10(rms / (0.25 / std::sqrt(2.0)));
    }
    TempDir FDir;
    std::unique_ptr<IAudioEngine> FEngine;
};

} // namespace

TEST_F(EqualizerTest, EachBandGivesItsGainAtItsCentre) {
    // Every build of the inner loop the processor runs.
    for (TEqKernel wanted : {TEqKernel::Avx512, TEqKernel::Avx2, TEqKernel::Plain}) {
        const TEqKernel kernel = UseEqualizerKernel(wanted);
        for (int b = 0; b < 10; ++b)
            for (float gain : {12.0f, -12.0f, 15.0f, 0.0f}) {
                SCOPED_TRACE("kernel " + std::to_string(static_cast<int>(kernel)) + " band " +
                             std::to_string(b) + " gain " + std::to_string(gain));
                // Within 0.5 dB of the band's gain, including the 0 dB case.
                EXPECT_NEAR(MeasuredGain(kBands[b].Centre, b, gain), gain, 0.5);
            }
    }
    // Asks for Avx512 again so the tests that follow don't keep the last kernel tried.
    UseEqualizerKernel(TEqKernel::Avx512);
}

TEST_F(EqualizerTest, NeighbouringBandsAreNearlyUntouched) {
    for (int b = 0; b < 10; ++b)
        for (int n : {b - 1, b + 1}) {
            if (n < 0 || n > 9) continue;
            SCOPED_TRACE("band " + std::to_string(b) + " heard at band " + std::to_string(n));
            // Spacing in semitones. 80 to 170 Hz is 12·log2(2.125) ≈ 13.1, 600 to 1000 Hz is 8.8,
            // 10000 to 12000 Hz is 3.2 and 12000 to 14000 Hz is 2.7. Only the top pairs fall under
            // 8 and get the 4 dB limit.
            double semitones = std::abs(12.0 * std::log2(kBands[n].Centre / kBands[b].Centre));
            // The top three bands stand only 3-4 semitones apart, so they overlap by design.
            double limit = semitones >= 8 ? 1.2 : 4.0;
            // Band b at +12 dB, heard at its neighbour's centre frequency.
            EXPECT_LT(std::abs(MeasuredGain(kBands[n].Centre, b, 12.0f)), limit);
        }
}

// Values set are read back exactly. Out-of-range values are refused with errIllParam. An unknown
// effect type gives no handle, and a removed effect's handle is dead.
TEST_F(EqualizerTest, ParametersAreCheckedAndReadBack) {
    uint32_t h = FEngine->StreamCreateFile(TStreamKind::MP3WAV, SineFile(1000), 0, 0, kStreamDecode);
    uint32_t fx = FEngine->ChannelSetFX(h, kFXParamEQ, 0);
    ASSERT_NE(fx, 0u);
    TParamEQ p{3000, 6, -7.5f};
    ASSERT_TRUE(FEngine->FXSetParameters(fx, p));
    TParamEQ back;
    ASSERT_TRUE(FEngine->FXGetParameters(fx, back));
    EXPECT_EQ(back.fCenter, 3000);
    EXPECT_EQ(back.fBandwidth, 6);
    EXPECT_EQ(back.fGain, -7.5f);
    // 44100/3 is 14700, so a centre of 14800 lies just past the limit the case name states.
    struct Case {
        const char* Name;
        TParamEQ P;
    } bad[] = {{"gain above 15", {1000, 4, 15.5f}}, {"gain below -15", {1000, 4, -16}},
               {"bandwidth 0", {1000, 0, 0}},       {"bandwidth 37", {1000, 37, 0}},
               {"centre 79", {79, 4, 0}},           {"centre above a third of 44100", {14800, 3, 0}}};
    for (const auto& c : bad) {
        SCOPED_TRACE(c.Name);
        EXPECT_FALSE(FEngine->FXSetParameters(fx, c.P));
        EXPECT_EQ(FEngine->ErrorGetCode(), errIllParam);
    }
    // 99 is not an effect type, so no handle is given.
    EXPECT_EQ(FEngine->ChannelSetFX(h, 99, 0), 0u);
    EXPECT_TRUE(FEngine->ChannelRemoveFX(h, fx));
    // A second removal of the same handle fails, and reading its parameters fails too.
    EXPECT_FALSE(FEngine->ChannelRemoveFX(h, fx));
    EXPECT_FALSE(FEngine->FXGetParameters(fx, back));
}

TEST_F(EqualizerTest, RemovingABandRemovesItsEffect) {
    uint32_t h = FEngine->StreamCreateFile(TStreamKind::MP3WAV, SineFile(1000), 0, 0, kStreamDecode);
    uint32_t fx = FEngine->ChannelSetFX(h, kFXParamEQ, 0);
    ASSERT_TRUE(FEngine->FXSetParameters(fx, TParamEQ{1000, 5, 12}));
    ASSERT_TRUE(FEngine->ChannelRemoveFX(h, fx));
    // 44100 floats is half a second of stereo. With the +12 dB band removed, the peak must be the
    // file's own 0.25.
    std::vector<float> buf(44100);
    ASSERT_EQ(FEngine->ChannelGetData(h, buf.data(), static_cast<uint32_t>(buf.size() * 4)), buf.size() * 4);
    float peak = 0;
    for (float v : buf)
        peak = std::max(peak, std::abs(v));
    EXPECT_NEAR(peak, 0.25f, 0.002f);
}

// The same file is read twice, once bare and once through ten bands at 0 dB. The comparison is
// bit-exact, so a flat equaliser must change no sample at all.
TEST_F(EqualizerTest, FlatBandsPassSamplesUntouched) {
    std::vector<float> plain(44100), flat(44100);
    uint32_t a = FEngine->StreamCreateFile(TStreamKind::MP3WAV, SineFile(310), 0, 0, kStreamDecode);
    uint32_t b = FEngine->StreamCreateFile(TStreamKind::MP3WAV, SineFile(310), 0, 0, kStreamDecode);
    for (const TBand& band : kBands)
        ASSERT_TRUE(FEngine->FXSetParameters(FEngine->ChannelSetFX(b, kFXParamEQ, 0),
                                             TParamEQ{band.Centre, band.Bandwidth, 0.0f}));
    ASSERT_EQ(FEngine->ChannelGetData(a, plain.data(), 44100 * 4), 44100u * 4);
    ASSERT_EQ(FEngine->ChannelGetData(b, flat.data(), 44100 * 4), 44100u * 4);
    EXPECT_EQ(plain, flat);
}

TEST_F(EqualizerTest, BlockSizeDoesNotChangeTheOutput) {
    // The filter state must carry exactly from one block to the next, whatever the block size.
    auto run = [&](int chunk) {
        uint32_t h = FEngine->StreamCreateFile(TStreamKind::MP3WAV, SineFile(600), 0, 0, kStreamDecode);
        for (int i = 0; i < 10; ++i)
            FEngine->FXSetParameters(FEngine->ChannelSetFX(h, kFXParamEQ, 0),
                                     TParamEQ{kBands[i].Centre, kBands[i].Bandwidth, i % 2 ? 9.0f : -6.0f});
        std::vector<float> out(size_t{20000} * 2);
        for (size_t at = 0; at < 20000;) {
            size_t n = std::min<size_t>(static_cast<size_t>(chunk), 20000 - at);
            EXPECT_EQ(FEngine->ChannelGetData(h, out.data() + 2 * at, static_cast<uint32_t>(n * 8)), n * 8);
            at += n;
        }
        FEngine->StreamFree(h);
        return out;
    };
    std::vector<float> plain;
    // Plain comes first so `plain` is filled before either vector build is compared with it.
    // Plain's own check compares it with itself.
    for (TEqKernel wanted : {TEqKernel::Plain, TEqKernel::Avx2, TEqKernel::Avx512}) {
        const TEqKernel kernel = UseEqualizerKernel(wanted);
        const std::vector<float> whole = run(20000);
        for (int chunk : {1, 3, 17, 1024}) {
            SCOPED_TRACE("kernel " + std::to_string(static_cast<int>(kernel)) + " chunk " +
                         std::to_string(chunk));
            EXPECT_EQ(run(chunk), whole);
        }
        if (kernel == TEqKernel::Plain) plain = whole;
        // The vector builds fuse multiply-adds, so they differ from the plain one only in rounding.
        float worst = 0;
        for (size_t i = 0; i < plain.size(); ++i)
            worst = std::max(worst, std::abs(plain[i] - whole[i]));
        EXPECT_LT(worst, 1e-4f) << "kernel " << static_cast<int>(kernel);
    }
    UseEqualizerKernel(TEqKernel::Avx512);
}
