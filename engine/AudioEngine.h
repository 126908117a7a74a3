#pragma once
// The audio engine's interface: streams from files (MP3/WAV, WMA, APE, FLAC, Ogg Vorbis and
// Opus, MP4 AAC/ALAC), play / pause /
// stop, positions in bytes of the output format (44 100 Hz stereo 32-bit float, 8 bytes a
// frame), a per-stream ten-band parametric equaliser, global volume 0..255, an FFT of
// what is being heard, and an end-of-stream notification. The player talks to it only
// through this interface, so a test can put a replacement in its place.
//
// Errors: an operation that fails returns 0 / false / -1 and sets the calling thread's
// last error code (ErrorGetCode); a successful one sets it to errOK.
#include "engine/Equalizer.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace engine {

// Upper 16 bits of GetVersion(): the interface revision the player was written against.
constexpr uint32_t kInterfaceVersion = 0x0203;
constexpr uint32_t kEngineVersion = (kInterfaceVersion << 16) | 0x0001;

enum TEngineError : int {
    errOK = 0,
    errMemory = 1,
    errFileOpen = 2,  // the file cannot be opened
    errDriver = 3,    // no output device, not even the silent one
    errHandle = 4,    // not a valid stream or effect handle
    errFormat = 5,    // not a supported audio format
    errPosition = 6,  // position out of range
    errInit = 7,      // Init has not been called successfully
    errAlready = 8,   // already initialised
    errIllParam = 9,  // a parameter is out of range
    errNotAvail = 10, // not available for this stream (e.g. FFT of a stream that never played)
    errEnded = 11,    // a decode-only stream has nothing more
    errUnknown = 99,
};

// Init's device: the default output, or none (the caller pulls output with Render).
constexpr int kDeviceDefault = -1;
constexpr int kDeviceNone = 0;

// Stream creation flags.
constexpr uint32_t kStreamSampleFX = 0x80;   // accepted; every stream can take effects
constexpr uint32_t kStreamDecode = 0x200000; // decode only: read with GetData, never output

// IsActive results.
constexpr uint32_t kActiveStopped = 0;
constexpr uint32_t kActivePlaying = 1;
constexpr uint32_t kActiveStalled = 2;
constexpr uint32_t kActivePaused = 3;

// GetData: the FFT of the latest 512 samples heard, as 256 magnitudes (see FFTAnalyser.h for the scale).
constexpr uint32_t kDataFFT512 = 0x80000000;
constexpr uint32_t kDataFailed = 0xFFFFFFFF;

// SetConfig options: the volume scale, and the global volume of streams and of music.
constexpr uint32_t kConfigMaxVol = 3;
constexpr uint32_t kConfigGVolStream = 5;
constexpr uint32_t kConfigGVolMusic = 6;

// Effect types.
constexpr uint32_t kFXParamEQ = 7;

// Sync types: the end of the stream.
constexpr uint32_t kSyncEnd = 2;

// Which opener a file goes through (each accepts only its own containers).
enum class TStreamKind { MP3WAV, WMA, APE, FLAC, Ogg, MP4 };

struct TEngineInfo {
    uint32_t EffectsVersion = 0; // 8 or more: the parametric equaliser can be used
    uint32_t Freq = 0;           // output rate
    std::string Driver;          // the output driver in use
};

// Called on the engine's output thread (or the thread that calls Render / GetData) with
// the engine's lock held: it must not call the engine; hand work to another thread.
using TSyncProc = std::function<void(uint32_t sync, uint32_t channel)>;

class IAudioEngine {
  public:
    virtual ~IAudioEngine() = default;

    virtual uint32_t GetVersion() = 0;
    virtual bool Init(int device, uint32_t freq, uint32_t flags) = 0;
    virtual bool Free() = 0;
    virtual bool GetInfo(TEngineInfo& info) = 0;
    virtual bool SetConfig(uint32_t option, uint32_t value) = 0;
    virtual int ErrorGetCode() = 0;

    // 0 on failure. `offset` and `length` select part of the file (0, 0: all of it).
    virtual uint32_t StreamCreateFile(TStreamKind kind, const std::string& nativePath, uint64_t offset,
                                      uint64_t length, uint32_t flags) = 0;
    virtual bool StreamFree(uint32_t handle) = 0;

    // `restart`: play from the beginning; otherwise resume where it was.
    virtual bool ChannelPlay(uint32_t handle, bool restart) = 0;
    virtual bool ChannelPause(uint32_t handle) = 0;
    virtual bool ChannelStop(uint32_t handle) = 0;
    virtual uint32_t ChannelIsActive(uint32_t handle) = 0;
    // Each added sync fires every time the stream reaches its end. Returns the sync's handle.
    virtual uint32_t ChannelSetSync(uint32_t handle, uint32_t type, uint64_t param, TSyncProc proc) = 0;

    // Byte counts; -1 on error.
    virtual int64_t ChannelGetLength(uint32_t handle) = 0;
    virtual int64_t ChannelGetPosition(uint32_t handle) = 0;
    virtual float ChannelBytes2Seconds(uint32_t handle, int64_t bytes) = 0;
    virtual int64_t ChannelSeconds2Bytes(uint32_t handle, float seconds) = 0;
    // Exact to the sample, not only to a key frame.
    virtual bool ChannelSetPosition(uint32_t handle, int64_t bytes) = 0;

    // kDataFFT512: 256 floats into `buffer`, returns 1024. A decode-only stream also takes a byte
    // count: it decodes that many bytes (through its effects) into `buffer` and returns how many.
    // kDataFailed on failure.
    virtual uint32_t ChannelGetData(uint32_t handle, void* buffer, uint32_t lengthOrFlags) = 0;

    virtual uint32_t ChannelSetFX(uint32_t handle, uint32_t type, int priority) = 0;
    virtual bool ChannelRemoveFX(uint32_t handle, uint32_t fx) = 0;
    virtual bool FXSetParameters(uint32_t fx, const TParamEQ& params) = 0;
    virtual bool FXGetParameters(uint32_t fx, TParamEQ& params) = 0;

    // Only with kDeviceNone: produces the next `frames` of output into `out` (interleaved
    // stereo), as the device would, at the caller's pace.
    virtual bool Render(float* out, int frames) = 0;
};

// A new real engine (FFmpeg decoding, SDL output).
std::unique_ptr<IAudioEngine> CreateAudioEngine();

// The engine the program uses, made on first use; tests may put another in its place
// (nullptr restores the real one). The caller keeps ownership of a replacement.
IAudioEngine& DefaultEngine();
void SetDefaultEngine(IAudioEngine* replacement);

} // namespace engine
