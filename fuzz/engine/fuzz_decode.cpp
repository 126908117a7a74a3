// Arbitrary bytes as an audio file through the engine's decode path: open with each opener,
// decode, jump into the middle and back to the start, decode again. FFmpeg reads a file, so
// the bytes go to a temporary one first.
#include "engine/AudioEngine.h"

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static std::unique_ptr<engine::IAudioEngine> e = [] {
        auto p = engine::CreateAudioEngine();
        p->Init(engine::kDeviceNone, 44100, 0);
        return p;
    }();
    char path[] = "/tmp/quelora-fuzz-decode-XXXXXX";
    int fd = mkstemp(path);
    if (fd < 0) return 0;
    if (write(fd, data, size) != static_cast<ssize_t>(size)) {
        close(fd);
        unlink(path);
        return 0;
    }
    close(fd);
    std::vector<float> buf(4096 * 2);
    for (auto kind : {engine::TStreamKind::MP3WAV, engine::TStreamKind::WMA, engine::TStreamKind::APE,
                      engine::TStreamKind::FLAC, engine::TStreamKind::Ogg, engine::TStreamKind::MP4}) {
        uint32_t h = e->StreamCreateFile(kind, path, 0, 0, engine::kStreamDecode);
        if (!h) continue;
        uint32_t fx = e->ChannelSetFX(h, engine::kFXParamEQ, 0);
        e->FXSetParameters(fx, engine::TParamEQ{1000, 5, 6});
        const int64_t length = e->ChannelGetLength(h);
        // Bounded work per input: at most ~10 s of audio per pass.
        for (int pass = 0; pass < 2; ++pass) {
            for (int i = 0; i < 100; ++i)
                if (e->ChannelGetData(h, buf.data(), static_cast<uint32_t>(buf.size() * sizeof(float))) ==
                    engine::kDataFailed)
                    break;
            float mags[256];
            e->ChannelGetData(h, mags, engine::kDataFFT512);
            e->ChannelSetPosition(h, pass == 0 ? (length / 2) & ~int64_t{7} : 0);
        }
        e->StreamFree(h);
    }
    unlink(path);
    return 0;
}
