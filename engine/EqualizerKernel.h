#pragma once
// The equaliser's inner loop, compiled three times: for any x86-64 (Equalizer.cpp), with
// AVX2 and FMA (EqualizerAvx2.cpp), and with AVX-512VL for its 32 registers
// (EqualizerAvx512.cpp), chosen at run time. Internal linkage in each, so the builds of the
// template never meet.
#include <cstdint>

namespace engine {
namespace {

// Eight lanes: four bands x two channels.
using v8f = float __attribute__((vector_size(32)));
using v8i = int __attribute__((vector_size(32)));
constexpr int kMaxVectors = TLanes::MaxVectors; // 16 bands per pass

// A wavefront through the cascade: at step t, band slot b works on sample t - b, so all
// bands of a vector advance together and no band waits on its own previous output within
// a step. At the edges of the block the lanes that have no sample keep their state, so
// the state carries exactly from one call to the next and no latency is added.
template <int NV> void WavefrontN(TLanes& s, float* stereo, int frames) {
    constexpr int slots = 4 * NV;
    v8f b0[NV], b1[NV], b2[NV], a1[NV], a2[NV], z1[NV], z2[NV], in[NV], out[NV];
    for (int v = 0; v < NV; ++v) {
        b0[v] = s.B0[v];
        b1[v] = s.B1[v];
        b2[v] = s.B2[v];
        a1[v] = s.A1[v];
        a2[v] = s.A2[v];
        z1[v] = s.Z1[v];
        z2[v] = s.Z2[v];
        in[v] = v8f{};
    }
    const int steps = frames + slots - 1;
    if (frames > 0) in[0] = v8f{stereo[0], stereo[1], 0, 0, 0, 0, 0, 0};
    for (int t = 0; t < steps; ++t) {
        const bool edge = t < slots - 1 || t >= frames;
        for (int v = 0; v < NV; ++v) {
            const v8f x = in[v];
            const v8f y = b0[v] * x + z1[v];
            // The parts that do not wait for y first, so the recursion is one multiply-add long.
            const v8f n1 = b1[v] * x + z2[v];
            const v8f n2 = b2[v] * x;
            const v8f nz1 = n1 - a1[v] * y;
            const v8f nz2 = n2 - a2[v] * y;
            if (edge) {
                const v8i i = t - s.Band[v];
                const v8i valid = (i >= 0) & (i < frames);
                z1[v] = valid ? nz1 : z1[v];
                z2[v] = valid ? nz2 : z2[v];
            } else {
                z1[v] = nz1;
                z2[v] = nz2;
            }
            out[v] = y;
        }
        const int done = t - (slots - 1);
        if (done >= 0) {
            stereo[2 * done] = out[NV - 1][6];
            stereo[2 * done + 1] = out[NV - 1][7];
        }
        for (int v = NV - 1; v > 0; --v)
            in[v] = __builtin_shufflevector(out[v], out[v - 1], 14, 15, 0, 1, 2, 3, 4, 5);
        // The next sample enters slot 0 by a shuffle in registers: writing two lanes through memory
        // and reading the vector back would stall on every step.
        const int next = t + 1;
        const v8f sample =
            next < frames ? v8f{stereo[2 * next], stereo[2 * next + 1], 0, 0, 0, 0, 0, 0} : v8f{};
        in[0] = __builtin_shufflevector(out[0], sample, 8, 9, 0, 1, 2, 3, 4, 5);
    }
    for (int v = 0; v < NV; ++v) {
        s.Z1[v] = z1[v];
        s.Z2[v] = z2[v];
    }
}

// The loop for 1 to 4 vectors of bands, compiled with the including file's instruction set.
void WavefrontVectors(TLanes& s, int vectors, float* stereo, int frames) {
    switch (vectors) {
    case 1:
        WavefrontN<1>(s, stereo, frames);
        break;
    case 2:
        WavefrontN<2>(s, stereo, frames);
        break;
    case 3:
        WavefrontN<3>(s, stereo, frames);
        break;
    default:
        WavefrontN<4>(s, stereo, frames);
        break;
    }
}

} // namespace
} // namespace engine
