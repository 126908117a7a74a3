#pragma once
// A stream that is heard: its decoder thread, the ring of decoded blocks between that
// thread and the output, and the output's side of the ring.
//
// Threading contract:
// - Control (the engine's callers, serialised by the engine's lock): Start, Seek, Barrier, Prime,
//   SetEffects, SetRun, PauseIfPlaying, Run, Ended, Position, AddSync, Spectrum. It reaches
//   the decoder thread only through the command queue (FCmdLock guards FCommands and the
//   answers), and waits for an answer only in Seek, Barrier and Prime.
// - Decoder thread (ThreadMain): owns FDecoder, FFilters and every producer field (F*Producer*,
//   FEpoch...). It writes blocks into the ring, publishes flushes (FHardFlush, FSoftFlush),
//   and runs the end syncs (FSyncLock guards FSyncs). It sleeps on FWake.
// - Output (MixInto: SDL's callback, or Render's caller; one thread at a time): owns the
//   consumer fields (FCur, FOffset, FPos, FGap). It takes no lock, allocates nothing and
//   never waits, except in Render's caller-paced mode (`wait`), and it publishes FPosition,
//   FPlayedEpoch, FEnded, FEndCount and the end of play in FRun.
//
// Flushes: a seek starts a new epoch whose first block jumps the output to the target at
// once (hard); an equaliser change re-decodes from a point a little ahead of what is being
// heard, with the new filters already settled, and the output switches to it when it gets
// there (soft), so the change is heard within kSpliceLead frames without a gap or a skip.
#include "engine/Equalizer.h"
#include "engine/FFTAnalyser.h"
#include "engine/FFmpeg.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace engine {

constexpr int kBlockFrames = 1024;
constexpr int kRingBlocks = 64; // room for 1.5 s of sound between the decoder and the output
// Blocks the decoder queues after a flush before the output hears of it. The output jumps
// into them after a seek, and drops what they replace at a splice: they must last until the
// decoder runs again, even on a busy machine (0.28 s).
constexpr int kFlushSlack = 12;
// Kept free in steady state (so the ring holds 0.93 s when full): two flushes in quick
// succession, before the output has dropped what they replace, still find room at once.
constexpr int kRingReserve = 2 * kFlushSlack;
constexpr int kLowWater = kRingBlocks / 2;        // the output wakes the decoder below this fill
constexpr int64_t kSpliceLead = 2 * kBlockFrames; // an equaliser change is heard this far ahead
constexpr int64_t kWarmup = 4 * kBlockFrames;     // new filters run this long before they are heard

enum class TRun : uint8_t { Stopped, Playing, Paused };

using TStreamSync = std::function<void()>;

struct TBlock {
    uint32_t Epoch = 0;
    bool HardStart = false; // first block of a seek: the output jumps to Start
    bool Last = false;      // the stream ends after this block
    int Frames = 0;
    int64_t Start = 0; // stream frame of Data's first frame
    float Data[kBlockFrames * kOutputChannels];
};

// Single producer, single consumer; all blocks made at construction.
class TBlockRing {
  public:
    TBlockRing() : FBlocks(kRingBlocks) {}
    size_t Filled() const {
        return FHead.load(std::memory_order_acquire) - FTail.load(std::memory_order_acquire);
    }
    // Producer.
    TBlock& Slot() { return FBlocks[FHead.load(std::memory_order_relaxed) % kRingBlocks]; }
    void Publish() { FHead.store(FHead.load(std::memory_order_relaxed) + 1, std::memory_order_release); }
    // Consumer.
    size_t Readable() const {
        return FHead.load(std::memory_order_acquire) - FTail.load(std::memory_order_relaxed);
    }
    TBlock& Peek(size_t i) { return FBlocks[(FTail.load(std::memory_order_relaxed) + i) % kRingBlocks]; }
    void Pop() { FTail.store(FTail.load(std::memory_order_relaxed) + 1, std::memory_order_release); }

  private:
    std::vector<TBlock> FBlocks;
    alignas(64) std::atomic<uint64_t> FHead{0};
    alignas(64) std::atomic<uint64_t> FTail{0};
};

// What one output buffer found in a stream.
struct TMixResult {
    int Missing = 0; // frames a playing stream could not give (its ring was empty)
    int64_t Gap = 0; // the run of missing frames this buffer ends with, across buffers
};

class TPlayStream {
  public:
    explicit TPlayStream(std::unique_ptr<TDecoder> decoder);
    ~TPlayStream();
    TPlayStream(const TPlayStream&) = delete;
    TPlayStream& operator=(const TPlayStream&) = delete;

    // Control.
    void Start();
    // Jumps to `frame`; waits until the decoder has moved there and queued the first blocks.
    bool Seek(int64_t frame);
    // Waits until the decoder has taken every earlier command.
    void Barrier();
    // Before playing: the decoder starts (it decodes nothing before the first Prime or Seek,
    // so equaliser settings made after opening cost no re-decoding) and queues the first
    // blocks; waits until it has taken every earlier command.
    void Prime();
    // The filter chain, in processing order.
    void SetEffects(std::vector<TParamEQ> chain);
    void SetRun(TRun run) { FRun.store(run, std::memory_order_release); }
    bool PauseIfPlaying();
    TRun Run() const { return FRun.load(std::memory_order_acquire); }
    bool Ended() const;
    int64_t Position() const;
    void AddSync(TStreamSync sync);
    void Spectrum(float* out) const { FSpectrum.Latest(out); }

    // Output: adds up to `frames` of this stream, times `gain`, into `out`.
    TMixResult MixInto(float* out, int frames, float gain, bool wait);

  private:
    struct TCommand {
        enum class TKind { Seek, Effects, Barrier, Prime, Quit } Kind = TKind::Barrier;
        uint64_t Ticket = 0;
        int64_t Frame = 0;
        std::vector<TParamEQ> Effects;
    };

    uint64_t Post(TCommand command);
    void WaitFor(uint64_t ticket);
    void WakeDecoder();

    // Decoder thread.
    void ThreadMain();
    bool CanProduce() const;
    void Produce();
    bool HardFlush(int64_t frame);
    void ApplyEffects(std::vector<TParamEQ> chain);
    void SoftFlush();
    int64_t LogicalPosition() const;
    void FireEndSyncs();
    void NotifyRenderWaiter();

    // Output.
    void FollowFlushes();
    void Jump(uint32_t epoch, int64_t frame);
    bool WaitForData();

    std::unique_ptr<TDecoder> FDecoder;
    TBlockRing FRing;
    TSampleRing FSpectrum;
    std::thread FThread;
    std::atomic<uint32_t> FWake{0};
    std::atomic<TRun> FRun{TRun::Stopped};
    std::atomic<uint64_t> FHardFlush{0}; // epoch << 40 | target frame
    std::atomic<uint64_t> FSoftFlush{0}; // epoch << 40 | splice frame

    // Commands and answers.
    std::mutex FCmdLock;
    std::condition_variable FCmdDone;
    std::vector<TCommand> FCommands;
    uint64_t FPosted = 0, FDone = 0;
    uint64_t FSeekTicket = 0;
    bool FSeekOk = false;
    uint32_t FSeekEpoch = 0;
    // Control's view of a seek the output has not reached yet.
    uint32_t FPendingEpoch = 0;
    int64_t FPendingPos = 0;

    // Producer.
    std::vector<TPeakingFilter> FFilters; // the bands that change anything
    std::vector<TParamEQ> FChain;
    std::vector<float> FScratch;
    bool FPrimed = false;
    uint32_t FEpoch = 1;
    bool FEpochHard = false;
    int FEpochBlocks = 0;
    int64_t FProducerPos = 0;
    bool FProducerEnded = false;
    uint32_t FLastHardEpoch = 0;
    int64_t FLastHardPos = 0;
    uint32_t FFiredEnds = 0;
    std::atomic<bool> FProducerSleeping{false};

    std::mutex FSyncLock;
    std::vector<TStreamSync> FSyncs;

    // Consumer.
    uint32_t FCur = 1;
    int FOffset = 0;
    int64_t FPos = 0;
    int64_t FGap = 0;
    std::atomic<int64_t> FPosition{0};
    std::atomic<uint32_t> FPlayedEpoch{1};
    std::atomic<bool> FEnded{false};
    std::atomic<uint32_t> FEndCount{0};

    // Render's caller-paced mode.
    std::mutex FRenderLock;
    std::condition_variable FRenderCV;
    std::atomic<bool> FRenderWaiting{false};
};

} // namespace engine
