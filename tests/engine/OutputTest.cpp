// Output: volume and the end of a stream through Render (no device), real-time pace on
// SDL's dummy driver, what the disk driver wrote, and the fall-back to the dummy driver.
#include "EngineFixtures.h"

#include "engine/AudioEngine.h"
#include "tests/common/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <optional>
#include <thread>

using namespace engine;
using namespace std::chrono_literals;

namespace {

// Counts end-of-stream notifications and lets a test wait for them.
struct TEndCounter {
    std::mutex M;
    std::condition_variable CV;
    int Count = 0;
    std::thread::id Thread;
    TSyncProc Proc() {
        return [this](uint32_t, uint32_t) {
            std::lock_guard<std::mutex> lock(M);
            ++Count;
            Thread = std::this_thread::get_id();
            CV.notify_all();
        };
    }
    bool WaitFor(int n, std::chrono::milliseconds timeout) {
        std::unique_lock<std::mutex> lock(M);
        return CV.wait_for(lock, timeout, [&] { return Count >= n; });
    }
};

double Rms(const float* s, size_t n) {
    double sum = 0;
    for (size_t i = 0; i < n; ++i)
        sum += s[i] * s[i];
    return n ? std::sqrt(sum / static_cast<double>(n)) : 0.0;
}

// Sets environment variables for one test and restores them.
class TEnv {
  public:
    void Set(const char* name, const std::string& value) {
        const char* old = std::getenv(name);
        FSaved.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
        setenv(name, value.c_str(), 1);
    }
    void Unset(const char* name) {
        const char* old = std::getenv(name);
        FSaved.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
        unsetenv(name);
    }
    ~TEnv() {
        for (auto it = FSaved.rbegin(); it != FSaved.rend(); ++it)
            if (it->second)
                setenv(it->first.c_str(), it->second->c_str(), 1);
            else
                unsetenv(it->first.c_str());
    }

  private:
    std::vector<std::pair<std::string, std::optional<std::string>>> FSaved;
};

} // namespace

TEST(Render, VolumeScalesTheOutput) {
    auto e = CreateAudioEngine();
    ASSERT_TRUE(e->Init(kDeviceNone, 44100, 0));
    ASSERT_TRUE(e->SetConfig(kConfigMaxVol, 255));
    std::vector<float> out(size_t{4096} * 2);
    for (uint32_t vol : {255u, 128u, 0u}) {
        SCOPED_TRACE("volume " + std::to_string(vol));
        ASSERT_TRUE(e->SetConfig(kConfigGVolStream, vol));
        uint32_t h = e->StreamCreateFile(TStreamKind::MP3WAV, Fixture("long_cbr.mp3"), 0, 0, kStreamSampleFX);
        ASSERT_TRUE(e->ChannelPlay(h, true));
        ASSERT_TRUE(e->Render(out.data(), 4096)); // the encoder's start-up
        ASSERT_TRUE(e->Render(out.data(), 4096));
        // lavfi's sine has amplitude 1/8: RMS 0.0884 at full volume.
        EXPECT_NEAR(Rms(out.data(), out.size()), 0.0884 * vol / 255.0, 0.006);
        e->StreamFree(h);
    }
    EXPECT_FALSE(e->SetConfig(kConfigGVolStream, 256));
    EXPECT_EQ(e->ErrorGetCode(), errIllParam);
}

TEST(Render, EndOfStreamFiresOncePerPlayAndPausedStreamsAreSilent) {
    auto e = CreateAudioEngine();
    ASSERT_TRUE(e->Init(kDeviceNone, 44100, 0));
    uint32_t h = e->StreamCreateFile(TStreamKind::MP3WAV, Fixture("short.wav"), 0, 0, kStreamSampleFX);
    ASSERT_NE(h, 0u);
    TEndCounter ends;
    ASSERT_NE(e->ChannelSetSync(h, kSyncEnd, 0, ends.Proc()), 0u);
    std::vector<float> out(size_t{1024} * 2);
    ASSERT_TRUE(e->ChannelPlay(h, true));
    ASSERT_TRUE(e->Render(out.data(), 1024));
    ASSERT_TRUE(e->ChannelPause(h));
    EXPECT_EQ(e->ChannelIsActive(h), kActivePaused);
    int64_t paused = e->ChannelGetPosition(h);
    EXPECT_EQ(paused, 1024 * 8);
    ASSERT_TRUE(e->Render(out.data(), 1024));
    EXPECT_EQ(Rms(out.data(), out.size()), 0.0);
    EXPECT_EQ(e->ChannelGetPosition(h), paused);
    ASSERT_TRUE(e->ChannelPlay(h, false));
    EXPECT_EQ(e->ChannelGetPosition(h), paused);
    for (int i = 0; i < 40; ++i)
        ASSERT_TRUE(e->Render(out.data(), 1024)); // 0.3 s is ~13 buffers
    ASSERT_TRUE(ends.WaitFor(1, 3s));
    EXPECT_EQ(e->ChannelIsActive(h), kActiveStopped);
    EXPECT_EQ(e->ChannelGetPosition(h), e->ChannelGetLength(h));
    // Playing again restarts from the beginning and ends once more.
    ASSERT_TRUE(e->ChannelPlay(h, false));
    EXPECT_EQ(e->ChannelGetPosition(h), 0);
    for (int i = 0; i < 40; ++i)
        ASSERT_TRUE(e->Render(out.data(), 1024));
    ASSERT_TRUE(ends.WaitFor(2, 3s));
    // Stop keeps the position; a freed stream notifies nothing.
    ASSERT_TRUE(e->ChannelPlay(h, true));
    ASSERT_TRUE(e->Render(out.data(), 1024));
    ASSERT_TRUE(e->ChannelStop(h));
    EXPECT_EQ(e->ChannelIsActive(h), kActiveStopped);
    EXPECT_EQ(e->ChannelGetPosition(h), 1024 * 8);
    EXPECT_FALSE(e->ChannelPause(h));
    ASSERT_TRUE(e->StreamFree(h));
    EXPECT_FALSE(ends.WaitFor(3, 100ms));
}

TEST(DummyDriver, PlaysInRealTimeAndEndsOnce) {
    TEnv env;
    env.Set("SDL_AUDIODRIVER", "dummy");
    auto e = CreateAudioEngine();
    ASSERT_TRUE(e->Init(kDeviceDefault, 44100, 0));
    TEngineInfo info;
    ASSERT_TRUE(e->GetInfo(info));
    EXPECT_EQ(info.Driver, "dummy");

    uint32_t h = e->StreamCreateFile(TStreamKind::MP3WAV, Fixture("long_cbr.mp3"), 0, 0, kStreamSampleFX);
    ASSERT_NE(h, 0u);
    auto t0 = std::chrono::steady_clock::now();
    ASSERT_TRUE(e->ChannelPlay(h, true));
    // Wait until 0.6 s have been heard; it must take about 0.6 s of wall time.
    int64_t target = e->ChannelSeconds2Bytes(h, 0.6f);
    while (e->ChannelGetPosition(h) < target && std::chrono::steady_clock::now() - t0 < 5s)
        std::this_thread::sleep_for(2ms);
    double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    EXPECT_NEAR(wall, 0.6, 0.15);

    uint32_t s = e->StreamCreateFile(TStreamKind::MP3WAV, Fixture("short.wav"), 0, 0, kStreamSampleFX);
    TEndCounter ends;
    ASSERT_NE(e->ChannelSetSync(s, kSyncEnd, 0, ends.Proc()), 0u);
    ASSERT_TRUE(e->ChannelPlay(s, true));
    ASSERT_TRUE(ends.WaitFor(1, 3s));
    EXPECT_NE(ends.Thread, std::this_thread::get_id());
    EXPECT_FALSE(ends.WaitFor(2, 200ms));
    EXPECT_EQ(e->ChannelIsActive(s), kActiveStopped);
    EXPECT_EQ(e->ChannelIsActive(h), kActivePlaying);
    EXPECT_TRUE(e->Free());
}

TEST(DummyDriver, StreamsComeAndGoWhileTheDeviceMixes) {
    // Streams opened, played a little and freed while the device mixes: each free waits out a
    // buffer that may still be mixing it, and the stream that stays plays on undisturbed.
    TEnv env;
    env.Set("SDL_AUDIODRIVER", "dummy");
    auto e = CreateAudioEngine();
    ASSERT_TRUE(e->Init(kDeviceDefault, 44100, 0));
    uint32_t kept = e->StreamCreateFile(TStreamKind::MP3WAV, Fixture("long_cbr.mp3"), 0, 0, kStreamSampleFX);
    ASSERT_TRUE(e->ChannelPlay(kept, true));
    for (int i = 0; i < 20; ++i) {
        SCOPED_TRACE("round " + std::to_string(i));
        const uint32_t h =
            e->StreamCreateFile(TStreamKind::MP3WAV, Fixture(i % 2 ? "short.wav" : "long_cbr.mp3"), 0, 0, 0);
        ASSERT_NE(h, 0u);
        ASSERT_TRUE(e->ChannelPlay(h, true));
        const int64_t target = e->ChannelSeconds2Bytes(h, 0.02f * static_cast<float>(i % 5));
        while (e->ChannelGetPosition(h) < target && e->ChannelIsActive(h) == kActivePlaying)
            std::this_thread::yield();
        ASSERT_TRUE(e->StreamFree(h));
    }
    EXPECT_EQ(e->ChannelIsActive(kept), kActivePlaying);
    EXPECT_GT(e->ChannelGetPosition(kept), 0);
    EXPECT_TRUE(e->Free());
}

TEST(DummyDriver, FallsBackWhenNoDeviceOpensAndSaysWhy) {
    TEnv env;
    env.Set("SDL_AUDIODRIVER", "no-such-driver");
    auto e = CreateAudioEngine();
    ASSERT_TRUE(e->Init(kDeviceDefault, 44100, 0));
    EXPECT_EQ(e->ErrorGetCode(), errOK);
    const std::string warning = e->ErrorGetText();
    EXPECT_NE(warning.find("no sound device"), std::string::npos) << warning;
    TEngineInfo info;
    ASSERT_TRUE(e->GetInfo(info));
    EXPECT_EQ(info.Driver, "dummy");
    EXPECT_EQ(e->ErrorGetText(), ""); // the warning belongs to Init alone
    e->Free();
    // A device that opens gives no warning.
    env.Set("SDL_AUDIODRIVER", "dummy");
    ASSERT_TRUE(e->Init(kDeviceDefault, 44100, 0));
    EXPECT_EQ(e->ErrorGetText(), "");
}

TEST(DiskDriver, WritesWhatWasPlayed) {
    TempDir dir;
    TEnv env;
    env.Set("SDL_AUDIODRIVER", "disk");
    env.Set("SDL_DISKAUDIOFILE", dir / "out.raw");
    // The driver's own real-time pace: the output never waits for a decoder, so a device
    // pulling faster than real time could outrun it and would rightly get silence.
    env.Unset("SDL_DISKAUDIODELAY");
    auto e = CreateAudioEngine();
    ASSERT_TRUE(e->Init(kDeviceDefault, 44100, 0));
    ASSERT_TRUE(e->SetConfig(kConfigMaxVol, 255));
    ASSERT_TRUE(e->SetConfig(kConfigGVolStream, 128));
    uint32_t s = e->StreamCreateFile(TStreamKind::MP3WAV, Fixture("short.wav"), 0, 0, kStreamSampleFX);
    TEndCounter ends;
    e->ChannelSetSync(s, kSyncEnd, 0, ends.Proc());
    ASSERT_TRUE(e->ChannelPlay(s, true));
    ASSERT_TRUE(ends.WaitFor(1, 5s));
    ASSERT_TRUE(e->Free());
    std::string raw = dir.read("out.raw");
    const auto* f = reinterpret_cast<const float*>(raw.data());
    size_t n = raw.size() / sizeof(float);
    size_t first = 0, last = 0;
    for (size_t i = 0; i < n; ++i)
        if (std::abs(f[i]) > 1e-4f) {
            if (!first) first = i;
            last = i;
        }
    ASSERT_GT(last, first);
    // 0.3 s of 440 Hz at amplitude 1/8, at volume 128 of 255.
    EXPECT_NEAR((last - first) / 2.0 / 44100.0, 0.3, 0.003);
    EXPECT_NEAR(Rms(f + first, last - first), 0.0884 * 128 / 255, 0.002);
}
