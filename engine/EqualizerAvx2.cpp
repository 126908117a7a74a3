// The equaliser's inner loop for processors with AVX2 and FMA (see EqualizerKernel.h).
#include "engine/Equalizer.h"

#include "engine/EqualizerKernel.h"

namespace engine {

void WavefrontAvx2(TLanes& s, int vectors, float* stereo, int frames) {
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
