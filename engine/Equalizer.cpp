#include "engine/Equalizer.h"

#include <cmath>
#include <numbers>

namespace engine {

bool ValidParamEQ(const TParamEQ& p, int sampleRate) {
    return p.fCenter >= 80.0f && p.fCenter <= 16000.0f && p.fCenter < sampleRate / 3.0f &&
           p.fBandwidth >= 1.0f && p.fBandwidth <= 36.0f && p.fGain >= -15.0f && p.fGain <= 15.0f;
}

void TPeakingFilter::SetParams(const TParamEQ& p, int sampleRate) {
    FParams = p;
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

// Both channels of one band side by side, so the compiler keeps them in one vector register.
using v2d = double __attribute__((vector_size(16)));

struct TCascade {
    static void Run(TPeakingFilter* const* filters, int count, float* stereo, int frames) {
        constexpr int kMax = 16;
        for (int from = 0; from < count; from += kMax) {
            TPeakingFilter* active[kMax];
            int n = 0;
            for (int i = from; i < count && i < from + kMax; ++i) {
                if (filters[i]->IsIdentity())
                    filters[i]->Reset();
                else
                    active[n++] = filters[i];
            }
            if (n == 0) continue;
            v2d b0[kMax], b1[kMax], b2[kMax], a1[kMax], a2[kMax], z1[kMax], z2[kMax];
            for (int k = 0; k < n; ++k) {
                const TPeakingFilter& f = *active[k];
                b0[k] = v2d{f.FB0, f.FB0};
                b1[k] = v2d{f.FB1, f.FB1};
                b2[k] = v2d{f.FB2, f.FB2};
                a1[k] = v2d{f.FA1, f.FA1};
                a2[k] = v2d{f.FA2, f.FA2};
                z1[k] = v2d{f.FZ1[0], f.FZ1[1]};
                z2[k] = v2d{f.FZ2[0], f.FZ2[1]};
            }
            for (int i = 0; i < frames; ++i) {
                v2d x = {stereo[2 * i], stereo[2 * i + 1]};
                for (int k = 0; k < n; ++k) {
                    const v2d y = b0[k] * x + z1[k];
                    z1[k] = b1[k] * x - a1[k] * y + z2[k];
                    z2[k] = b2[k] * x - a2[k] * y;
                    x = y;
                }
                stereo[2 * i] = static_cast<float>(x[0]);
                stereo[2 * i + 1] = static_cast<float>(x[1]);
            }
            for (int k = 0; k < n; ++k) {
                TPeakingFilter& f = *active[k];
                for (int c = 0; c < 2; ++c) {
                    // Keep denormals out of the state during silence.
                    f.FZ1[c] = std::abs(z1[k][c]) < 1e-20 ? 0.0 : z1[k][c];
                    f.FZ2[c] = std::abs(z2[k][c]) < 1e-20 ? 0.0 : z2[k][c];
                }
            }
        }
    }
};

void TPeakingFilter::ProcessCascade(TPeakingFilter* const* filters, int count, float* stereo, int frames) {
    TCascade::Run(filters, count, stereo, frames);
}

} // namespace engine
