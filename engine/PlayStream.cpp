/*
 * Runs one heard stream as three parties around a lock-free ring of decoded blocks. Control calls
 * post ticketed commands to the decoder thread and wait on FCmdDone when they need an answer.
 * ThreadMain drains the commands, then decodes and filters blocks into the ring until it is full
 * or the stream ends, and otherwise sleeps on FWake. MixInto, on the output thread, reads blocks
 * from the front and follows hard and soft flushes, which are published as packed epoch-and-frame
 * atomics. Every block carries the epoch it was decoded in, so the output can tell stale blocks
 * from current ones.
 */
#include "engine/PlayStream.h"

#include <pthread.h>

#include <algorithm>
#include <chrono>

namespace engine {

namespace {

// A flush is published as one 64-bit atomic so epoch and frame are read together: the frame takes
// the low 40 bits (up to 2^40 - 1, about 288 days at 44 100 Hz) and the epoch the bits above.
constexpr int kFrameBits = 40;
constexpr uint64_t kFrameMask = (uint64_t{1} << kFrameBits) - 1;

// For example, Pack(3, 44100) is 3 << 40 | 44100; EpochOf gives 3 back and FrameOf gives 44100.
uint64_t Pack(uint32_t epoch, int64_t frame) {
    return (static_cast<uint64_t>(epoch) << kFrameBits) | (static_cast<uint64_t>(frame) & kFrameMask);
}
uint32_t EpochOf(uint64_t packed) {
    return static_cast<uint32_t>(packed >> kFrameBits);
}
int64_t FrameOf(uint64_t packed) {
    return static_cast<int64_t>(packed & kFrameMask);
}

// Collects filter pointers in a stack array so the call allocates nothing. They are run in order,
// in cascades of at most 64: 70 filters run as one cascade of 64, then one of 6.
void RunFilters(std::vector<TPeakingFilter>& filters, float* stereo, int frames) {
    if (filters.empty() || frames <= 0) return;
    TPeakingFilter* chain[64];
    size_t n = 0;
    for (auto& f : filters) {
        chain[n++] = &f;
        if (n == std::size(chain)) {
            TPeakingFilter::ProcessCascade(chain, static_cast<int>(n), stereo, frames);
            n = 0;
        }
    }
    if (n) TPeakingFilter::ProcessCascade(chain, static_cast<int>(n), stereo, frames);
}

} // namespace

// FScratch holds one block of stereo frames; SoftFlush decodes its warm-up into it and throws the
// result away.
TPlayStream::TPlayStream(std::unique_ptr<TDecoder> decoder)
    : FDecoder(std::move(decoder)), FScratch(static_cast<size_t>(kBlockFrames) * kOutputChannels) {}

// Quit is posted only when Start ran. It queues behind earlier commands, so those are taken before
// the thread returns and is joined.
TPlayStream::~TPlayStream() {
    if (FThread.joinable()) {
        TCommand quit;
        quit.Kind = TCommand::TKind::Quit;
        Post(std::move(quit));
        FThread.join();
    }
}

void TPlayStream::Start() {
    FThread = std::thread([this] { ThreadMain(); });
    pthread_setname_np(FThread.native_handle(), "quelora-decode");
}

// ---- control ----

uint64_t TPlayStream::Post(TCommand command) {
    // Tickets are numbered from 1 under FCmdLock, and the thread takes commands in posting order,
    // so FDone >= ticket means this command and every earlier one have been taken.
    uint64_t ticket;
    {
        std::lock_guard<std::mutex> lock(FCmdLock);
        ticket = command.Ticket = ++FPosted;
        FCommands.push_back(std::move(command));
    }
    WakeDecoder();
    return ticket;
}

void TPlayStream::WaitFor(uint64_t ticket) {
    std::unique_lock<std::mutex> lock(FCmdLock);
    FCmdDone.wait(lock, [&] { return FDone >= ticket; });
}

// FWake is raised before the notify, so a decoder that loaded `seen` before the raise finds a
// different value and does not sleep.
void TPlayStream::WakeDecoder() {
    FWake.fetch_add(1, std::memory_order_release);
    FWake.notify_one();
}

// The answer counts only when it carries this ticket. The target is then held as pending, so
// Position and Ended report the seek until the output plays its epoch.
bool TPlayStream::Seek(int64_t frame) {
    TCommand c;
    c.Kind = TCommand::TKind::Seek;
    c.Frame = frame;
    const uint64_t ticket = Post(std::move(c));
    std::unique_lock<std::mutex> lock(FCmdLock);
    FCmdDone.wait(lock, [&] { return FDone >= ticket; });
    if (FSeekTicket != ticket || !FSeekOk) return false;
    FPendingEpoch = FSeekEpoch;
    FPendingPos = frame;
    return true;
}

void TPlayStream::Barrier() {
    WaitFor(Post(TCommand{}));
}

void TPlayStream::Prime() {
    TCommand c;
    c.Kind = TCommand::TKind::Prime;
    WaitFor(Post(std::move(c)));
}

void TPlayStream::SetEffects(std::vector<TParamEQ> chain) {
    TCommand c;
    c.Kind = TCommand::TKind::Effects;
    c.Effects = std::move(chain);
    Post(std::move(c));
}

// Changes the run state only from Playing; when stopped or paused it leaves the state alone and
// returns false.
bool TPlayStream::PauseIfPlaying() {
    TRun expected = TRun::Playing;
    return FRun.compare_exchange_strong(expected, TRun::Paused, std::memory_order_acq_rel);
}

bool TPlayStream::Ended() const {
    if (FPlayedEpoch.load(std::memory_order_acquire) < FPendingEpoch) return false; // a seek is on its way
    return FEnded.load(std::memory_order_acquire);
}

int64_t TPlayStream::Position() const {
    if (FPlayedEpoch.load(std::memory_order_acquire) < FPendingEpoch) return FPendingPos;
    return FPosition.load(std::memory_order_acquire);
}

void TPlayStream::AddSync(TStreamSync sync) {
    std::lock_guard<std::mutex> lock(FSyncLock);
    FSyncs.push_back(std::move(sync));
}

// ---- decoder thread ----

void TPlayStream::ThreadMain() {
    std::vector<TCommand> commands;
    for (;;) {
        // `seen` is loaded before the queue is swapped, so a command posted after the swap raises
        // FWake and the later wait returns at once.
        const uint32_t seen = FWake.load(std::memory_order_acquire);
        {
            std::lock_guard<std::mutex> lock(FCmdLock);
            commands.swap(FCommands);
        }
        bool quit = false;
        uint64_t done = 0;
        for (size_t i = 0; i < commands.size(); ++i) {
            TCommand& c = commands[i];
            switch (c.Kind) {
            case TCommand::TKind::Quit:
                quit = true;
                break;
            case TCommand::TKind::Seek: {
                // The outcome is written under FCmdLock before FDone moves past this ticket, so
                // Seek reads the answer to its own command.
                const bool ok = HardFlush(c.Frame);
                std::lock_guard<std::mutex> lock(FCmdLock);
                FSeekTicket = c.Ticket;
                FSeekOk = ok;
                FSeekEpoch = FEpoch;
                break;
            }
            case TCommand::TKind::Effects:
                // Only the newest of a run of changes matters (a slider being dragged).
                if (i + 1 == commands.size() || commands[i + 1].Kind != TCommand::TKind::Effects)
                    ApplyEffects(std::move(c.Effects));
                break;
            // Fills the first blocks before the answer goes out, so output that starts right after
            // Prime finds sound.
            case TCommand::TKind::Prime:
                FPrimed = true;
                while (FEpochBlocks < kFlushSlack && CanProduce())
                    Produce();
                break;
            case TCommand::TKind::Barrier:
                break;
            }
            // Skipped equaliser changes still count as taken.
            done = c.Ticket;
        }
        commands.clear();
        // FDone is set under the lock the waiters' predicate reads it under, so notify_all cannot
        // be missed.
        if (done) {
            {
                std::lock_guard<std::mutex> lock(FCmdLock);
                FDone = done;
            }
            FCmdDone.notify_all();
        }
        if (quit) return;
        // End syncs run on this thread, never on the output.
        FireEndSyncs();
        if (CanProduce()) {
            Produce();
            continue;
        }
        // Set before the render waiter is woken: WaitForData then accepts a partly filled ring,
        // because this thread will add nothing more until woken.
        FProducerSleeping.store(true, std::memory_order_seq_cst);
        NotifyRenderWaiter();
        FWake.wait(seen, std::memory_order_acquire);
        FProducerSleeping.store(false, std::memory_order_relaxed);
    }
}

// With 64 blocks and a reserve of 24, steady state stops at 40 filled. The first kFlushSlack
// blocks of a new epoch may use the reserve, up to all 64.
bool TPlayStream::CanProduce() const {
    if (FProducerEnded || !FPrimed) return false;
    const size_t filled = FRing.Filled();
    return filled < kRingBlocks - kRingReserve || (FEpochBlocks < kFlushSlack && filled < kRingBlocks);
}

// Publish comes after every field of the block is written, so the output never sees half a block.
// A short read marks the block Last and stops production until the next flush.
void TPlayStream::Produce() {
    TBlock& b = FRing.Slot();
    const int got = FDecoder->Read(b.Data, kBlockFrames);
    RunFilters(FFilters, b.Data, got);
    b.Epoch = FEpoch;
    b.HardStart = FEpochHard && FEpochBlocks == 0;
    b.Last = got < kBlockFrames;
    b.Frames = got;
    b.Start = FProducerPos;
    FRing.Publish();
    FProducerPos += got;
    ++FEpochBlocks;
    FProducerEnded = b.Last;
    // The render waiter is woken only at the end of the stream or once the ring reaches kLowWater,
    // not on every block.
    if (b.Last || FRing.Filled() >= static_cast<size_t>(kLowWater)) NotifyRenderWaiter();
}

bool TPlayStream::HardFlush(int64_t frame) {
    // When the decoder cannot seek, nothing changes and the command answers false.
    if (!FDecoder->Seek(frame)) return false;
    FPrimed = true;
    // Filter state is cleared so ringing from the old position does not leak into the new one.
    for (auto& f : FFilters)
        f.Reset();
    ++FEpoch;
    FEpochHard = true;
    FEpochBlocks = 0;
    FProducerPos = frame;
    FProducerEnded = false;
    FLastHardEpoch = FEpoch;
    FLastHardPos = frame;
    // The first blocks go in before the output learns of the jump, so it never finds nothing.
    while (FEpochBlocks < kFlushSlack && CanProduce())
        Produce();
    FHardFlush.store(Pack(FEpoch, frame), std::memory_order_release);
    return true;
}

// Bands at 0 dB are dropped before comparing. When the remaining bands match the current ones in
// centre, bandwidth and gain, only FChain is updated and nothing is re-decoded.
void TPlayStream::ApplyEffects(std::vector<TParamEQ> chain) {
    std::vector<TPeakingFilter> filters;
    for (const TParamEQ& p : chain)
        if (p.fGain != 0.0f) { // a band at 0 dB is the identity
            filters.emplace_back();
            filters.back().SetParams(p, kOutputRate);
        }
    bool same = filters.size() == FFilters.size();
    for (size_t i = 0; same && i < filters.size(); ++i) {
        const TParamEQ &a = filters[i].Params(), &b = FFilters[i].Params();
        same = a.fCenter == b.fCenter && a.fBandwidth == b.fBandwidth && a.fGain == b.fGain;
    }
    FChain = std::move(chain);
    if (same) return; // what is heard does not change
    FFilters = std::move(filters);
    if (FPrimed) SoftFlush(); // before that nothing has been decoded with the old ones
}

int64_t TPlayStream::LogicalPosition() const {
    // Until the output has played the last seek's epoch, the seek target stands for where play is.
    if (FPlayedEpoch.load(std::memory_order_acquire) < FLastHardEpoch) return FLastHardPos;
    return FPosition.load(std::memory_order_acquire);
}

// Example: heard position 10000 while playing gives a splice at 10000 + 2048 = 12048, if the ring
// holds that far. Decoding restarts at 12048 - 4096 = 7952, and those 4096 frames pass through the
// new filters and are thrown away, so the filters are settled at 12048. When not playing, the lead
// is 0.
void TPlayStream::SoftFlush() {
    const bool playing = FRun.load(std::memory_order_acquire) == TRun::Playing;
    // Never past what the ring already holds: the output must be able to play up to the splice.
    int64_t splice = std::min(LogicalPosition() + (playing ? kSpliceLead : 0), FProducerPos);
    splice = std::max<int64_t>(splice, 0);
    const int64_t from = std::max<int64_t>(0, splice - kWarmup);
    // If the decoder cannot go back, the new filters simply apply from the next block on.
    if (!FDecoder->Seek(from)) return;
    for (int64_t left = splice - from; left > 0;) {
        const int n = static_cast<int>(std::min<int64_t>(left, kBlockFrames));
        const int got = FDecoder->Read(FScratch.data(), n);
        RunFilters(FFilters, FScratch.data(), got);
        left -= n;
        // A short read means the stream ended inside the warm-up.
        if (got < n) break;
    }
    ++FEpoch;
    FEpochHard = false;
    FEpochBlocks = 0;
    FProducerPos = splice;
    FProducerEnded = false;
    while (FEpochBlocks < kFlushSlack && CanProduce())
        Produce();
    // Published only after the new blocks are queued, so the output finds them when it learns of
    // the splice.
    FSoftFlush.store(Pack(FEpoch, splice), std::memory_order_release);
}

// Each end the output counted runs every sync once; two unseen ends run them twice. The list is
// copied under the lock and called outside it.
void TPlayStream::FireEndSyncs() {
    const uint32_t ends = FEndCount.load(std::memory_order_acquire);
    if (ends == FFiredEnds) return;
    std::vector<TStreamSync> syncs;
    {
        std::lock_guard<std::mutex> lock(FSyncLock);
        syncs = FSyncs;
    }
    for (; FFiredEnds != ends; ++FFiredEnds)
        for (auto& s : syncs)
            s();
}

// A notice missed in the instant Render starts to wait costs it one 20 ms re-check, no more.
void TPlayStream::NotifyRenderWaiter() {
    // Taking and releasing FRenderLock means a waiter that has set FRenderWaiting is either
    // already waiting or has not yet checked its predicate, so the notice reaches it.
    if (!FRenderWaiting.load(std::memory_order_seq_cst)) return;
    { std::lock_guard<std::mutex> lock(FRenderLock); }
    FRenderCV.notify_all();
}

// ---- output ----

void TPlayStream::Jump(uint32_t epoch, int64_t frame) {
    FCur = epoch;
    FPos = frame;
    FOffset = 0;
    // A jump lands on a new position, so a previous end no longer holds.
    FEnded.store(false, std::memory_order_relaxed);
}

// Brings the consumer to the newest epoch it may play, dropping blocks it will never play.
// Afterwards the front block, if any, belongs to FCur.
void TPlayStream::FollowFlushes() {
    const uint64_t hard = FHardFlush.load(std::memory_order_acquire);
    // A newer seek wins over everything: blocks of older epochs are dropped and play jumps to its
    // target.
    if (EpochOf(hard) > FCur) {
        const uint32_t epoch = EpochOf(hard);
        while (FRing.Readable() && FRing.Peek(0).Epoch < epoch)
            FRing.Pop();
        Jump(epoch, FrameOf(hard));
    }
    while (FRing.Readable() && FRing.Peek(0).Epoch < FCur) {
        FRing.Pop();
        FOffset = 0;
    }
    const uint64_t soft = FSoftFlush.load(std::memory_order_acquire);
    const uint32_t softEpoch = EpochOf(soft);
    // The soft epoch takes over only once play has reached the splice frame. A Last block is
    // accepted even when FPos lies past its end, so a stream ending before FPos still ends.
    if (softEpoch > FCur && FPos >= FrameOf(soft)) {
        // The re-decoded blocks take over once one of them holds the frame due next.
        const size_t n = FRing.Readable();
        size_t found = n;
        for (size_t i = 0; i < n; ++i) {
            const TBlock& b = FRing.Peek(i);
            if (b.Epoch != softEpoch) continue;
            if (b.Start <= FPos && (FPos < b.Start + b.Frames || b.Last)) {
                found = i;
                break;
            }
        }
        if (found < n) {
            for (size_t i = 0; i < found; ++i)
                FRing.Pop();
            FCur = softEpoch;
            // Clamped to Frames: the block is then used up at once and the next pass moves on.
            FOffset = static_cast<int>(std::min<int64_t>(FPos - FRing.Peek(0).Start, FRing.Peek(0).Frames));
        } else if (FRun.load(std::memory_order_acquire) != TRun::Playing) {
            // Nobody hears the old blocks: make room for the new ones.
            while (FRing.Readable() && FRing.Peek(0).Epoch < softEpoch)
                FRing.Pop();
            FOffset = 0;
        }
    }
    // The current epoch has run out and the decoder has moved on.
    while (FRing.Readable() && FRing.Peek(0).Epoch > FCur) {
        const TBlock& b = FRing.Peek(0);
        if (b.HardStart) {
            Jump(b.Epoch, b.Start);
            break;
        }
        // A block of the newer epoch that ends at or before FPos is never heard and is dropped; a
        // later start moves FPos forward to it.
        if (!b.Last && b.Start + b.Frames <= FPos) {
            FRing.Pop(); // wholly behind what has been heard
            continue;
        }
        FCur = b.Epoch;
        if (b.Start > FPos) FPos = b.Start;
        FOffset = static_cast<int>(std::min<int64_t>(FPos - b.Start, b.Frames));
        break;
    }
}

// Used only in the caller-paced mode. It is ready at kLowWater blocks, on any data while the
// decoder sleeps, or when a seek is pending. It re-checks every 20 ms and gives up after 5 s; the
// result says whether anything can be read.
bool TPlayStream::WaitForData() {
    std::unique_lock<std::mutex> lock(FRenderLock);
    FRenderWaiting.store(true, std::memory_order_seq_cst);
    WakeDecoder();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    auto ready = [&] {
        const size_t r = FRing.Readable();
        return r >= static_cast<size_t>(kLowWater) ||
               (r > 0 && FProducerSleeping.load(std::memory_order_seq_cst)) ||
               FHardFlush.load(std::memory_order_acquire) >> kFrameBits > FCur;
    };
    while (!ready() && std::chrono::steady_clock::now() < deadline)
        FRenderCV.wait_for(lock, std::chrono::milliseconds(20));
    FRenderWaiting.store(false, std::memory_order_relaxed);
    return FRing.Readable() > 0;
}

// Adds into `out` instead of overwriting it. When not playing, no frames are mixed, but the
// position is still published and FollowFlushes still runs.
TMixResult TPlayStream::MixInto(float* out, int frames, float gain, bool wait) {
    TMixResult result;
    FollowFlushes();
    const bool playing = FRun.load(std::memory_order_acquire) == TRun::Playing;
    bool ended = false;
    int done = 0;
    while (playing && done < frames) {
        if (!FRing.Readable()) {
            if (wait && WaitForData()) {
                FollowFlushes();
                continue;
            }
            break;
        }
        TBlock& b = FRing.Peek(0);
        const int n = std::min(b.Frames - FOffset, frames - done);
        if (n > 0) {
            const float* src = b.Data + static_cast<size_t>(FOffset) * kOutputChannels;
            float* dst = out + static_cast<size_t>(done) * kOutputChannels;
            for (int i = 0; i < n * kOutputChannels; ++i)
                dst[i] += src[i] * gain;
            // Only the newest kFFTSize frames of a buffer can reach the spectrum.
            const int from = std::max(done, frames - kFFTSize);
            if (done + n > from)
                FSpectrum.WriteStereo(src + static_cast<ptrdiff_t>(from - done) * kOutputChannels,
                                      done + n - from);
            FOffset += n;
            FPos += n;
            done += n;
        }
        if (FOffset >= b.Frames) {
            const bool last = b.Last;
            FRing.Pop();
            FOffset = 0;
            if (last) {
                ended = true;
                break;
            }
            FollowFlushes();
        }
    }
    FPosition.store(FPos, std::memory_order_release);
    FPlayedEpoch.store(FCur, std::memory_order_release);
    // Goes to Stopped only from Playing. The end count is raised and the decoder woken, which then
    // runs the end syncs.
    if (ended) {
        FEnded.store(true, std::memory_order_release);
        TRun expected = TRun::Playing;
        FRun.compare_exchange_strong(expected, TRun::Stopped, std::memory_order_acq_rel);
        FEndCount.fetch_add(1, std::memory_order_release);
        WakeDecoder();
    } else if (FRing.Filled() < static_cast<size_t>(kLowWater)) {
        WakeDecoder();
    }
    if (playing && !ended && done < frames) {
        result.Missing = frames - done;
        // Gap counts missing frames across buffers. Buffers of 512 that give 300, then 0, report
        // gaps of 212, then 724; a buffer that gives some frames starts the count again.
        FGap = done == 0 ? FGap + result.Missing : result.Missing;
    } else {
        FGap = 0;
    }
    result.Gap = FGap;
    return result;
}

} // namespace engine
