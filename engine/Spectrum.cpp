/*
 * TSampleRing keeps a wrap-around array of mono samples, each the average of one stereo frame's
 * two channels, and Latest hands back the newest kFFTSize of them, oldest first. TFFT512 builds
 * its Hann window, twiddle factors and bit-reversal table once in the constructor. Magnitudes then
 * windows kFFTSize samples, runs an in-place radix-2 transform and writes kFFTBins scaled
 * magnitudes.
 */
#include "engine/Spectrum.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace engine {

void TSampleRing::WriteStereo(const float* stereo, int frames) {
    // Only the newest Capacity samples can matter.
    if (frames > Capacity) {
        stereo += 2 * static_cast<size_t>(frames - Capacity);
        frames = Capacity;
    }
    while (frames > 0) {
        // n stops at the end of the array, so a write that crosses it is split in two copies, the
        // second starting at index 0.
        const int n = std::min(frames, Capacity - FWrite);
        float* dst = FData.data() + FWrite;
        for (int i = 0; i < n; ++i) dst[i] = 0.5f * (stereo[2 * i] + stereo[2 * i + 1]);
        stereo += 2 * static_cast<size_t>(n);
        frames -= n;
        FWrite = (FWrite + n) % Capacity;
    }
}

void TSampleRing::Latest(float* out) const {
    // Adding Capacity keeps the operand non-negative when FWrite is below kFFTSize, so the read
    // wraps back from the end of the array.
    int from = (FWrite - kFFTSize + Capacity) % Capacity;
    for (int i = 0; i < kFFTSize; ++i) out[i] = FData[static_cast<size_t>((from + i) % Capacity)];
}

void TSampleRing::Clear() {
    FData.fill(0.0f);
    FWrite = 0;
}

TFFT512::TFFT512() {
    double sum = 0;
    for (int i = 0; i < kFFTSize; ++i) {
        // Periodic Hann: a sine centred on a bin leaks into its two neighbours only.
        double w = 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * i / kFFTSize);
        FWindow[static_cast<size_t>(i)] = static_cast<float>(w);
        sum += w;
    }
    // A periodic Hann over N samples sums to N/2, so the scale is 4/N. It undoes the window's gain
    // and the halving of a real sine, so a bin-centred sine of amplitude A reads about A.
    FScale = static_cast<float>(2.0 / sum);
    for (int i = 0; i < kFFTSize / 2; ++i)
        FTwiddle[static_cast<size_t>(i)] = std::polar(1.0f, static_cast<float>(-2.0 * std::numbers::pi * i / kFFTSize));
    int bits = 0;
    while ((1 << bits) < kFFTSize) ++bits;
    for (int i = 0; i < kFFTSize; ++i) {
        int r = 0;
        for (int b = 0; b < bits; ++b)
            if (i & (1 << b)) r |= 1 << (bits - 1 - b);
        FBitRev[static_cast<size_t>(i)] = static_cast<uint16_t>(r);
    }
}

void TFFT512::Magnitudes(const float* samples, float* magnitudes) {
    // Radix-2 in real arithmetic: std::complex's product guards against NaN at some cost.
    float re[kFFTSize], im[kFFTSize];
    for (int i = 0; i < kFFTSize; ++i) {
        const size_t r = FBitRev[static_cast<size_t>(i)];
        // Storing each windowed sample at its bit-reversed index lets the butterflies below run in
        // natural order.
        re[r] = samples[i] * FWindow[static_cast<size_t>(i)];
        im[r] = 0.0f;
    }
    for (int len = 2; len <= kFFTSize; len <<= 1) {
        const int half = len / 2, step = kFFTSize / len;
        for (int start = 0; start < kFFTSize; start += len)
            for (int j = 0; j < half; ++j) {
                // j * step stays below kFFTSize / 2, which is why FTwiddle holds only half a turn.
                const std::complex<float> w = FTwiddle[static_cast<size_t>(j * step)];
                const int a = start + j, b = a + half;
                const float tr = w.real() * re[b] - w.imag() * im[b];
                const float ti = w.real() * im[b] + w.imag() * re[b];
                re[b] = re[a] - tr;
                im[b] = im[a] - ti;
                re[a] += tr;
                im[a] += ti;
            }
    }
    // Only the first kFFTBins outputs are kept.
    for (int k = 0; k < kFFTBins; ++k) magnitudes[k] = std::sqrt(re[k] * re[k] + im[k] * im[k]) * FScale;
}

} // namespace engine
