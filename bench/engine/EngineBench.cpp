// CPU time of the whole playback chain for one file, every thread of it: decode, resample
// to 44.1 kHz stereo float and the ten-band equaliser (all bands boosted or cut, so none is
// a no-op) on the stream's decoder thread, then the ring, volume and mixing into output
// buffers of 1024 frames as the sound device asks for them, and an FFT of the latest 512
// samples every 25 ms of audio, as the spectrum display does. The output goes nowhere, as
// fast as the machine can produce it.
//
// Usage: bench_engine FILE [wma]   -> prints "audio_seconds cpu_seconds"
#include "engine/AudioEngine.h"

#include <cstdio>
#include <cstring>
#include <ctime>
#include <vector>

namespace {
double CpuSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}
} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_engine FILE [wma|ape]\n");
        return 2;
    }
    engine::TStreamKind kind = engine::TStreamKind::MP3WAV;
    if (argc > 2 && std::strcmp(argv[2], "wma") == 0) kind = engine::TStreamKind::WMA;
    if (argc > 2 && std::strcmp(argv[2], "ape") == 0) kind = engine::TStreamKind::APE;

    auto e = engine::CreateAudioEngine();
    if (!e->Init(engine::kDeviceNone, 44100, 0)) return 1;
    e->SetConfig(engine::kConfigMaxVol, 255);
    e->SetConfig(engine::kConfigGVolStream, 200);

    const double start = CpuSeconds();
    uint32_t h = e->StreamCreateFile(kind, argv[1], 0, 0, engine::kStreamSampleFX);
    if (!h) {
        std::fprintf(stderr, "cannot open %s (error %d)\n", argv[1], e->ErrorGetCode());
        return 1;
    }
    const engine::TParamEQ bands[10] = {{80, 4, 6},    {170, 4, 4},  {310, 4, -3}, {600, 4, 2},
                                        {1000, 5, -2}, {3000, 6, 3}, {6000, 5, 5}, {10000, 4, -4},
                                        {12000, 3, 6}, {14000, 3, 8}};
    for (const auto& b : bands)
        e->FXSetParameters(e->ChannelSetFX(h, engine::kFXParamEQ, 0), b);
    e->ChannelPlay(h, true);

    std::vector<float> out(1024 * 2);
    float fft[256];
    double checksum = 0;
    long long frames = 0, nextFFT = 0;
    while (e->ChannelIsActive(h) == engine::kActivePlaying) {
        e->Render(out.data(), 1024);
        frames += 1024;
        if (frames >= nextFFT) {
            e->ChannelGetData(h, fft, engine::kDataFFT512);
            checksum += fft[40];
            nextFFT += 44100 / 40;
        }
    }
    const double audio = e->ChannelBytes2Seconds(h, e->ChannelGetPosition(h));
    const double cpu = CpuSeconds() - start;
    e->StreamFree(h);
    std::printf("%.3f %.4f\n", audio, cpu);
    std::fprintf(stderr, "checksum %g\n", checksum);
    return 0;
}
