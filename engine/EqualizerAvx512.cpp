// The equaliser's inner loop again with AVX-512VL: the same 256-bit code, but with 32 vector
// registers the three vectors of ten bands keep their coefficients in registers instead of
// reloading them every sample (see EqualizerKernel.h).
#include "engine/Equalizer.h"

#include "engine/EqualizerKernel.h"

namespace engine {

void WavefrontAvx512(TLanes& s, int vectors, float* stereo, int frames) {
    WavefrontVectors(s, vectors, stereo, frames);
}

} // namespace engine
