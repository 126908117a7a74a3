#pragma once
// The one wrapper around FFmpeg: RAII handles, error text, and a decoder that turns
// any file FFmpeg can read into 44 100 Hz interleaved stereo float with accurate seeking.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct AVFormatContext;
struct AVCodecContext;
struct AVFrame;
struct AVPacket;
struct SwrContext;

namespace engine {

constexpr int kOutputRate = 44100;
constexpr int kOutputChannels = 2;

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

using TFormatHandle = std::unique_ptr<AVFormatContext, TFormatCloser>;
using TCodecHandle = std::unique_ptr<AVCodecContext, TCodecFree>;
using TFrameHandle = std::unique_ptr<AVFrame, TFrameFree>;
using TPacketHandle = std::unique_ptr<AVPacket, TPacketFree>;
using TSwrHandle = std::unique_ptr<SwrContext, TSwrFree>;

// Decodes the first audio stream of a file. Not thread-safe: the owner serialises calls.
class TDecoder {
  public:
    TDecoder();
    ~TDecoder();
    TDecoder(const TDecoder&) = delete;
    TDecoder& operator=(const TDecoder&) = delete;

    // False with a reason in `error` when the file cannot be opened or holds no decodable audio.
    bool Open(const std::string& nativePath, std::string& error);
    // Length in output frames from the container's duration; 0 when unknown.
    int64_t LengthFrames() const { return FLengthFrames; }
    // Fills up to `frames` interleaved stereo frames; fewer only at the end of the stream.
    int Read(float* out, int frames);
    // Short name of the container format ("mp3", "wav", "asf", "ape", ...).
    std::string FormatName() const;
    bool AtEnd() const { return FEnded && FPendingPos >= FPending.size(); }
    // Moves to output frame `frame` exactly: seeks before it, then decodes and drops up to it.
    bool Seek(int64_t frame);

  private:
    bool DecodeMore();
    bool ConvertFrame(AVFrame* frame);
    bool SetupResampler(const AVFrame* frame);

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
    int64_t FSkipAt = -1; // after a seek: the output frame the next converted sample is
    int FSwrRate = 0, FSwrFormat = -1;
    uint64_t FSwrLayoutKey = 0;
    bool FDrained = false;       // the decoder has been told the input ended
    bool FEnded = false;         // nothing more will come out
    std::vector<float> FPending; // converted samples not yet read
    size_t FPendingPos = 0;
};

} // namespace engine
