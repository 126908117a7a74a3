/*
 * Implements IAudioEngine over file streams that are either played, with a TPlayStream and its own
 * decoder thread mixed by the output, or decode-only, read by the caller through ChannelGetData.
 * Streams, syncs and effects take handles from one counter. Control calls work under FLock, while
 * the output thread mixes from an atomically published TMixList. A sequence counter lets the
 * control side wait out a buffer before a stream it removed is destroyed. Each thread gets its own
 * error code and text through Fail and Ok.
 */
#include "engine/AudioEngine.h"

#include "engine/FFTAnalyser.h"
#include "engine/FFmpeg.h"
#include "engine/PlayStream.h"
#include "engine/SDLOutput.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

namespace engine {

namespace {

// Per-thread last error, read back by ErrorGetCode and ErrorGetText; calls set it through Fail or
// Ok, so two threads never see each other's errors.
thread_local int t_lastError = errOK;
thread_local std::string t_lastText;

// Lengths and positions are handed out in bytes of output frames: a position of 1000 frames is
// reported as 1000 × kBytesPerFrame.
constexpr int kBytesPerFrame = kOutputChannels * static_cast<int>(sizeof(float));
// Largest block ChannelGetData asks Decode for at once.
constexpr int kChunkFrames = 4096;

// Records the error for this thread and returns the given failure value, so a call can end with
// `return Fail(code, value)`.
template <typename T> T Fail(int code, T result, std::string text = {}) {
    t_lastError = code;
    t_lastText = std::move(text);
    return result;
}
// Clears this thread's error and passes the result through.
template <typename T> T Ok(T result) {
    t_lastError = errOK;
    t_lastText.clear();
    return result;
}

struct TEffect {
    uint32_t Handle = 0;
    int Priority = 0;
    TPeakingFilter Filter; // a decode-only stream runs it here; a playing one only keeps its parameters
};

struct TSync {
    uint32_t Handle = 0;
    TSyncProc Proc;
};

// A stream as the control side sees it. A decode-only stream decodes here, on the caller's
// thread; any other has a TPlayStream with its own decoder thread.
struct TChannel {
    uint32_t Handle = 0;
    bool DecodeOnly = false;
    // Taken from the decoder at creation; ChannelSetPosition checks the bound only when this is
    // above 0.
    int64_t LengthFrames = 0;
    std::vector<TEffect> Effects; // highest priority first, then in order of creation
    std::unique_ptr<TPlayStream> Stream;
    // Decode-only.
    std::unique_ptr<TDecoder> Decoder;
    // Frames Decode has returned so far; Ended is set once a read comes back short, after which
    // Decode reads nothing and ChannelGetData reports errEnded until a seek clears it.
    int64_t PosFrames = 0;
    bool Ended = false;
    std::vector<TSync> Syncs;
    // Recent decoded output of a decode-only stream, from which its spectrum is taken.
    TSampleRing Ring;
};

// The streams the output mixes; replaced whole, never changed in place.
struct TMixList {
    // Raw pointers: the TChannels in FChannels own these streams.
    std::vector<TPlayStream*> Streams;
};

// Compares the demuxer name the decoder reports with the stream kind the caller asked for, so a
// file opened through the wrong kind is refused with errFormat.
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

// FLock guards every field down to FOutput; the output thread never takes it and reads only
// FMix, FStreamGain, the streams' rings and atomics, and writes FCallbackSeq and the
// underrun figures. The device is opened and closed outside FLock, because SDL holds its
// own device lock while it calls Mix.
class TAudioEngine final : public IAudioEngine {
  public:
    ~TAudioEngine() override {
        // Not through Free: an engine destroyed at exit outlives the thread's error state, and
        // a destructor has no caller to report to.
        if (FInit) Release();
    }

    uint32_t GetVersion() override { return Ok(kEngineVersion); }

    // Checks and records the device under the lock, opens the SDL output outside it (SDL calls Mix
    // while holding its own device lock), then marks the engine ready. With kDeviceNone no device
    // is opened and Render drives the output.
    bool Init(int device, uint32_t freq, uint32_t flags) override {
        {
            std::lock_guard<std::mutex> lock(FLock);
            if (FInit) return Fail(errAlready, false);
            // Any device number below -1 is refused.
            if (device < -1) return Fail(errIllParam, false);
            FDevice = device;
        }
        // The output rate is always 44 100 Hz, whatever is asked: every stream is resampled to it.
        std::string driver = "none", warning;
        if (device != kDeviceNone) {
            std::string error;
            if (!FOutput.Open(
                    kOutputRate, [this](float* out, int frames) { Mix(out, frames, false); }, error))
                return Fail(errDriver, false, error);
            driver = FOutput.DriverName();
            warning = FOutput.Warning();
        }
        std::lock_guard<std::mutex> lock(FLock);
        FDriver = driver;
        FInit = true;
        // Success with a warning: the code is errOK but the text holds the driver's warning, so
        // the caller can still show it.
        t_lastError = errOK;
        t_lastText = warning;
        return true;
    }

    bool Free() override {
        {
            std::lock_guard<std::mutex> lock(FLock);
            if (!FInit) return Fail(errInit, false);
        }
        // Release closes the device before taking FLock, so the lock is not held here.
        Release();
        return Ok(true);
    }

    bool GetInfo(TEngineInfo& info) override {
        std::lock_guard<std::mutex> lock(FLock);
        if (!FInit) return Fail(errInit, false);
        info.EffectsVersion = 9;
        info.Freq = kOutputRate;
        info.Driver = FDriver;
        info.Underruns = FUnderruns.load(std::memory_order_relaxed);
        info.LongestGapFrames = FLongestGap.load(std::memory_order_relaxed);
        return Ok(true);
    }

    // The stream gain is value / FMaxVol: with FMaxVol 10000 and value 5000, Mix scales every
    // stream by 0.5. Changing FMaxVol later does not rescale a gain already set.
    bool SetConfig(uint32_t option, uint32_t value) override {
        std::lock_guard<std::mutex> lock(FLock);
        switch (option) {
        case kConfigMaxVol:
            if (value == 0) return Fail(errIllParam, false);
            FMaxVol = value;
            return Ok(true);
        case kConfigGVolStream:
            if (value > FMaxVol) return Fail(errIllParam, false);
            FStreamGain.store(static_cast<float>(value) / static_cast<float>(FMaxVol),
                              std::memory_order_relaxed);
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
    std::string ErrorGetText() override { return t_lastText; }

    uint32_t StreamCreateFile(TStreamKind kind, const std::string& nativePath, uint64_t offset,
                              uint64_t length, uint32_t flags) override {
        {
            std::lock_guard<std::mutex> lock(FLock);
            if (!FInit) return Fail(errInit, 0u);
        }
        // Only whole files: a nonzero offset or length is refused.
        if (offset != 0 || length != 0) return Fail(errIllParam, 0u);
        // Opening and probing happen outside the lock so playback goes on meanwhile.
        auto decoder = std::make_unique<TDecoder>();
        std::string error;
        if (!decoder->Open(nativePath, error)) {
            // When the file itself opens for reading, the decoder's failure is a format problem;
            // otherwise it is an open error. Both carry the decoder's text.
            FILE* f = std::fopen(nativePath.c_str(), "rb");
            if (!f) return Fail(errFileOpen, 0u, error);
            std::fclose(f);
            return Fail(errFormat, 0u, error);
        }
        if (!AcceptsFormat(kind, decoder->FormatName()))
            return Fail(errFormat, 0u,
                        "a " + decoder->FormatName() + " file does not go through this opener");
        auto ch = std::make_unique<TChannel>();
        ch->DecodeOnly = (flags & kStreamDecode) != 0;
        ch->LengthFrames = decoder->LengthFrames();
        if (ch->DecodeOnly)
            ch->Decoder = std::move(decoder);
        else
            ch->Stream = std::make_unique<TPlayStream>(std::move(decoder));
        std::lock_guard<std::mutex> lock(FLock);
        // Free may have run while the file was being opened; the new channel is then dropped with
        // its unique_ptr.
        if (!FInit) return Fail(errInit, 0u);
        ch->Handle = NewHandle();
        const uint32_t h = ch->Handle;
        TPlayStream* stream = ch->Stream.get();
        FChannels.emplace(h, std::move(ch));
        if (stream) {
            stream->Start();
            TMixList next;
            // The published list is copied and extended, never changed in place, because the
            // output may be reading it.
            if (const TMixList* now = FMixOwned.get()) next = *now;
            next.Streams.push_back(stream);
            PublishMix(std::move(next));
        }
        return Ok(h);
    }

    bool StreamFree(uint32_t handle) override {
        // The whole channel leaves the map under the lock, but its destruction waits until the
        // lock is released.
        std::unique_ptr<TChannel> gone; // destroyed (its decoder thread stopped) after the lock is released
        {
            std::lock_guard<std::mutex> lock(FLock);
            auto it = FChannels.find(handle);
            if (it == FChannels.end()) return Fail(errHandle, false);
            // Its effect handles are unregistered so FX calls on them fail with errHandle.
            for (auto& e : it->second->Effects)
                FEffectOwner.erase(e.Handle);
            gone = std::move(it->second);
            FChannels.erase(it);
            if (gone->Stream) {
                TMixList next;
                // A played stream was put in a published list when it was created, so FMixOwned is
                // set here; PublishMix waits out a buffer in progress before `gone` is destroyed.
                for (TPlayStream* s : FMixOwned->Streams)
                    if (s != gone->Stream.get()) next.Streams.push_back(s);
                PublishMix(std::move(next));
            }
        }
        return Ok(true);
    }

    bool ChannelPlay(uint32_t handle, bool restart) override {
        std::lock_guard<std::mutex> lock(FLock);
        TChannel* ch = Find(handle);
        if (!ch) return Fail(errHandle, false);
        if (ch->DecodeOnly) return Fail(errNotAvail, false);
        TPlayStream& s = *ch->Stream;
        // A stream that has run to its end starts again from the beginning.
        const bool ended = s.Ended();
        // Cases: not ended and no restart primes; restart at position 0 also primes, as there is
        // nothing to rewind; restart elsewhere, or any ended stream, seeks to 0 first.
        if ((restart || ended) && (ended || s.Position() != 0)) {
            if (!s.Seek(0)) return Fail(errPosition, false);
        } else {
            s.Prime(); // equaliser changes made before Play are heard from its first sample
        }
        s.SetRun(TRun::Playing);
        return Ok(true);
    }

    bool ChannelPause(uint32_t handle) override {
        std::lock_guard<std::mutex> lock(FLock);
        TChannel* ch = Find(handle);
        if (!ch) return Fail(errHandle, false);
        // Decode-only streams cannot pause, and PauseIfPlaying fails unless the stream is playing;
        // both give errNotAvail.
        if (ch->DecodeOnly || !ch->Stream->PauseIfPlaying()) return Fail(errNotAvail, false);
        return Ok(true);
    }

    bool ChannelStop(uint32_t handle) override {
        std::lock_guard<std::mutex> lock(FLock);
        TChannel* ch = Find(handle);
        if (!ch) return Fail(errHandle, false);
        // A decode-only stream has nothing to stop; the call still succeeds.
        if (ch->Stream) ch->Stream->SetRun(TRun::Stopped);
        return Ok(true);
    }

    uint32_t ChannelIsActive(uint32_t handle) override {
        std::lock_guard<std::mutex> lock(FLock);
        TChannel* ch = Find(handle);
        if (!ch) return Fail(errHandle, kActiveStopped);
        t_lastError = errOK;
        t_lastText.clear();
        // A decode-only stream counts as playing until Decode marks it ended.
        if (ch->DecodeOnly) return ch->Ended ? kActiveStopped : kActivePlaying;
        switch (ch->Stream->Run()) {
        case TRun::Playing:
            return kActivePlaying;
        case TRun::Paused:
            return kActivePaused;
        default:
            return kActiveStopped;
        }
    }

    // Only end syncs with a callback are accepted. A played stream gets a wrapper that passes the
    // sync and stream handles; a decode-only stream keeps the sync in Syncs, and Decode calls it
    // on the reading thread inside ChannelGetData with FLock held.
    uint32_t ChannelSetSync(uint32_t handle, uint32_t type, uint64_t param, TSyncProc proc) override {
        std::lock_guard<std::mutex> lock(FLock);
        TChannel* ch = Find(handle);
        if (!ch) return Fail(errHandle, 0u);
        if (type != kSyncEnd || !proc) return Fail(errIllParam, 0u);
        const uint32_t h = NewHandle();
        if (ch->Stream)
            ch->Stream->AddSync([h, handle, proc = std::move(proc)] { proc(h, handle); });
        else
            ch->Syncs.push_back({h, std::move(proc)});
        return Ok(h);
    }

    int64_t ChannelGetLength(uint32_t handle) override {
        std::lock_guard<std::mutex> lock(FLock);
        TChannel* ch = Find(handle);
        if (!ch) return Fail(errHandle, int64_t{-1});
        // With a length of 441000 frames this returns 441000 × kBytesPerFrame.
        return Ok(ch->LengthFrames * kBytesPerFrame);
    }

    int64_t ChannelGetPosition(uint32_t handle) override {
        std::lock_guard<std::mutex> lock(FLock);
        TChannel* ch = Find(handle);
        if (!ch) return Fail(errHandle, int64_t{-1});
        return Ok((ch->Stream ? ch->Stream->Position() : ch->PosFrames) * kBytesPerFrame);
    }

    float ChannelBytes2Seconds(uint32_t handle, int64_t bytes) override {
        std::lock_guard<std::mutex> lock(FLock);
        if (!Find(handle)) return Fail(errHandle, -1.0f);
        if (bytes < 0) return Fail(errIllParam, -1.0f);
        // Every stream is resampled to kOutputRate, so the handle is only checked: at 44 100 Hz,
        // 44100 × kBytesPerFrame bytes give 1.0 s.
        return Ok(static_cast<float>(static_cast<double>(bytes) / (kBytesPerFrame * double{kOutputRate})));
    }

    int64_t ChannelSeconds2Bytes(uint32_t handle, float seconds) override {
        std::lock_guard<std::mutex> lock(FLock);
        if (!Find(handle)) return Fail(errHandle, int64_t{-1});
        // Written as !(seconds >= 0) so that negative values and NaN are both refused.
        if (!(seconds >= 0.0f)) return Fail(errIllParam, int64_t{-1});
        // Seconds are rounded to whole frames before scaling, so the result is always a whole
        // number of frames: 1.5 s gives 66150 frames.
        return Ok(std::llround(static_cast<double>(seconds) * kOutputRate) * kBytesPerFrame);
    }

    bool ChannelSetPosition(uint32_t handle, int64_t bytes) override {
        std::lock_guard<std::mutex> lock(FLock);
        TChannel* ch = Find(handle);
        if (!ch) return Fail(errHandle, false);
        if (bytes < 0) return Fail(errPosition, false);
        // Byte offsets are cut down to whole frames. The end frame itself is allowed, and an
        // unknown length (0) skips the bound.
        const int64_t frame = bytes / kBytesPerFrame;
        if (ch->LengthFrames > 0 && frame > ch->LengthFrames) return Fail(errPosition, false);
        if (ch->Stream) {
            if (!ch->Stream->Seek(frame)) return Fail(errPosition, false);
            return Ok(true);
        }
        if (!ch->Decoder->Seek(frame)) return Fail(errPosition, false);
        // Clearing Ended lets reading go on after a seek back from the end, and each effect's
        // filter is reset for the jump.
        ch->PosFrames = frame;
        ch->Ended = false;
        for (auto& e : ch->Effects)
            e.Filter.Reset();
        return Ok(true);
    }

    // Two modes. kDataFFT512 writes kFFTBins magnitudes of the latest samples. Any other value is
    // a byte count to decode, allowed only for decode-only streams and without the top bit set.
    uint32_t ChannelGetData(uint32_t handle, void* buffer, uint32_t lengthOrFlags) override {
        std::lock_guard<std::mutex> lock(FLock);
        TChannel* ch = Find(handle);
        if (!ch) return Fail(errHandle, kDataFailed);
        if (!buffer) return Fail(errIllParam, kDataFailed);
        if (lengthOrFlags == kDataFFT512) {
            if (ch->Stream) {
                if (ch->Stream->Run() == TRun::Stopped) return Fail(errNotAvail, kDataFailed);
                // FFFTIn is shared scratch space, used only under FLock.
                ch->Stream->Spectrum(FFFTIn.data());
            } else {
                ch->Ring.Latest(FFFTIn.data());
            }
            FFFT.Magnitudes(FFFTIn.data(), static_cast<float*>(buffer));
            return Ok(static_cast<uint32_t>(kFFTBins * sizeof(float)));
        }
        if ((lengthOrFlags & 0x80000000u) != 0 || !ch->DecodeOnly) return Fail(errNotAvail, kDataFailed);
        if (ch->Ended) return Fail(errEnded, kDataFailed);
        // The byte count is cut to whole frames, so 5 × kBytesPerFrame + 3 reads 5 frames. The
        // return value is the bytes actually written, fewer at the end.
        const int frames = static_cast<int>(lengthOrFlags / kBytesPerFrame);
        int done = 0;
        auto* out = static_cast<float*>(buffer);
        while (done < frames) {
            const int want = std::min(frames - done, kChunkFrames);
            const int got = Decode(*ch, out + static_cast<size_t>(done) * kOutputChannels, want);
            done += got;
            // A short read means the end; Decode has already set Ended and fired the syncs.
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
        // A new band starts flat (0 dB gain) until its parameters are set.
        TParamEQ defaults;
        defaults.fCenter = 8000.0f;
        defaults.fBandwidth = 12.0f;
        defaults.fGain = 0.0f;
        e.Filter.SetParams(defaults, kOutputRate);
        // Inserted before the first effect of lower priority, so equal priorities keep their
        // creation order: with priorities [5, 3], a new 3 goes last, giving [5, 3, 3].
        auto pos = std::find_if(ch->Effects.begin(), ch->Effects.end(),
                                [&](const TEffect& x) { return x.Priority < priority; });
        const uint32_t h = e.Handle;
        ch->Effects.insert(pos, e);
        // Lets FX calls find the owning stream from the effect handle alone.
        FEffectOwner[h] = handle;
        SendEffects(*ch);
        return Ok(h);
    }

    bool ChannelRemoveFX(uint32_t handle, uint32_t fx) override {
        std::lock_guard<std::mutex> lock(FLock);
        TChannel* ch = Find(handle);
        if (!ch) return Fail(errHandle, false);
        auto it = std::find_if(ch->Effects.begin(), ch->Effects.end(),
                               [&](const TEffect& e) { return e.Handle == fx; });
        // An effect that belongs to another stream is refused as well.
        if (it == ch->Effects.end()) return Fail(errHandle, false);
        ch->Effects.erase(it);
        FEffectOwner.erase(fx);
        SendEffects(*ch);
        return Ok(true);
    }

    bool FXSetParameters(uint32_t fx, const TParamEQ& params) override {
        std::lock_guard<std::mutex> lock(FLock);
        TChannel* ch = nullptr;
        TEffect* e = FindEffect(fx, &ch);
        if (!e) return Fail(errHandle, false);
        if (!ValidParamEQ(params, kOutputRate)) return Fail(errIllParam, false);
        e->Filter.SetParams(params, kOutputRate);
        // The played stream receives the whole chain again; a decode-only stream uses the updated
        // filter on its next read.
        SendEffects(*ch);
        return Ok(true);
    }

    bool FXGetParameters(uint32_t fx, TParamEQ& params) override {
        std::lock_guard<std::mutex> lock(FLock);
        TEffect* e = FindEffect(fx, nullptr);
        if (!e) return Fail(errHandle, false);
        params = e->Filter.Params();
        return Ok(true);
    }

    // Only for an engine without a device: the caller pulls each buffer, and Mix waits for the
    // streams' data. When not initialised, out is zeroed; when a device is open, out is left
    // untouched.
    bool Render(float* out, int frames) override {
        {
            std::lock_guard<std::mutex> lock(FLock);
            if (!FInit) {
                std::memset(out, 0, static_cast<size_t>(frames) * kBytesPerFrame);
                return Fail(errInit, false);
            }
            if (FDevice != kDeviceNone) return Fail(errNotAvail, false); // the device is the output
        }
        Mix(out, frames, true);
        return Ok(true);
    }

  private:
    // Closes the device and drops every stream and effect; reports nothing.
    void Release() {
        // The device is closed first and outside FLock, so no callback is mixing while the streams
        // are torn down.
        FOutput.Close();
        std::lock_guard<std::mutex> lock(FLock);
        // The empty list is published before FChannels is cleared, so no output buffer can still
        // reach a stream being destroyed.
        PublishMix({});
        FChannels.clear(); // stops the decoder threads
        FEffectOwner.clear();
        FInit = false;
    }

    // Starts at 1, so 0 is never a handle and can be returned as failure. Streams, syncs and
    // effects share this counter, so their handles never collide.
    uint32_t NewHandle() { return FNextHandle++; }

    TChannel* Find(uint32_t handle) {
        auto it = FChannels.find(handle);
        return it == FChannels.end() ? nullptr : it->second.get();
    }

    // Finds the owning stream through FEffectOwner, then scans its chain; owner may be null when
    // the caller does not need it.
    TEffect* FindEffect(uint32_t fx, TChannel** owner) {
        auto it = FEffectOwner.find(fx);
        if (it == FEffectOwner.end()) return nullptr;
        TChannel* ch = Find(it->second);
        if (!ch) return nullptr;
        for (auto& e : ch->Effects)
            if (e.Handle == fx) {
                if (owner) *owner = ch;
                return &e;
            }
        return nullptr;
    }

    // A playing stream's decoder gets the whole chain again; it works out what changed.
    // Without a device the caller sets the pace, so the change is in place before it
    // renders again, and what it renders does not depend on thread timing.
    void SendEffects(TChannel& ch) {
        // Decode-only streams run their filters themselves in Decode.
        if (!ch.Stream) return;
        std::vector<TParamEQ> chain;
        chain.reserve(ch.Effects.size());
        for (const auto& e : ch.Effects)
            chain.push_back(e.Filter.Params());
        ch.Stream->SetEffects(std::move(chain));
        if (FDevice == kDeviceNone) ch.Stream->Barrier();
    }

    // Decode-only: up to `frames` (at most kChunkFrames) through the effects into `out` and the
    // spectrum ring. Fewer frames mean the stream has ended: its end syncs fire once, here.
    int Decode(TChannel& ch, float* out, int frames) {
        // Once ended, the stream reads nothing more, so got is 0.
        const int got = ch.Ended ? 0 : ch.Decoder->Read(out, frames);
        if (!ch.Effects.empty() && got > 0) {
            // Filters go to ProcessCascade in batches of at most 64, in chain order: 70 effects
            // give a cascade of 64, then one of 6.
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
        ch.PosFrames += got;
        // Checking Ended makes the end syncs fire only once per end; a seek that clears Ended
        // allows them again.
        if (got < frames && !ch.Ended) {
            ch.Ended = true;
            for (auto& s : ch.Syncs)
                s.Proc(s.Handle, ch.Handle);
        }
        return got;
    }

    // Replaces what the output mixes, and returns once no output buffer can still be using
    // the old list (so a stream taken out of it may be destroyed).
    void PublishMix(TMixList next) {
        // A buffer that starts after the store loads the new list. An odd count means one may be
        // running with the old list, so this waits until the count moves on: at 7 it waits for 8,
        // at 6 it does not wait. Only then is the old list freed through FMixOwned.
        auto fresh = std::make_unique<TMixList>(std::move(next));
        FMix.store(fresh.get(), std::memory_order_seq_cst);
        const uint64_t seq = FCallbackSeq.load(std::memory_order_seq_cst);
        if (seq & 1) {
            while (FCallbackSeq.load(std::memory_order_acquire) == seq)
                std::this_thread::yield();
        }
        FMixOwned = std::move(fresh);
    }

    // The output: SDL's callback, or Render.
    void Mix(float* out, int frames, bool wait) {
        // The first increment makes the count odd before the list is loaded, which PublishMix
        // relies on; the last makes it even again.
        FCallbackSeq.fetch_add(1, std::memory_order_seq_cst);
        // The buffer starts silent and each stream adds into it at the shared gain.
        std::memset(out, 0, static_cast<size_t>(frames) * kBytesPerFrame);
        const TMixList* list = FMix.load(std::memory_order_seq_cst);
        const float gain = FStreamGain.load(std::memory_order_relaxed);
        if (list)
            for (TPlayStream* s : list->Streams) {
                const TMixResult r = s->MixInto(out, frames, gain, wait);
                // A buffer in which a stream could not supply every frame counts as one underrun;
                // FLongestGap keeps the largest gap reported.
                if (r.Missing > 0) {
                    FUnderruns.fetch_add(1, std::memory_order_relaxed);
                    if (r.Gap > FLongestGap.load(std::memory_order_relaxed))
                        FLongestGap.store(r.Gap, std::memory_order_relaxed);
                }
            }
        FCallbackSeq.fetch_add(1, std::memory_order_release);
    }

    std::mutex FLock;
    bool FInit = false;
    int FDevice = kDeviceDefault;
    std::string FDriver;
    uint32_t FMaxVol = 10000;
    // Only stored; nothing reads it back.
    uint32_t FMusicVol = 10000;
    uint32_t FNextHandle = 1;
    std::map<uint32_t, std::unique_ptr<TChannel>> FChannels;
    std::map<uint32_t, uint32_t> FEffectOwner; // effect handle -> stream handle
    std::array<float, kFFTSize> FFFTIn{};
    TFFT512 FFFT;
    std::unique_ptr<TMixList> FMixOwned; // what FMix points to
    TSDLOutput FOutput;                  // opened and closed by Init and Free only, outside FLock

    // Shared with the output.
    std::atomic<const TMixList*> FMix{nullptr};
    std::atomic<uint64_t> FCallbackSeq{0}; // odd while an output buffer is being mixed
    std::atomic<float> FStreamGain{1.0f};
    std::atomic<uint64_t> FUnderruns{0};
    std::atomic<int64_t> FLongestGap{0};
};

// Each call makes a separate engine with its own streams and device.
std::unique_ptr<IAudioEngine> CreateAudioEngine() {
    return std::make_unique<TAudioEngine>();
}

namespace {
IAudioEngine* g_replacement = nullptr;
}

// The replacement when one is set; otherwise one engine made on first use and kept until exit.
IAudioEngine& DefaultEngine() {
    if (g_replacement) return *g_replacement;
    static std::unique_ptr<IAudioEngine> real = CreateAudioEngine();
    return *real;
}

// The pointer is not owned; nullptr goes back to the real engine.
void SetDefaultEngine(IAudioEngine* replacement) {
    g_replacement = replacement;
}

} // namespace engine
