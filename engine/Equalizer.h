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

// The equaliser bands in vector lanes (four bands x two channels per vector), for the inner loop.
using v8f_t = float __attribute__((vector_size(32)));
using v8i_t = int __attribute__((vector_size(32)));
struct TLanes {
    static constexpr int MaxVectors = 4;
    v8f_t B0[MaxVectors], B1[MaxVectors], B2[MaxVectors], A1[MaxVectors], A2[MaxVectors];
    v8f_t Z1[MaxVectors], Z2[MaxVectors];
    v8i_t Band[MaxVectors]; // band slot of each lane
};
void WavefrontAvx2(TLanes& s, int vectors, float* stereo, int frames);
void WavefrontAvx512(TLanes& s, int vectors, float* stereo, int frames);
// The builds of the inner loop, slowest first. The best one the processor runs is used;
// tests ask for each in turn. Returns the build now in use (the best available up to `wanted`).
enum class TEqKernel { Plain, Avx2, Avx512 };
TEqKernel UseEqualizerKernel(TEqKernel wanted);

class TPeakingFilter {
  public:
    // Designs the filter. The response is exactly fGain at fCenter; the bandwidth is measured
    // between the points where the boost in dB is half of fGain (the usual peaking-EQ design).
    void SetParams(const TParamEQ& p, int sampleRate);
    const TParamEQ& Params() const { return FParams; }
    void Reset();
    // A band at 0 dB passes everything unchanged.
    bool IsIdentity() const { return FParams.fGain == 0.0f; }

    // Runs `count` filters in series over interleaved stereo, in place. Bands at 0 dB are
    // skipped (and their state cleared, so they start clean when raised again). Sample by
    // sample through all bands rather than band by band: each band's recursion waits on its
    // previous output, and interleaving the bands lets those waits overlap.
    static void ProcessCascade(TPeakingFilter* const* filters, int count, float* stereo, int frames);

  private:
    friend struct TCascade;
    TParamEQ FParams;
    double FB0 = 1, FB1 = 0, FB2 = 0, FA1 = 0, FA2 = 0;
    double FZ1[2] = {}, FZ2[2] = {};
};

} // namespace engine
