// The equaliser's inner loop again with AVX-512VL: the same 256-bit code, but with 32 vector
// registers the three vectors of ten bands keep their coefficients in registers instead of
// reloading them every sample (see EqualizerKernel.h).
#include "engine/Equalizer.h"

#include "engine/EqualizerKernel.h"

namespace engine {

void WavefrontAvx512(TLanes& s, int vectors, float* stereo, int frames) {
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

} // namespace engine
