#pragma once
// One band of the parametric equaliser: a peaking biquad with the parameter meaning of
// the DirectX 8 parametric equaliser (centre in Hz, bandwidth in semitones, gain in dB).
#include <cstdint>

namespace engine {

// The band parameters in the layout the player exchanges with the engine.
struct TParamEQ {
    float fCenter = 0;    // Hz, 80 .. 16 000 and below a third of the sample rate
    float fBandwidth = 0; // semitones, 1 .. 36 (12 semitones = one octave)
    float fGain = 0;      // dB, -15 .. +15
};

// Valid DirectX-8-style parameters at `sampleRate`.
bool ValidParamEQ(const TParamEQ& p, int sampleRate);

class TPeakingFilter {
  public:
    // Designs the filter. The response is exactly fGain at fCenter; the bandwidth is measured
    // between the points where the boost in dB is half of fGain (the usual peaking-EQ design).
    void SetParams(const TParamEQ& p, int sampleRate);
    const TParamEQ& Params() const { return FParams; }
    // Filters interleaved stereo in place.
    void Process(float* stereo, int frames);
    void Reset();

  private:
    TParamEQ FParams;
    double FB0 = 1, FB1 = 0, FB2 = 0, FA1 = 0, FA2 = 0;
    double FZ1[2] = {}, FZ2[2] = {};
};

} // namespace engine
