// The equaliser's inner loop for processors with AVX2 and FMA (see EqualizerKernel.h).
#include "engine/Equalizer.h"

#include "engine/EqualizerKernel.h"

namespace engine {

void WavefrontAvx2(TLanes& s, int vectors, float* stereo, int frames) {
    WavefrontVectors(s, vectors, stereo, frames);
}

} // namespace engine
