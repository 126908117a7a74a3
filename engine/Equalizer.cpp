/*
 * Designs peaking biquads and runs a chain of them over a stereo block. ProcessCascade hands the
 * chain to TCascade, which packs up to 16 non-flat bands at a time into TLanes (four bands by two
 * channels per vector) and runs the inner-loop build held in g_kernel. It then copies the filter
 * state back into each band, so the next block carries on from where this one ended. g_kernel
 * starts at the best build the processor supports, and UseEqualizerKernel may lower it.
 */
#include "engine/Equalizer.h"

#include "engine/EqualizerKernel.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <numbers>

namespace engine {

bool ValidParamEQ(const TParamEQ& p, int sampleRate) {
    // The centre must also lie below a third of the rate: at 44 100 Hz that limit is 14 700 Hz, so
    // 16 000 Hz is refused there.
    return p.fCenter >= 80.0f && p.fCenter <= 16000.0f && p.fCenter < static_cast<float>(sampleRate) / 3.0f &&
           p.fBandwidth >= 1.0f && p.fBandwidth <= 36.0f && p.fGain >= -15.0f && p.fGain <= 15.0f;
}

void TPeakingFilter::SetParams(const TParamEQ& p, int sampleRate) {
    FParams = p;
    // The amplitude comes from half the gain in dB, so 6 dB gives A = 10^0.15, about 1.41. Only
    // the coefficients change here; the delay state stays, so retuning a band does not clear it.
    const double a = std::pow(10.0, p.fGain / 40.0);
    const double w0 = 2.0 * std::numbers::pi * p.fCenter / sampleRate;
    const double octaves = p.fBandwidth / 12.0;
    const double sn = std::sin(w0), cs = std::cos(w0);
    const double alpha = sn * std::sinh(std::numbers::ln2 / 2.0 * octaves * w0 / sn);
    const double a0 = 1.0 + alpha / a;
    FB0 = (1.0 + alpha * a) / a0;
    FB1 = (-2.0 * cs) / a0;
    FB2 = (1.0 - alpha * a) / a0;
    FA1 = (-2.0 * cs) / a0;
    FA2 = (1.0 - alpha / a) / a0;
}

void TPeakingFilter::Reset() {
    FZ1[0] = FZ1[1] = FZ2[0] = FZ2[1] = 0;
}

namespace {
TEqKernel BestKernel() {
#if defined(QUELORA_EQ_AVX2)
    if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma")) {
        if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512vl")) return TEqKernel::Avx512;
        return TEqKernel::Avx2;
    }
#endif
    return TEqKernel::Plain;
}
std::atomic<TEqKernel> g_kernel{BestKernel()};
} // namespace

TEqKernel UseEqualizerKernel(TEqKernel wanted) {
    // The enum is ordered slowest first, so min caps the request at what the processor runs:
    // asking for Avx512 on a machine with only AVX2 gives Avx2.
    const TEqKernel use = std::min(wanted, BestKernel());
    g_kernel = use;
    return use;
}

static void Wavefront(TLanes& s, int vectors, float* stereo, int frames) {
    WavefrontVectors(s, vectors, stereo, frames);
}

struct TCascade {
    static void Run(TPeakingFilter* const* filters, int count, float* stereo, int frames) {
        constexpr int kMax = 4 * kMaxVectors;
        // A chain longer than 16 bands runs in successive passes, each over the whole block, which
        // keeps the bands in series order.
        for (int from = 0; from < count; from += kMax) {
            TPeakingFilter* active[kMax];
            int n = 0;
            for (int i = from; i < count && i < from + kMax; ++i) {
                if (filters[i]->IsIdentity())
                    filters[i]->Reset();
                else
                    active[n++] = filters[i];
            }
            if (n == 0 || frames <= 0) continue;
            // Rounds up: 10 active bands need 3 vectors, that is 12 slots, with slots 10 and 11
            // unused.
            const int vectors = (n + 3) / 4;
            TLanes s{};
            for (int slot = 0; slot < 4 * vectors; ++slot) {
                const int v = slot / 4, l = 2 * (slot % 4);
                for (int c = 0; c < 2; ++c) {
                    s.Band[v][l + c] = slot;
                    // s is zero-initialised, so B0 = 1 with every other coefficient and state at 0
                    // gives y = x.
                    if (slot >= n) { // an unused slot passes its input on
                        s.B0[v][l + c] = 1.0f;
                        continue;
                    }
                    const TPeakingFilter& f = *active[slot];
                    s.B0[v][l + c] = static_cast<float>(f.FB0);
                    s.B1[v][l + c] = static_cast<float>(f.FB1);
                    s.B2[v][l + c] = static_cast<float>(f.FB2);
                    s.A1[v][l + c] = static_cast<float>(f.FA1);
                    s.A2[v][l + c] = static_cast<float>(f.FA2);
                    // Coefficients and state narrow from double to float for the vector loop; the
                    // state is widened back after it.
                    s.Z1[v][l + c] = static_cast<float>(f.FZ1[c]);
                    s.Z2[v][l + c] = static_cast<float>(f.FZ2[c]);
                }
            }
            switch (g_kernel.load(std::memory_order_relaxed)) {
#if defined(QUELORA_EQ_AVX2)
            case TEqKernel::Avx512:
                WavefrontAvx512(s, vectors, stereo, frames);
                break;
            case TEqKernel::Avx2:
                WavefrontAvx2(s, vectors, stereo, frames);
                break;
#endif
            default:
                Wavefront(s, vectors, stereo, frames);
                break;
            }
            for (int k = 0; k < n; ++k) {
                TPeakingFilter& f = *active[k];
                const int v = k / 4, l = 2 * (k % 4);
                for (int c = 0; c < 2; ++c) {
                    // Keep denormals out of the state during silence.
                    const double z1 = s.Z1[v][l + c], z2 = s.Z2[v][l + c];
                    f.FZ1[c] = std::abs(z1) < 1e-20 ? 0.0 : z1;
                    f.FZ2[c] = std::abs(z2) < 1e-20 ? 0.0 : z2;
                }
            }
        }
    }
};

void TPeakingFilter::ProcessCascade(TPeakingFilter* const* filters, int count, float* stereo, int frames) {
    TCascade::Run(filters, count, stereo, frames);
}

} // namespace engine
