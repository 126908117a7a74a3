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

void TPeakingFilter::Process(float* stereo, int frames) {
    // Transposed direct form II: two state values per channel, good numerics at low centres.
    for (int c = 0; c < 2; ++c) {
        double z1 = FZ1[c], z2 = FZ2[c];
        float* s = stereo + c;
        for (int i = 0; i < frames; ++i, s += 2) {
            const double x = *s;
            const double y = FB0 * x + z1;
            z1 = FB1 * x - FA1 * y + z2;
            z2 = FB2 * x - FA2 * y;
            *s = static_cast<float>(y);
        }
        // Keep denormals out of the state during silence.
        FZ1[c] = std::abs(z1) < 1e-20 ? 0.0 : z1;
        FZ2[c] = std::abs(z2) < 1e-20 ? 0.0 : z2;
    }
}

} // namespace engine
