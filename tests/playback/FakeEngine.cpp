/*
 * Implements the fake engine. Each recorded call appends its name, sometimes with an argument, to
 * Calls, then answers from public fields the test has set. This lets a test script success or
 * failure and read back what the player asked. Play, pause, stop and stream free move RunState,
 * which ChannelIsActive reports. Streams and effects take handles from the shared NextHandle
 * counter, and effect parameters live in FXParams keyed by effect handle.
 */
#include "FakeEngine.h"

#include <algorithm>
#include <cstring>

// Counts exact entries and entries that start with the name plus a space. So Count("StreamFree")
// includes "StreamFree 100", while Count("Channel") matches no "ChannelPlay restart".
int TFakeEngine::Count(const std::string& call) const {
    return static_cast<int>(std::count_if(Calls.begin(), Calls.end(), [&](const std::string& c) {
        return c == call || c.rfind(call + " ", 0) == 0;
    }));
}

bool TFakeEngine::Init(int, uint32_t, uint32_t) {
    Calls.emplace_back("Init");
    // LastError is only set on failure, so a later ErrorGetCode still returns whatever an earlier
    // failure left.
    if (!InitOk) LastError = engine::errDriver;
    return InitOk;
}

bool TFakeEngine::Free() {
    Calls.emplace_back("Free");
    return true;
}

bool TFakeEngine::GetInfo(engine::TEngineInfo& info) {
    info.EffectsVersion = EffectsVersion;
    return true;
}

bool TFakeEngine::SetConfig(uint32_t option, uint32_t value) {
    Config[option] = value;
    return true;
}

uint32_t TFakeEngine::StreamCreateFile(engine::TStreamKind kind, const std::string& path, uint64_t, uint64_t,
                                       uint32_t) {
    Calls.emplace_back("StreamCreateFile");
    LastPath = path;
    LastKind = kind;
    if (!CreateOk) {
        LastError = engine::errFormat;
        return 0;
    }
    // Post-increment: with the initial counter the first stream gets 100 and the next gets 101.
    return NextHandle++;
}

bool TFakeEngine::StreamFree(uint32_t handle) {
    Calls.push_back("StreamFree " + std::to_string(handle));
    RunState = engine::kActiveStopped;
    // Handle 0 reports failure, like the 0 a refused StreamCreateFile returns.
    return handle != 0;
}

bool TFakeEngine::ChannelPlay(uint32_t, bool restart) {
    Calls.emplace_back(restart ? "ChannelPlay restart" : "ChannelPlay resume");
    RunState = engine::kActivePlaying;
    return true;
}

bool TFakeEngine::ChannelPause(uint32_t) {
    Calls.emplace_back("ChannelPause");
    RunState = engine::kActivePaused;
    return true;
}

bool TFakeEngine::ChannelStop(uint32_t) {
    Calls.emplace_back("ChannelStop");
    RunState = engine::kActiveStopped;
    return true;
}

uint32_t TFakeEngine::ChannelSetSync(uint32_t, uint32_t, uint64_t, engine::TSyncProc proc) {
    Calls.emplace_back("ChannelSetSync");
    Syncs.push_back(std::move(proc));
    // The sync handle is the 1-based position of its callback in Syncs, so handle h fires Syncs[h
    // - 1].
    return static_cast<uint32_t>(Syncs.size());
}

bool TFakeEngine::ChannelSetPosition(uint32_t, int64_t bytes) {
    Calls.push_back("ChannelSetPosition " + std::to_string(bytes));
    PositionBytes = bytes;
    return true;
}

uint32_t TFakeEngine::ChannelGetData(uint32_t, void* buffer, uint32_t) {
    Calls.emplace_back("ChannelGetData");
    if (!DataOk) return engine::kDataFailed;
    // Copies the whole 256-float FFT array (1024 bytes) whatever the flags, and returns that byte
    // count. The buffer must hold at least that much.
    std::memcpy(buffer, FFT, sizeof FFT);
    return sizeof FFT;
}

uint32_t TFakeEngine::ChannelSetFX(uint32_t, uint32_t, int) {
    Calls.emplace_back("ChannelSetFX");
    uint32_t h = NextHandle++;
    // A new effect starts with fixed parameters. It draws on the same counter as streams, so a
    // stream and an effect never share a handle.
    FXParams[h] = engine::TParamEQ{8000, 12, 0};
    return h;
}

bool TFakeEngine::ChannelRemoveFX(uint32_t, uint32_t fx) {
    Calls.emplace_back("ChannelRemoveFX");
    return FXParams.erase(fx) > 0;
}

bool TFakeEngine::FXSetParameters(uint32_t fx, const engine::TParamEQ& p) {
    ++SetParamCalls;
    // The counter rises even for unknown handles, so a test sees attempts as well as successes.
    if (!FXParams.count(fx)) return false;
    FXParams[fx] = p;
    return true;
}

bool TFakeEngine::FXGetParameters(uint32_t fx, engine::TParamEQ& p) {
    if (!FXParams.count(fx)) return false;
    p = FXParams[fx];
    return true;
}
