/*
 * Feeds the spectrum display. WriteStereo appends the mono mix of each output block to the ring,
 * and Latest copies out the ring's newest 512 samples. TFFT512 windows those samples and turns
 * them into scaled magnitudes.
 */
#include "engine/FFTAnalyser.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <numbers>

namespace engine {

void TSampleRing::WriteStereo(const float* stereo, int frames) {
    // Only the newest Capacity samples can matter.
    if (frames > Capacity) {
        stereo += 2 * static_cast<size_t>(frames - Capacity);
        frames = Capacity;
    }
    int write = FWrite.load(std::memory_order_relaxed);
    while (frames > 0) {
        const int n = std::min(frames, Capacity - write);
        for (ptrdiff_t i = 0; i < n; ++i)
            FData[static_cast<size_t>(write + i)].store(0.5f * (stereo[2 * i] + stereo[2 * i + 1]),
                                                        std::memory_order_relaxed);
        stereo += 2 * static_cast<size_t>(n);
        frames -= n;
        write = (write + n) % Capacity;
    }
    // The index is stored with release after the samples, pairing with Latest's acquire load.
    FWrite.store(write, std::memory_order_release);
}

void TSampleRing::Latest(float* out) const {
    // With the write index at 100, reading starts at 1636: 412 samples up to the end of the array,
    // then 100 from its start.
    const int from = (FWrite.load(std::memory_order_acquire) - kFFTSize + Capacity) % Capacity;
    const int first = std::min(kFFTSize, Capacity - from); // up to the end of the array, then from its start
    for (int i = 0; i < first; ++i)
        out[i] = FData[static_cast<size_t>(from) + static_cast<size_t>(i)].load(std::memory_order_relaxed);
    for (int i = first; i < kFFTSize; ++i)
        out[i] = FData[static_cast<size_t>(i - first)].load(std::memory_order_relaxed);
}

TFFT512::TFFT512() {
    double sum = 0;
    for (int i = 0; i < kFFTSize; ++i) {
        // Periodic Hann: a sine centred on a bin leaks into its two neighbours only.
        double w = 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * i / kFFTSize);
        FWindow[static_cast<size_t>(i)] = static_cast<float>(w);
        sum += w;
    }
    // A periodic Hann window of 512 points sums to 256, so the scale is 1/128.
    FScale = static_cast<float>(2.0 / sum);
}

void TFFT512::Magnitudes(const float* samples, float* magnitudes) {
    // If the transform could not be set up, every bin reads as silence.
    if (!FDFT.Ok()) {
        std::fill(magnitudes, magnitudes + kFFTBins, 0.0f);
        return;
    }
    for (size_t i = 0; i < kFFTSize; ++i)
        FIn[i] = samples[i] * FWindow[i];
    FDFT.Run(FIn.data(), FOut.data());
    for (size_t k = 0; k < kFFTBins; ++k) {
        const float re = FOut[2 * k], im = FOut[2 * k + 1];
        magnitudes[k] = std::sqrt(re * re + im * im) * FScale;
    }
}

} // namespace engine
