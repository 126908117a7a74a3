// The player over the real engine on SDL's dummy driver: real decoding and real time.
#include "EngineFixtures.h"

#include "core/UCommon.h"
#include "platform/GuiThread.h"
#include "platform/System.h"
#include "playback/UPlayer.h"
#include "tests/common/TempDir.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

class RealPlayerTest : public ::testing::Test {
  protected:
    // The dummy SDL driver is chosen before the engine is created. Tests then play without a sound
    // device, yet still run in real time.
    void SetUp() override {
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        FixtureDir();
        FEngine = engine::CreateAudioEngine();
        plat::SetMessageBoxHandler([this](const std::string& t, const std::string&, int) {
            Messages.push_back(t);
            return plat::IDOK;
        });
        Player = std::make_unique<TPlayer>(nullptr, FEngine.get());
    }
    // The player is destroyed before the handler is cleared, so any box raised while shutting down
    // is still collected.
    void TearDown() override {
        Player.reset();
        plat::SetMessageBoxHandler(nullptr);
    }
    // Runs the event loop until `done` or the time-out.
    static bool Until(const std::function<bool()>& done, int ms) {
        // Returns true as soon as done holds and false if the time-out passes first. Events are
        // processed on every poll, so queued player work runs meanwhile.
        return plat::WaitWithSynchronize(
            [&] {
                QCoreApplication::processEvents();
                return done();
            },
            std::chrono::milliseconds(ms));
    }
    // Declared before Player, so the engine is destroyed after the player that uses it.
    std::unique_ptr<engine::IAudioEngine> FEngine;
    std::unique_ptr<TPlayer> Player;
    std::vector<std::string> Messages;
};

} // namespace

// The fixture is about 12 s long. Its position must reach 500 ms in roughly 500 ms of wall time,
// within 150 ms either way.
TEST_F(RealPlayerTest, PlaysInRealTimePausesAndSeeks) {
    ASSERT_TRUE(Player->Open(Fixture("long_cbr.mp3")));
    EXPECT_NEAR(Player->GetLength(), 12000, 30);
    Player->SetEffects(2);
    Player->Play();
    QElapsedTimer t;
    t.start();
    ASSERT_TRUE(Until([&] { return Player->GetPosition() >= 500; }, 3000));
    EXPECT_NEAR(t.elapsed(), 500, 150);

    Player->SetPaused(true);
    uint32_t paused = Player->GetPosition();
    // While paused the position holds, however long the event loop runs.
    EXPECT_FALSE(Until([&] { return Player->GetPosition() != paused; }, 200));
    Player->SetPaused(false);
    EXPECT_EQ(Player->State(), psPlaying);
    ASSERT_TRUE(Until([&] { return Player->GetPosition() > paused; }, 1000));
    // After resuming, the position continues from the paused value rather than jumping ahead by
    // the time spent paused.
    EXPECT_LT(Player->GetPosition(), paused + 300);

    Player->SetPosition(9000);
    EXPECT_NEAR(Player->GetPosition(), 9000, 50);
    Player->SetPosition(20000); // beyond the end: nothing happens
    EXPECT_LT(Player->GetPosition(), 9500u);
    EXPECT_TRUE(Messages.empty());
}

// A short WAV plays to its end. OnPlayEnd must fire once, in psStopped, and not again within a
// further 200 ms.
TEST_F(RealPlayerTest, EndOfSongFiresOnceAndStopThenPlayRestartsAtZero) {
    int ends = 0;
    Player->SetOnPlayEnd([&](QObject*) {
        EXPECT_EQ(Player->State(), psStopped);
        ++ends;
    });
    ASSERT_TRUE(Player->Open(Fixture("short.wav")));
    Player->Play();
    ASSERT_TRUE(Until([&] { return ends == 1; }, 3000));
    EXPECT_FALSE(Until([&] { return ends > 1; }, 200));
    EXPECT_EQ(Player->State(), psStopped);

    // After the end, Play starts the song again from 0, and it ends once more.
    Player->Play();
    EXPECT_EQ(Player->State(), psPlaying);
    // A position under 100 ms shows the replay began at the start rather than at the end.
    EXPECT_LT(Player->GetPosition(), 100u);
    ASSERT_TRUE(Until([&] { return ends == 2; }, 3000));

    ASSERT_TRUE(Player->Open(Fixture("long_cbr.mp3")));
    Player->Play();
    ASSERT_TRUE(Until([&] { return Player->GetPosition() >= 200; }, 3000));
    Player->Stop();
    EXPECT_EQ(Player->State(), psStopped);
    Player->Play();
    EXPECT_LT(Player->GetPosition(), 50u);
    // A manual Stop does not count as an end, so the count stays at 2.
    EXPECT_EQ(ends, 2);
    EXPECT_TRUE(Player->Close());
    EXPECT_EQ(Player->State(), psNone);
    EXPECT_EQ(Player->GetPosition(), 0u);
}

// AppPath points at a temporary directory so the log is written there; the old path is restored
// before the log is read.
TEST_F(RealPlayerTest, EngineWarningsAndRefusalsGoToTheLog) {
    TempDir dir;
    const std::string oldApp = AppPath();
    SetAppPath(dir.path() + "/");
    Player.reset(); // the sound system starts afresh with a driver that does not exist
    // The missing driver is set only around engine creation and restored right after, so later
    // tests still get the dummy driver.
    setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
    auto eng = engine::CreateAudioEngine();
    auto player = std::make_unique<TPlayer>(nullptr, eng.get());
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    // A file claiming a sample rate no one records at is refused, quietly for the user.
    WriteWav(dir / "absurd.wav", 637000000, 2, std::vector<float>(256, 0.1f));
    EXPECT_FALSE(player->Open(dir / "absurd.wav"));
    player.reset();
    SetAppPath(oldApp);
    EXPECT_TRUE(Messages.empty());
    const std::string log = dir.read("log.txt");
    // Exactly two lines are expected, one for the device that could not open and one for the
    // refused file, and no box is shown.
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 2) << log;
    EXPECT_NE(log.find("Audio output: no sound device could be opened"), std::string::npos) << log;
    EXPECT_NE(log.find("absurd.wav: the file claims a sample rate of 637000000 Hz"), std::string::npos)
        << log;
}

// Each format fixture is about 4 s long and must report that within 50 ms. A file that does not
// exist fails without a box.
TEST_F(RealPlayerTest, EveryFormatOpensAndReportsItsLength) {
    for (const char* f : {"onset.wav", "onset_cbr.mp3", "onset_vbr.mp3", "onset.wma", "onset.ape"}) {
        SCOPED_TRACE(f);
        ASSERT_TRUE(Player->Open(Fixture(f)));
        EXPECT_NEAR(Player->GetLength(), 4000, 50);
    }
    EXPECT_FALSE(Player->Open(Fixture("missing.mp3")));
    EXPECT_TRUE(Messages.empty());
}

TEST_F(RealPlayerTest, SpectrumOfASineLandsInItsBand) {
    TempDir dir;
    // Bin 40 (3445.3 Hz) belongs to band 9 (bins 37..42).
    WriteWav(dir / "bin40.wav", 44100, 2, Sine(40 * 44100.0 / 512, 1.0, 3.0));
    std::vector<TBandOut> frames;
    Player->SetOnNewFFTData([&](QObject*, const TBandOut& b) { frames.push_back(b); });
    ASSERT_TRUE(Player->Open(dir / "bin40.wav"));
    Player->SetVolume(0); // silent output does not change what the spectrum sees
    Player->Play();
    // Six frames are awaited so that the checked frame comes from steady playback of the tone.
    ASSERT_TRUE(Until([&] { return frames.size() >= 6; }, 3000));
    const TBandOut& b = frames.back();
    int loudest = static_cast<int>(std::max_element(b.begin(), b.end()) - b.begin());
    EXPECT_EQ(loudest, 9);
    EXPECT_NEAR(b[9], 188, 4); // 1.0 x (9 x 0.15 + 1) x 80
}

// A 3000 Hz tone at amplitude 0.25 is measured with +12 dB on band 5, then with the equaliser off.
// A +12 dB gain multiplies amplitude by about 3.98, so the boosted tone peaks near 0.995, still
// under full scale.
TEST_F(RealPlayerTest, EqualiserChangesWhatIsHeard) {
    TempDir dir;
    WriteWav(dir / "bin40.wav", 44100, 2, Sine(3000.0, 0.25, 3.0));
    std::vector<TBandOut> frames;
    Player->SetOnNewFFTData([&](QObject*, const TBandOut& b) { frames.push_back(b); });
    TEQGains g{};
    g[5] = 12.0f; // 3000 Hz
    Player->SetEQGains(g);
    ASSERT_TRUE(Player->Open(dir / "bin40.wav"));
    Player->SetEffects(2);
    Player->Play();
    ASSERT_TRUE(Until([&] { return frames.size() >= 6; }, 3000));
    uint16_t boosted = *std::max_element(frames.back().begin(), frames.back().end());
    Player->SetEffects(0);
    size_t n = frames.size();
    ASSERT_TRUE(Until([&] { return frames.size() >= n + 6; }, 3000));
    uint16_t flat = *std::max_element(frames.back().begin(), frames.back().end());
    // The level ratio in decibels must come to 12 within 1 dB; a ratio of 3.98, such as 398 over
    // 100, gives 12.0.
    EXPECT_NEAR(20 * std::log10(static_cast<double>(boosted) / flat), 12.0, 1.0);
}
