#pragma once
// The spectrum of what is being heard: a ring of the most recent output (mono mix) that
// the output thread writes and any thread reads, and a 512-point FFT that turns its latest
// 512 samples into 256 magnitudes.
//
// Scale: a Hann window, and |X[k]| multiplied by 2 / (sum of the window). A full-scale
// sine (amplitude 1.0) whose frequency is centred on bin k (k x 44100 / 512 Hz) gives
// a magnitude of 1.0 in bin k; silence gives 0 in every bin.
#include "engine/FFmpeg.h"

#include <array>
#include <atomic>
#include <cstdint>

namespace engine {

constexpr int kFFTSize = 512;
constexpr int kFFTBins = kFFTSize / 2;

// Fixed-size ring of mono samples: one writer (the output thread), readers on any thread.
// A reader that overlaps a write may get a few samples of the newer buffer; each value is
// whole, and that is all a spectrum needs.
class TSampleRing {
  public:
    static constexpr int Capacity = 2048;
    // Appends the mono mix (L+R)/2 of interleaved stereo.
    void WriteStereo(const float* stereo, int frames);
    // Copies the latest kFFTSize samples, oldest first (zeros where nothing was written yet).
    void Latest(float* out) const;

  private:
    std::array<std::atomic<float>, Capacity> FData{};
    std::atomic<int> FWrite{0};
};

class TFFT512 {
  public:
    TFFT512();
    // `samples`: kFFTSize values; `magnitudes`: kFFTBins values. Allocates nothing.
    void Magnitudes(const float* samples, float* magnitudes);

  private:
    std::array<float, kFFTSize> FWindow{};
    float FScale = 0;
    TRealDFT FDFT{kFFTSize};
    alignas(64) std::array<float, kFFTSize> FIn{};
    alignas(64) std::array<float, kFFTSize + 2> FOut{};
};

} // namespace engine
