#include "engine/AudioEngine.h"

#include "engine/FFmpeg.h"
#include "engine/SDLOutput.h"
#include "engine/FFTAnalyser.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <vector>

namespace engine {

namespace {

thread_local int t_lastError = errOK;

constexpr int kBytesPerFrame = kOutputChannels * static_cast<int>(sizeof(float));
constexpr int kChunkFrames = 4096;

template <typename T> T Fail(int code, T result) {
    t_lastError = code;
    return result;
}
template <typename T> T Ok(T result) {
    t_lastError = errOK;
    return result;
}

struct TEffect {
    uint32_t Handle = 0;
    int Priority = 0;
    TPeakingFilter Filter;
};

struct TSync {
    uint32_t Handle = 0;
    TSyncProc Proc;
};

enum class TRun { Stopped, Playing, Paused };

struct TChannel {
    uint32_t Handle = 0;
    bool DecodeOnly = false;
    TDecoder Decoder;
    int64_t LengthFrames = 0;
    int64_t PosFrames = 0; // frames handed to the output (or to the reader of a decode-only stream)
    TRun Run = TRun::Stopped;
    bool Ended = false;           // the decoder ran dry since the last play / seek
    bool Produced = false;        // the ring holds something of this stream
    std::vector<TEffect> Effects; // highest priority first, then in order of creation
    std::vector<TSync> Syncs;
    TSampleRing Ring;
};

bool AcceptsFormat(TStreamKind kind, const std::string& format) {
    switch (kind) {
    case TStreamKind::MP3WAV:
        return format == "mp3" || format == "wav";
    case TStreamKind::WMA:
        return format == "asf";
    case TStreamKind::APE:
        return format == "ape";
    case TStreamKind::FLAC:
        return format == "flac";
    case TStreamKind::Ogg: // Vorbis, Opus, FLAC in Ogg alike
        return format == "ogg";
    case TStreamKind::MP4: // FFmpeg names its MP4/QuickTime demuxer by all its extensions
        return format.find("mp4") != std::string::npos || format.find("m4a") != std::string::npos;
    }
    return false;
}

} // namespace

// Threading contract: every public operation may be called from any thread; FLock guards
// all state below it. The output thread (SDL's callback, via Render) takes FLock for one
// buffer. Sync procs run with FLock held and must not call back into the engine. The
// output device is opened and closed outside FLock, because SDL holds its own device lock
// while it calls Render.
class TAudioEngine final : public IAudioEngine {
  public:
    ~TAudioEngine() override {
        if (FInit) Free();
    }

    uint32_t GetVersion() override { return Ok(kEngineVersion); }

    bool Init(int device, uint32_t freq, uint32_t flags) override {
        {
            std::lock_guard<std::mutex> lock(FLock);
            if (FInit) return Fail(errAlready, false);
            if (device < -1) return Fail(errIllParam, false);
            FScratch.assign(static_cast<size_t>(kChunkFrames) * kOutputChannels, 0.0f);
            FDevice = device;
        }
        // The output rate is always 44 100 Hz, whatever is asked: every stream is resampled to it.
        std::string driver = "none";
        if (device != kDeviceNone) {
            std::string error;
            if (!FOutput.Open(
                    kOutputRate, [this](float* out, int frames) { Render(out, frames); }, error))
                return Fail(errDriver, false);
            driver = FOutput.DriverName();
        }
        std::lock_guard<std::mutex> lock(FLock);
        FDriver = driver;
        FInit = true;
        return Ok(true);
    }

    bool Free() override {
        {
            std::lock_guard<std::mutex> lock(FLock);
            if (!FInit) return Fail(errInit, false);
        }
        FOutput.Close();
        std::lock_guard<std::mutex> lock(FLock);
        FChannels.clear();
        FEffectOwner.clear();
        FSyncOwner.clear();
        FInit = false;
        return Ok(true);
    }

    bool GetInfo(TEngineInfo& info) override {
        std::lock_guard<std::mutex> lock(FLock);
        if (!FInit) return Fail(errInit, false);
        info.EffectsVersion = 9;
        info.Freq = kOutputRate;
        info.Driver = FDriver;
        return Ok(true);
    }

    bool SetConfig(uint32_t option, uint32_t value) override {
        std::lock_guard<std::mutex> lock(FLock);
        switch (option) {
        case kConfigMaxVol:
            if (value == 0) return Fail(errIllParam, false);
            FMaxVol = value;
            return Ok(true);
        case kConfigGVolStream:
            if (value > FMaxVol) return Fail(errIllParam, false);
            FStreamGain = static_cast<float>(value) / static_cast<float>(FMaxVol);
            return Ok(true);
        case kConfigGVolMusic:
            // No tracker modules here; the value is kept for symmetry.
            if (value > FMaxVol) return Fail(errIllParam, false);
            FMusicVol = value;
            return Ok(true);
        default:
            return Fail(errIllParam, false);
        }
    }

    int ErrorGetCode() override { return t_lastError; }

    uint32_t StreamCreateFile(TStreamKind kind, const std::string& nativePath, uint64_t offset,
                              uint64_t length, uint32_t flags) override {
        {
            std::lock_guard<std::mutex> lock(FLock);
            if (!FInit) return Fail(errInit, 0u);
        }
        if (offset != 0 || length != 0) return Fail(errIllParam, 0u);
        // Opening and probing happen outside the lock so playback goes on meanwhile.
        auto ch = std::make_unique<TChannel>();
        std::string error;
        if (!ch->Decoder.Open(nativePath, error)) {
            FILE* f = std::fopen(nativePath.c_str(), "rb");
            if (!f) return Fail(errFileOpen, 0u);
            std::fclose(f);
            return Fail(errFormat, 0u);
        }
        if (!AcceptsFormat(kind, ch->Decoder.FormatName())) return Fail(errFormat, 0u);
        ch->DecodeOnly = (flags & kStreamDecode) != 0;
        ch->LengthFrames = ch->Decoder.LengthFrames();
        std::lock_guard<std::mutex> lock(FLock);
        if (!FInit) return Fail(errInit, 0u);
        ch->Handle = NewHandle();
        uint32_t h = ch->Handle;
        FChannels.emplace(h, std::move(ch));
        return Ok(h);
    }

    bool StreamFree(uint32_t handle) override {
        std::unique_ptr<TChannel> gone; // destroyed after the lock is released
        {
            std::lock_guard<std::mutex> lock(FLock);
            auto it = FChannels.find(handle);
            if (it == FChannels.end()) return Fail(errHandle, false);
            for (auto& e : it->second->Effects)
                FEffectOwner.erase(e.Handle);
            for (auto& s : it->second->Syncs)
                FSyncOwner.erase(s.Handle);
            gone = std::move(it->second);
            FChannels.erase(it);
        }
        return Ok(true);
    }

    bool ChannelPlay(uint32_t handle, bool restart) override {
        std::lock_guard<std::mutex> lock(FLock);
        TChannel* ch = Find(handle);
        if (!ch) return Fail(errHandle, false);
        if (ch->DecodeOnly) return Fail(errNotAvail, false);
        // A stream that has run to its end starts again from the beginning.
        if (restart || ch->Ended) {
            if (ch->PosFrames != 0 || ch->Ended) {
                if (!ch->Decoder.Seek(0)) return Fail(errPosition, false);
                ch->PosFrames = 0;
            }
            ch->Ended = false;
            for (auto& e : ch->Effects)
                e.Filter.Reset();
        }
        ch->Run = TRun::Playing;
        return Ok(true);
    }

    bool ChannelPause(uint32_t handle) override {
        std::lock_guard<std::mutex> lock(FLock);
        TChannel* ch = Find(handle);
        if (!ch) return Fail(errHandle, false);
        if (ch->Run != TRun::Playing) return Fail(errNotAvail, false);
        ch->Run = TRun::Paused;
        return Ok(true);
    }

    bool ChannelStop(uint32_t handle) override {
        std::lock_guard<std::mutex> lock(FLock);
        TChannel* ch = Find(handle);
        if (!ch) return Fail(errHandle, false);
        ch->Run = TRun::Stopped;
        return Ok(true);
    }

    uint32_t ChannelIsActive(uint32_t handle) override {
        std::lock_guard<std::mutex> lock(FLock);
        TChannel* ch = Find(handle);
        if (!ch) return Fail(errHandle, kActiveStopped);
        t_lastError = errOK;
        if (ch->DecodeOnly) return ch->Ended ? kActiveStopped : kActivePlaying;
        switch (ch->Run) {
        case TRun::Playing:
            return kActivePlaying;
        case TRun::Paused:
            return kActivePaused;
        default:
            return kActiveStopped;
        }
    }

    uint32_t ChannelSetSync(uint32_t handle, uint32_t type, uint64_t param, TSyncProc proc) override {
        std::lock_guard<std::mutex> lock(FLock);
        TChannel* ch = Find(handle);
        if (!ch) return Fail(errHandle, 0u);
        if (type != kSyncEnd || !proc) return Fail(errIllParam, 0u);
        uint32_t h = NewHandle();
        ch->Syncs.push_back({h, std::move(proc)});
        FSyncOwner[h] = handle;
        return Ok(h);
    }

    int64_t ChannelGetLength(uint32_t handle) override {
        std::lock_guard<std::mutex> lock(FLock);
        TChannel* ch = Find(handle);
        if (!ch) return Fail(errHandle, int64_t{-1});
        return Ok(ch->LengthFrames * kBytesPerFrame);
    }

    int64_t ChannelGetPosition(uint32_t handle) override {
        std::lock_guard<std::mutex> lock(FLock);
        TChannel* ch = Find(handle);
        if (!ch) return Fail(errHandle, int64_t{-1});
        return Ok(ch->PosFrames * kBytesPerFrame);
    }

    float ChannelBytes2Seconds(uint32_t handle, int64_t bytes) override {
        std::lock_guard<std::mutex> lock(FLock);
        if (!Find(handle)) return Fail(errHandle, -1.0f);
        if (bytes < 0) return Fail(errIllParam, -1.0f);
        return Ok(static_cast<float>(static_cast<double>(bytes) / (kBytesPerFrame * double{kOutputRate})));
    }

    int64_t ChannelSeconds2Bytes(uint32_t handle, float seconds) override {
        std::lock_guard<std::mutex> lock(FLock);
        if (!Find(handle)) return Fail(errHandle, int64_t{-1});
        if (!(seconds >= 0.0f)) return Fail(errIllParam, int64_t{-1});
        return Ok(std::llround(static_cast<double>(seconds) * kOutputRate) * kBytesPerFrame);
    }

    bool ChannelSetPosition(uint32_t handle, int64_t bytes) override {
        std::lock_guard<std::mutex> lock(FLock);
        TChannel* ch = Find(handle);
        if (!ch) return Fail(errHandle, false);
        if (bytes < 0) return Fail(errPosition, false);
        int64_t frame = bytes / kBytesPerFrame;
        if (ch->LengthFrames > 0 && frame > ch->LengthFrames) return Fail(errPosition, false);
        if (!ch->Decoder.Seek(frame)) return Fail(errPosition, false);
        ch->PosFrames = frame;
        ch->Ended = false;
        for (auto& e : ch->Effects)
            e.Filter.Reset();
        return Ok(true);
    }

    uint32_t ChannelGetData(uint32_t handle, void* buffer, uint32_t lengthOrFlags) override {
        std::lock_guard<std::mutex> lock(FLock);
        TChannel* ch = Find(handle);
        if (!ch) return Fail(errHandle, kDataFailed);
        if (!buffer) return Fail(errIllParam, kDataFailed);
        if (lengthOrFlags == kDataFFT512) {
            if (!ch->DecodeOnly && ch->Run == TRun::Stopped) return Fail(errNotAvail, kDataFailed);
            ch->Ring.Latest(FFFTIn.data());
            FFFT.Magnitudes(FFFTIn.data(), static_cast<float*>(buffer));
            return Ok(static_cast<uint32_t>(kFFTBins * sizeof(float)));
        }
        if ((lengthOrFlags & 0x80000000u) != 0 || !ch->DecodeOnly) return Fail(errNotAvail, kDataFailed);
        if (ch->Ended) return Fail(errEnded, kDataFailed);
        int frames = static_cast<int>(lengthOrFlags / kBytesPerFrame);
        int done = 0;
        auto* out = static_cast<float*>(buffer);
        while (done < frames) {
            int want = std::min(frames - done, kChunkFrames);
            int got = Produce(*ch, out + static_cast<size_t>(done) * kOutputChannels, want);
            done += got;
            if (got < want) break;
        }
        return Ok(static_cast<uint32_t>(done * kBytesPerFrame));
    }

    uint32_t ChannelSetFX(uint32_t handle, uint32_t type, int priority) override {
        std::lock_guard<std::mutex> lock(FLock);
        TChannel* ch = Find(handle);
        if (!ch) return Fail(errHandle, 0u);
        if (type != kFXParamEQ) return Fail(errIllParam, 0u);
        TEffect e;
        e.Handle = NewHandle();
        e.Priority = priority;
        TParamEQ defaults;
        defaults.fCenter = 8000.0f;
        defaults.fBandwidth = 12.0f;
        defaults.fGain = 0.0f;
        e.Filter.SetParams(defaults, kOutputRate);
        auto pos = std::find_if(ch->Effects.begin(), ch->Effects.end(),
                                [&](const TEffect& x) { return x.Priority < priority; });
        uint32_t h = e.Handle;
        ch->Effects.insert(pos, std::move(e));
        FEffectOwner[h] = handle;
        return Ok(h);
    }

    bool ChannelRemoveFX(uint32_t handle, uint32_t fx) override {
        std::lock_guard<std::mutex> lock(FLock);
        TChannel* ch = Find(handle);
        if (!ch) return Fail(errHandle, false);
        auto it = std::find_if(ch->Effects.begin(), ch->Effects.end(),
                               [&](const TEffect& e) { return e.Handle == fx; });
        if (it == ch->Effects.end()) return Fail(errHandle, false);
        ch->Effects.erase(it);
        FEffectOwner.erase(fx);
        return Ok(true);
    }

    bool FXSetParameters(uint32_t fx, const TParamEQ& params) override {
        std::lock_guard<std::mutex> lock(FLock);
        TEffect* e = FindEffect(fx);
        if (!e) return Fail(errHandle, false);
        if (!ValidParamEQ(params, kOutputRate)) return Fail(errIllParam, false);
        e->Filter.SetParams(params, kOutputRate);
        return Ok(true);
    }

    bool FXGetParameters(uint32_t fx, TParamEQ& params) override {
        std::lock_guard<std::mutex> lock(FLock);
        TEffect* e = FindEffect(fx);
        if (!e) return Fail(errHandle, false);
        params = e->Filter.Params();
        return Ok(true);
    }

    bool Render(float* out, int frames) override {
        std::lock_guard<std::mutex> lock(FLock);
        std::memset(out, 0, static_cast<size_t>(frames) * kOutputChannels * sizeof(float));
        if (!FInit && FDevice == kDeviceNone) return Fail(errInit, false);
        for (auto& [h, chp] : FChannels) {
            TChannel& ch = *chp;
            if (ch.DecodeOnly || ch.Run != TRun::Playing) continue;
            int done = 0;
            while (done < frames && ch.Run == TRun::Playing) {
                int want = std::min(frames - done, kChunkFrames);
                int got = Produce(ch, FScratch.data(), want);
                float* dst = out + static_cast<size_t>(done) * kOutputChannels;
                for (int i = 0; i < got * kOutputChannels; ++i)
                    dst[i] += FScratch[static_cast<size_t>(i)] * FStreamGain;
                done += got;
                if (got < want) ch.Run = TRun::Stopped;
            }
        }
        return Ok(true);
    }

  private:
    uint32_t NewHandle() { return FNextHandle++; }

    TChannel* Find(uint32_t handle) {
        auto it = FChannels.find(handle);
        return it == FChannels.end() ? nullptr : it->second.get();
    }

    TEffect* FindEffect(uint32_t fx) {
        auto owner = FEffectOwner.find(fx);
        if (owner == FEffectOwner.end()) return nullptr;
        TChannel* ch = Find(owner->second);
        if (!ch) return nullptr;
        for (auto& e : ch->Effects)
            if (e.Handle == fx) return &e;
        return nullptr;
    }

    // Decodes up to `frames` (at most kChunkFrames) through the effects into `out` and the ring.
    // Fewer frames mean the stream has ended: its end syncs fire once, here.
    int Produce(TChannel& ch, float* out, int frames) {
        int got = ch.Ended ? 0 : ch.Decoder.Read(out, frames);
        if (!ch.Effects.empty() && got > 0) {
            TPeakingFilter* filters[64];
            size_t n = 0;
            for (auto& e : ch.Effects) {
                filters[n++] = &e.Filter;
                if (n == std::size(filters)) {
                    TPeakingFilter::ProcessCascade(filters, static_cast<int>(n), out, got);
                    n = 0;
                }
            }
            if (n) TPeakingFilter::ProcessCascade(filters, static_cast<int>(n), out, got);
        }
        ch.Ring.WriteStereo(out, got);
        ch.Produced = true;
        ch.PosFrames += got;
        if (got < frames && !ch.Ended) {
            ch.Ended = true;
            for (auto& s : ch.Syncs)
                s.Proc(s.Handle, ch.Handle);
        }
        return got;
    }

    std::mutex FLock;
    bool FInit = false;
    int FDevice = kDeviceDefault;
    std::string FDriver;
    uint32_t FMaxVol = 10000;
    float FStreamGain = 1.0f;
    uint32_t FMusicVol = 10000;
    uint32_t FNextHandle = 1;
    std::map<uint32_t, std::unique_ptr<TChannel>> FChannels;
    std::map<uint32_t, uint32_t> FEffectOwner; // effect handle -> stream handle
    std::map<uint32_t, uint32_t> FSyncOwner;   // sync handle -> stream handle
    std::vector<float> FScratch;               // one chunk of a stream's output, made at Init
    std::array<float, kFFTSize> FFFTIn{};
    TFFT512 FFFT;
    TSDLOutput FOutput; // not guarded by FLock: opened and closed by Init and Free only
};

std::unique_ptr<IAudioEngine> CreateAudioEngine() {
    return std::make_unique<TAudioEngine>();
}

namespace {
IAudioEngine* g_replacement = nullptr;
}

IAudioEngine& DefaultEngine() {
    if (g_replacement) return *g_replacement;
    static std::unique_ptr<IAudioEngine> real = CreateAudioEngine();
    return *real;
}

void SetDefaultEngine(IAudioEngine* replacement) {
    g_replacement = replacement;
}

} // namespace engine
