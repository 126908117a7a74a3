#pragma once
// The one wrapper around FFmpeg: RAII handles, error text, a decoder that turns any file
// FFmpeg can read into 44 100 Hz interleaved stereo float with accurate seeking, and the
// real DFT the spectrum uses.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

struct AVFormatContext;
struct AVCodecContext;
struct AVFrame;
struct AVPacket;
struct SwrContext;
struct AVTXContext;

namespace engine {

constexpr int kOutputRate = 44100;
constexpr int kOutputChannels = 2;

// What a file may claim and still be played; anything else is refused before a byte is
// converted (a resampler set up for 1 Hz or 637 MHz would need gigabytes).
constexpr int kMinInputRate = 1000;
constexpr int kMaxInputRate = 768000;
constexpr int kMaxInputChannels = 8;

// Text of an FFmpeg error code.
std::string AVErrorText(int code);

struct TFormatCloser {
    void operator()(AVFormatContext* p) const;
};
struct TCodecFree {
    void operator()(AVCodecContext* p) const;
};
struct TFrameFree {
    void operator()(AVFrame* p) const;
};
struct TPacketFree {
    void operator()(AVPacket* p) const;
};
struct TSwrFree {
    void operator()(SwrContext* p) const;
};
struct TTxFree {
    void operator()(AVTXContext* p) const;
};

using TFormatHandle = std::unique_ptr<AVFormatContext, TFormatCloser>;
using TCodecHandle = std::unique_ptr<AVCodecContext, TCodecFree>;
using TFrameHandle = std::unique_ptr<AVFrame, TFrameFree>;
using TPacketHandle = std::unique_ptr<AVPacket, TPacketFree>;
using TSwrHandle = std::unique_ptr<SwrContext, TSwrFree>;
using TTxHandle = std::unique_ptr<AVTXContext, TTxFree>;

// Empty when `rate` and `channels` can be played, else the reason they cannot.
std::string CheckInputFormat(int rate, int channels);

// Decodes the first audio stream of a file. Not thread-safe: one thread uses it at a time.
// Memory stays bounded whatever the file claims: conversion runs in chunks of at most
// kChunkFrames output frames.
class TDecoder {
  public:
    static constexpr int kChunkFrames = 4096;

    TDecoder();
    ~TDecoder();
    TDecoder(const TDecoder&) = delete;
    TDecoder& operator=(const TDecoder&) = delete;

    // False with a reason in `error` when the file cannot be opened, holds no decodable
    // audio, or claims a sample rate or channel count outside what can be played.
    bool Open(const std::string& nativePath, std::string& error);
    // Length in output frames from the container's duration; 0 when unknown.
    int64_t LengthFrames() const { return FLengthFrames; }
    // Fills up to `frames` interleaved stereo frames; fewer only at the end of the stream.
    int Read(float* out, int frames);
    // Short name of the container format ("mp3", "wav", "asf", "ape", ...).
    std::string FormatName() const;
    // Moves to output frame `frame` exactly: seeks before it, then decodes and drops up to it.
    bool Seek(int64_t frame);

  private:
    bool DecodeFrame();
    bool SetupResampler(const AVFrame* frame);
    int ConvertInto(float* dst, int cap);
    bool Refill();

    TFormatHandle FFormat;
    TCodecHandle FCodec;
    TFrameHandle FFrame;
    TPacketHandle FPacket;
    TSwrHandle FSwr;
    int FStream = -1;
    int64_t FStartPts = 0;  // the stream's start time, in its time base
    int64_t FOriginPts = 0; // time stamp of the first output frame when decoding from the start
    bool FOriginKnown = false;
    int64_t FLengthFrames = 0;
    int64_t FSkipTo = -1; // after a seek: drop output before this frame
    // After a seek, once the first frame is decoded: the output frame the next converted sample
    // is. Negative when the decoder restarts in a codec's start-up delay (an Ogg Opus page 0).
    std::optional<int64_t> FSkipAt;
    int FSwrRate = 0, FSwrFormat = -1;
    uint64_t FSwrLayoutKey = 0;
    bool FHaveFrame = false; // FFrame holds input not yet fed to the resampler
    int FFed = 0;            // samples of FFrame already fed
    bool FDrained = false;   // the decoder has been told the input ended
    bool FInputEnded = false;
    bool FSwrFlushed = false;
    bool FFailed = false;
    std::vector<float> FPending; // kChunkFrames frames, made once
    int FPendingPos = 0, FPendingLen = 0;
};

// Forward real DFT through FFmpeg's av_tx: `size` real samples in, size / 2 + 1 complex
// bins out (interleaved real, imaginary). Set up once; Run allocates nothing.
class TRealDFT {
  public:
    explicit TRealDFT(int size);
    bool Ok() const { return FCtx != nullptr; }
    // `in`: size floats (may be overwritten); `out`: size + 2 floats. Both 64-byte aligned.
    void Run(float* in, float* out);

  private:
    TTxHandle FCtx;
    void (*FFn)(AVTXContext*, void*, void*, std::ptrdiff_t) = nullptr;
};

} // namespace engine
