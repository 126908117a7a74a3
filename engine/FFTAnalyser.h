#pragma once
// The spectrum of what is being heard: a ring of the most recent output (mono mix) that
// the output thread writes, and a 512-point FFT that turns its latest 512 samples into
// 256 magnitudes.
//
// Scale: a Hann window, and |X[k]| multiplied by 2 / (sum of the window). A full-scale
// sine (amplitude 1.0) whose frequency is centred on bin k (k x 44100 / 512 Hz) gives
// a magnitude of 1.0 in bin k; silence gives 0 in every bin.
#include <array>
#include <complex>
#include <cstdint>

namespace engine {

constexpr int kFFTSize = 512;
constexpr int kFFTBins = kFFTSize / 2;

// Fixed-size ring of mono samples. Not thread-safe: the engine's lock guards it.
class TSampleRing {
  public:
    static constexpr int Capacity = 2048;
    // Appends the mono mix (L+R)/2 of interleaved stereo.
    void WriteStereo(const float* stereo, int frames);
    // Copies the latest kFFTSize samples, oldest first (zeros where nothing was written yet).
    void Latest(float* out) const;
    void Clear();

  private:
    std::array<float, Capacity> FData{};
    int FWrite = 0;
};

class TFFT512 {
  public:
    TFFT512();
    // `samples`: kFFTSize values; `magnitudes`: kFFTBins values. Allocates nothing.
    void Magnitudes(const float* samples, float* magnitudes);

  private:
    std::array<float, kFFTSize> FWindow{};
    std::array<std::complex<float>, kFFTSize / 2> FTwiddle{};
    std::array<uint16_t, kFFTSize / 2> FBitRev{};
    float FScale = 0;
};

} // namespace engine
