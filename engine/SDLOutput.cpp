#include "engine/SDLOutput.h"

#include <SDL2/SDL.h>

#include <cstring>

namespace engine {

TSDLOutput::~TSDLOutput() {
    Close();
}

void TSDLOutput::Callback(void* user, unsigned char* stream, int len) {
    auto* self = static_cast<TSDLOutput*>(user);
    const int frames = len / static_cast<int>(2 * sizeof(float));
    if (self->FRender)
        self->FRender(reinterpret_cast<float*>(stream), frames);
    else
        std::memset(stream, 0, static_cast<size_t>(len));
}

bool TSDLOutput::OpenDevice(int rate, std::string& error) {
    // The program closes itself on SIGTERM and SIGINT (settings saved); SDL's own handlers
    // would turn them into quit events nobody reads.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        error = SDL_GetError();
        return false;
    }
    FSubsystem = true;
    SDL_AudioSpec want{}, have{};
    want.freq = rate;
    want.format = AUDIO_F32SYS;
    want.channels = 2;
    want.samples = 1024; // about 23 ms: the spectrum, ticking every 25 ms, sees fresh samples each time
    want.callback = &TSDLOutput::Callback;
    want.userdata = this;
    FDevice = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (FDevice == 0) {
        error = SDL_GetError();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        FSubsystem = false;
        return false;
    }
    const char* driver = SDL_GetCurrentAudioDriver();
    FDriver = driver ? driver : "";
    return true;
}

bool TSDLOutput::Open(int rate, TRender render, std::string& error) {
    Close();
    FWarning.clear();
    FRender = std::move(render);
    std::string why;
    if (!OpenDevice(rate, why)) {
        // Without a sound device the player still keeps time, positions and song ends.
        SDL_SetHintWithPriority(SDL_HINT_AUDIODRIVER, "dummy", SDL_HINT_OVERRIDE);
        std::string dummyWhy;
        bool ok = OpenDevice(rate, dummyWhy);
        SDL_ResetHint(SDL_HINT_AUDIODRIVER);
        if (!ok) {
            error = why + "; dummy driver: " + dummyWhy;
            FRender = nullptr;
            return false;
        }
        FWarning = "no sound device could be opened (" + why + "), playing silently in real time";
    }
    SDL_PauseAudioDevice(FDevice, 0);
    return true;
}

void TSDLOutput::Close() {
    if (FDevice != 0) {
        SDL_CloseAudioDevice(FDevice); // waits for a running callback
        FDevice = 0;
    }
    if (FSubsystem) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        FSubsystem = false;
    }
    FRender = nullptr;
    FDriver.clear();
}

} // namespace engine
