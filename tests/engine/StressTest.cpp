// Seeking, pausing and changing the equaliser while every core is busy: the output never
// finds a playing stream's ring empty for longer than one device buffer. Played on SDL's
// disk driver at its real-time pace, so what was heard can be read back.
#include "EngineFixtures.h"

#include "engine/AudioEngine.h"
#include "tests/common/TempDir.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <random>
#include <thread>

using namespace engine;
using namespace std::chrono_literals;

namespace {

constexpr int64_t kDeviceBuffer = 1024; // frames SDL asks for at a time

// Under ThreadSanitizer the engine's own code runs several times slower than it ships, so the
// test runs there for the threads (that is where races show) and checks real-time figures
// only in ordinary builds.
#if defined(__SANITIZE_THREAD__)
constexpr bool kRealTimeChecks = false;
#else
constexpr bool kRealTimeChecks = true;
#endif

// Keeps every core busy until destroyed.
class TLoad {
  public:
    TLoad() {
        const unsigned n = 2 * std::max(1u, std::thread::hardware_concurrency());
        for (unsigned i = 0; i < n; ++i)
            FThreads.emplace_back([this] {
                volatile double x = 1.0;
                while (!FStop.load(std::memory_order_relaxed))
                    for (int k = 0; k < 10000; ++k)
                        x = x * 1.0000001 + 1e-9;
            });
    }
    ~TLoad() {
        FStop = true;
        for (auto& t : FThreads)
            t.join();
    }

  private:
    std::atomic<bool> FStop{false};
    std::vector<std::thread> FThreads;
};

} // namespace

TEST(Stress, SeeksPausesAndEqualiserChangesUnderLoadLeaveNoGap) {
    TempDir dir;
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", (dir / "out.raw").c_str(), 1);
    unsetenv("SDL_DISKAUDIODELAY"); // the driver's own pace: one buffer's worth of time per buffer
    auto e = CreateAudioEngine();
    ASSERT_TRUE(e->Init(kDeviceDefault, 44100, 0));
    unsetenv("SDL_AUDIODRIVER");
    unsetenv("SDL_DISKAUDIOFILE");
    const uint32_t h =
        e->StreamCreateFile(TStreamKind::MP3WAV, Fixture("long_cbr.mp3"), 0, 0, kStreamSampleFX);
    ASSERT_NE(h, 0u);
    const TParamEQ bands[10] = {{80, 4, 6},   {170, 4, 4},  {310, 4, -3},   {600, 4, 2},   {1000, 5, -2},
                                {3000, 6, 3}, {6000, 5, 5}, {10000, 4, -4}, {12000, 3, 6}, {14000, 3, 8}};
    uint32_t fx[10];
    for (int i = 0; i < 10; ++i) {
        fx[i] = e->ChannelSetFX(h, kFXParamEQ, 0);
        ASSERT_TRUE(e->FXSetParameters(fx[i], bands[i]));
    }
    std::mt19937 rng(12345);
    int pauses = 0, seeks = 0, changes = 0;
    {
        TLoad load;
        ASSERT_TRUE(e->ChannelPlay(h, true));
        const auto end = std::chrono::steady_clock::now() + 4s;
        while (std::chrono::steady_clock::now() < end) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10 + rng() % 50));
            switch (rng() % 3) {
            case 0: // anywhere but the last seconds, so the song never ends
                ASSERT_TRUE(e->ChannelSetPosition(h, e->ChannelSeconds2Bytes(h, (rng() % 9000) / 1000.0f)));
                ++seeks;
                break;
            case 1:
                ASSERT_TRUE(e->ChannelPause(h));
                std::this_thread::sleep_for(std::chrono::milliseconds(60 + rng() % 40));
                ASSERT_TRUE(e->ChannelPlay(h, false));
                ++pauses;
                break;
            default: {
                const size_t band = rng() % 10;
                TParamEQ p = bands[band];
                p.fGain = static_cast<float>(static_cast<int>(rng() % 25) - 12);
                ASSERT_TRUE(e->FXSetParameters(fx[band], p));
                ++changes;
                break;
            }
            }
            ASSERT_EQ(e->ChannelIsActive(h), kActivePlaying);
        }
    }
    TEngineInfo info;
    ASSERT_TRUE(e->GetInfo(info));
    ASSERT_TRUE(e->Free());
    RecordProperty("underruns", static_cast<int>(info.Underruns));
    std::printf("%d seeks, %d pauses, %d equaliser changes; %llu buffers found a ring short, longest gap "
                "%lld frames\n",
                seeks, pauses, changes, static_cast<unsigned long long>(info.Underruns),
                static_cast<long long>(info.LongestGapFrames));
    if (!kRealTimeChecks) return;
    EXPECT_LE(info.LongestGapFrames, kDeviceBuffer);

    // What was written: apart from the silence before and after, the only runs of digital
    // silence longer than a buffer are the pauses.
    const std::string raw = dir.read("out.raw");
    const auto* f = reinterpret_cast<const float*>(raw.data());
    const size_t frames = raw.size() / 8;
    ASSERT_GT(frames, 44100u * 3);
    size_t first = 0, last = frames;
    while (first < frames && f[2 * first] == 0.0f && f[2 * first + 1] == 0.0f)
        ++first;
    while (last > first && f[2 * last - 2] == 0.0f && f[2 * last - 1] == 0.0f)
        --last;
    int longRuns = 0;
    for (size_t i = first; i < last;) {
        size_t j = i;
        while (j < last && f[2 * j] == 0.0f && f[2 * j + 1] == 0.0f)
            ++j;
        if (j - i > static_cast<size_t>(kDeviceBuffer)) ++longRuns;
        i = j + 1;
    }
    EXPECT_LE(longRuns, pauses);
}
