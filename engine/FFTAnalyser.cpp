#include "engine/FFTAnalyser.h"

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
        const int n = std::min(frames, Capacity - FWrite);
        float* dst = FData.data() + FWrite;
        for (int i = 0; i < n; ++i)
            dst[i] = 0.5f * (stereo[2 * i] + stereo[2 * i + 1]);
        stereo += 2 * static_cast<size_t>(n);
        frames -= n;
        FWrite = (FWrite + n) % Capacity;
    }
}

void TSampleRing::Latest(float* out) const {
    int from = (FWrite - kFFTSize + Capacity) % Capacity;
    for (int i = 0; i < kFFTSize; ++i)
        out[i] = FData[static_cast<size_t>((from + i) % Capacity)];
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
    FScale = static_cast<float>(2.0 / sum);
    // e^(-2 pi i k / 512): the half-size transform uses the even ones, the final split all of them.
    for (int k = 0; k < kFFTSize / 2; ++k)
        FTwiddle[static_cast<size_t>(k)] =
            std::polar(1.0f, static_cast<float>(-2.0 * std::numbers::pi * k / kFFTSize));
    constexpr int half = kFFTSize / 2;
    int bits = 0;
    while ((1 << bits) < half)
        ++bits;
    for (int i = 0; i < half; ++i) {
        int r = 0;
        for (int b = 0; b < bits; ++b)
            if (i & (1 << b)) r |= 1 << (bits - 1 - b);
        FBitRev[static_cast<size_t>(i)] = static_cast<uint16_t>(r);
    }
}

void TFFT512::Magnitudes(const float* samples, float* magnitudes) {
    // A real input of 512 is one complex transform of 256 (even samples real, odd imaginary)
    // and a split; radix 2 in plain arithmetic, std::complex's product guards against NaN at a cost.
    constexpr int M = kFFTSize / 2;
    float re[M], im[M];
    for (int n = 0; n < M; ++n) {
        const size_t r = FBitRev[static_cast<size_t>(n)];
        re[r] = samples[2 * n] * FWindow[static_cast<size_t>(2 * n)];
        im[r] = samples[2 * n + 1] * FWindow[static_cast<size_t>(2 * n + 1)];
    }
    for (int len = 2; len <= M; len <<= 1) {
        const int halfLen = len / 2, step = kFFTSize / len;
        for (int start = 0; start < M; start += len)
            for (int j = 0; j < halfLen; ++j) {
                const std::complex<float> w = FTwiddle[static_cast<size_t>(j * step)];
                const int a = start + j, b = a + halfLen;
                const float tr = w.real() * re[b] - w.imag() * im[b];
                const float ti = w.real() * im[b] + w.imag() * re[b];
                re[b] = re[a] - tr;
                im[b] = im[a] - ti;
                re[a] += tr;
                im[a] += ti;
            }
    }
    for (int k = 0; k < M; ++k) {
        const int m = k == 0 ? 0 : M - k;
        // Even part (Z[k] + conj Z[M-k]) / 2 and odd part (Z[k] - conj Z[M-k]) / 2i.
        const float er = 0.5f * (re[k] + re[m]), ei = 0.5f * (im[k] - im[m]);
        const float orr = 0.5f * (im[k] + im[m]), oi = -0.5f * (re[k] - re[m]);
        const std::complex<float> w = FTwiddle[static_cast<size_t>(k)];
        const float xr = er + w.real() * orr - w.imag() * oi;
        const float xi = ei + w.real() * oi + w.imag() * orr;
        magnitudes[k] = std::sqrt(xr * xr + xi * xi) * FScale;
    }
}

} // namespace engine
