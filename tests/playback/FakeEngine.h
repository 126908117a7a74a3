/*
 * Declares the fake's fields in two groups: answers a test sets before driving the player, and
 * records the fake fills in as it is called. Position and length are held in bytes. They are
 * converted at a fixed 352800 bytes per second (44100 frames of 8 bytes), and Seconds2Bytes rounds
 * to whole frames.
 */
#pragma once
// An engine that plays nothing: it records what the player asks and answers as told, so
// the wrapper's failure paths and arithmetic can be checked exactly.
#include "engine/AudioEngine.h"

#include <cmath>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

class TFakeEngine : public engine::IAudioEngine {
  public:
    // Answers.
    uint32_t Version = engine::kEngineVersion;
    bool InitOk = true;
    uint32_t EffectsVersion = 9;
    bool CreateOk = true;
    int LastError = 0;
    // What IsActive reports: follows play / pause / stop unless a test forces it.
    std::optional<uint32_t> Active;
    // Set by ChannelPlay, ChannelPause, ChannelStop and StreamFree. It is reported only while
    // Active is empty.
    uint32_t RunState = engine::kActiveStopped;
    bool DataOk = true;
    float FFT[256] = {};
    // 44100 frames of 8 bytes per second for 10 seconds gives 3528000 bytes.
    int64_t LengthBytes = int64_t{44100} * 8 * 10; // 10 s
    int64_t PositionBytes = 0;

    // What was asked.
    std::vector<std::string> Calls;
    std::map<uint32_t, uint32_t> Config;
    std::map<uint32_t, engine::TParamEQ> FXParams;
    std::vector<engine::TSyncProc> Syncs;
    int SetParamCalls = 0;
    std::string LastPath;
    engine::TStreamKind LastKind{};
    // Shared by streams and effects. It starts at 100 so a successful create never returns 0.
    uint32_t NextHandle = 100;

    int Count(const std::string& call) const;

    uint32_t GetVersion() override { return Version; }
    bool Init(int, uint32_t, uint32_t) override;
    bool Free() override;
    bool GetInfo(engine::TEngineInfo& info) override;
    bool SetConfig(uint32_t option, uint32_t value) override;
    int ErrorGetCode() override { return LastError; }
    uint32_t StreamCreateFile(engine::TStreamKind kind, const std::string& path, uint64_t, uint64_t,
                              uint32_t flags) override;
    bool StreamFree(uint32_t handle) override;
    bool ChannelPlay(uint32_t handle, bool restart) override;
    bool ChannelPause(uint32_t handle) override;
    bool ChannelStop(uint32_t handle) override;
    uint32_t ChannelIsActive(uint32_t) override { return Active ? *Active : RunState; }
    uint32_t ChannelSetSync(uint32_t handle, uint32_t type, uint64_t, engine::TSyncProc proc) override;
    int64_t ChannelGetLength(uint32_t) override { return LengthBytes; }
    int64_t ChannelGetPosition(uint32_t) override { return PositionBytes; }
    float ChannelBytes2Seconds(uint32_t, int64_t bytes) override {
        return static_cast<float>(static_cast<double>(bytes) / 352800.0);
    }
    // Rounds to the nearest whole frame before scaling to bytes: 1.5 s gives 66150 frames, 529200
    // bytes.
    int64_t ChannelSeconds2Bytes(uint32_t, float seconds) override {
        return std::lround(seconds * 44100.0) * 8;
    }
    bool ChannelSetPosition(uint32_t handle, int64_t bytes) override;
    uint32_t ChannelGetData(uint32_t, void* buffer, uint32_t flags) override;
    uint32_t ChannelSetFX(uint32_t handle, uint32_t type, int) override;
    bool ChannelRemoveFX(uint32_t, uint32_t fx) override;
    bool FXSetParameters(uint32_t fx, const engine::TParamEQ& p) override;
    bool FXGetParameters(uint32_t fx, engine::TParamEQ& p) override;
    bool Render(float*, int) override { return false; }
};
