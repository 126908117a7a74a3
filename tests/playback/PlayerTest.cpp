// The engine wrapper against a fake engine: construction and its messages, Open by
// extension, the state table, volume, equaliser, the spectrum step and the hand-off of
// the end of a song to the GUI thread.
#include "FakeEngine.h"

#include "platform/GuiThread.h"
#include "platform/System.h"
#include "playback/UPlayer.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <thread>

namespace {

// Collects message boxes instead of showing them.
class TMessages {
  public:
    // Installs a handler that records each box's text, caption and flags in three parallel vectors
    // and answers IDOK, so the code under test carries on as if a user had clicked OK.
    TMessages() {
        plat::SetMessageBoxHandler([this](const std::string& text, const std::string& caption, int flags) {
            Texts.push_back(text);
            Captions.push_back(caption);
            Flags.push_back(flags);
            return plat::IDOK;
        });
    }
    // Clearing the handler on destruction keeps a later test from writing into the vectors of a
    // destroyed object.
    ~TMessages() { plat::SetMessageBoxHandler(nullptr); }
    std::vector<std::string> Texts, Captions;
    std::vector<int> Flags;
};

// Both members are built before each test body runs, so the message handler is already in place
// when a test constructs its player. Engine is declared first, so it is built before Messages and
// destroyed after it.
class PlayerTest : public ::testing::Test {
  protected:
    TFakeEngine Engine;
    TMessages Messages;
};

// The caller must already have opened a stream. psOpened needs no call, psNone is reached by
// closing, and the other states by Play followed by a pause or a stop. The state reached is
// returned so the caller can check it before applying the operation under test.
TPlayerState Drive(TBASSPlayer& p, TFakeEngine& e, TPlayerState from) {
    // Brings a player with an open stream into `from` through the ordinary calls.
    switch (from) {
    case psNone:
        p.Close();
        break;
    case psOpened:
        break;
    case psPlaying:
        p.Play();
        break;
    case psPaused:
        p.Play();
        p.SetPaused(true);
        break;
    case psStopped:
        p.Play();
        p.Stop();
        break;
    }
    (void)e;
    return p.State();
}

} // namespace

// The constructor sets all three engine volume settings to 255 and starts with no stream, so
// length and position both read 0.
TEST_F(PlayerTest, ConstructionSetsUpTheEngine) {
    TBASSPlayer p(nullptr, &Engine);
    EXPECT_TRUE(p.Ready());
    EXPECT_TRUE(p.FXAvailable());
    EXPECT_EQ(p.State(), psNone);
    EXPECT_EQ(p.StreamType(), ftNone);
    EXPECT_EQ(p.Volume(), 255u);
    EXPECT_TRUE(Messages.Texts.empty());
    EXPECT_EQ(Engine.Config[engine::kConfigMaxVol], 255u);
    EXPECT_EQ(Engine.Config[engine::kConfigGVolStream], 255u);
    EXPECT_EQ(Engine.Config[engine::kConfigGVolMusic], 255u);
    EXPECT_EQ(p.GetLength(), 0u);
    EXPECT_EQ(p.GetPosition(), 0u);
}

// When engine start-up fails, the first box carries the error text and code in an MB_OK box
// captioned Error. The player still reports Ready afterwards.
TEST_F(PlayerTest, InitFailureIsShownAndConstructionGoesOn) {
    Engine.InitOk = false;
    TBASSPlayer p(nullptr, &Engine);
    ASSERT_GE(Messages.Texts.size(), 1u);
    EXPECT_EQ(Messages.Texts[0], "An incorrect version of BASS.DLL was loaded!\r\n(Error code: 3)");
    EXPECT_EQ(Messages.Captions[0], "Error");
    EXPECT_EQ(Messages.Flags[0], plat::MB_OK);
    EXPECT_TRUE(p.Ready());
}

// An effects version of 7 produces exactly one box, with LastError 21 as its code. Without effects
// the stored gains stay at 0, and SetEffects still records its value but creates no ChannelSetFX.
TEST_F(PlayerTest, NoEffectsIsShownAndGainsAreNotStored) {
    Engine.EffectsVersion = 7;
    Engine.LastError = 21;
    TBASSPlayer p(nullptr, &Engine);
    ASSERT_EQ(Messages.Texts.size(), 1u);
    EXPECT_EQ(Messages.Texts[0], "DirectX 8 or higher version is not installed!\r\n(Error code: 21)");
    EXPECT_FALSE(p.FXAvailable());
    TEQGains g{};
    g.fill(6.0f);
    p.SetEQGains(g);
    EXPECT_EQ(p.EQGains()[0], 0.0f);
    ASSERT_TRUE(p.Open("a.mp3"));
    p.SetEffects(2);
    EXPECT_EQ(p.Effects(), 2);
    EXPECT_EQ(Engine.Count("ChannelSetFX"), 0);
}

TEST_F(PlayerTest, WrongVersionEndsTheProgram) {
    // The threadsafe death-test style re-runs the test binary for the child process, which keeps
    // the death test reliable when other threads may exist.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    Engine.Version = 0x02020000;
    // The child builds a player over an engine reporting this version. Its box handler prints the
    // text to stderr, so both the expected exit code 1 and the stderr match come from inside the
    // child.
    EXPECT_EXIT(
        {
            plat::SetMessageBoxHandler([](const std::string& t, const std::string&, int) {
                fprintf(stderr, "box: %s\n", t.c_str());
                return plat::IDOK;
            });
            TBASSPlayer p(nullptr, &Engine);
        },
        ::testing::ExitedWithCode(1), "box: An incorrect version of BASS.DLL was loaded!");
}

// Eight files cover every opener. OPUS shares the Ogg opener and WAV shares MP3's, mixed-case
// extensions still match, and in "d.x.ape" only the part after the last dot counts.
TEST_F(PlayerTest, OpenChoosesTheOpenerByUpperCasedExtension) {
    TBASSPlayer p(nullptr, &Engine);
    struct Case {
        const char* File;
        TStreamType Type;
        engine::TStreamKind Kind;
    } cases[] = {{"/music/a.mp3", ftMP3, engine::TStreamKind::MP3WAV},
                 {"/music/b.WAV", ftWAV, engine::TStreamKind::MP3WAV},
                 {"/music/c.Wma", ftWMA, engine::TStreamKind::WMA},
                 {"/music/d.x.ape", ftAPE, engine::TStreamKind::APE},
                 {"/music/e.Flac", ftFLAC, engine::TStreamKind::FLAC},
                 {"/music/f.ogg", ftOGG, engine::TStreamKind::Ogg},
                 {"/music/g.OPUS", ftOPUS, engine::TStreamKind::Ogg},
                 {"/music/h.m4a", ftM4A, engine::TStreamKind::MP4}};
    // One player opens every file in turn, so each iteration also checks that a reopen replaces
    // the stream before it.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.File);
        ASSERT_TRUE(p.Open(c.File));
        EXPECT_EQ(p.StreamType(), c.Type);
        EXPECT_EQ(Engine.LastKind, c.Kind);
        EXPECT_EQ(Engine.LastPath, c.File);
        EXPECT_EQ(p.State(), psOpened);
        EXPECT_TRUE(p.IsOpen());
    }
    EXPECT_EQ(Engine.Count("StreamFree"), 7); // each Open frees the stream before it
    EXPECT_TRUE(Messages.Texts.empty());
}

// A playing stream is opened, then four names the player refuses are tried. Each refusal shows one
// box built from LastError 6 and leaves no stream open.
TEST_F(PlayerTest, UnsupportedExtensionIsShownAfterTheOldStreamIsFreed) {
    TBASSPlayer p(nullptr, &Engine);
    ASSERT_TRUE(p.Open("a.mp3"));
    p.Play();
    Engine.LastError = 6;
    for (const char* name : {"song.mid", "noext", "dir.mp3\\file", "a.mp3.txt"}) {
        SCOPED_TRACE(name);
        Messages.Texts.clear();
        EXPECT_FALSE(p.Open(name));
        ASSERT_EQ(Messages.Texts.size(), 1u);
        EXPECT_EQ(Messages.Texts[0], "This audio type is not supported!\r\n(Error code: 6)");
        EXPECT_FALSE(p.IsOpen());
        // The freed stream no longer plays, so the state does not claim it does.
        EXPECT_EQ(p.State(), psNone);
    }
    // Only the first refusal had a stream to free, so StreamFree is counted once across the four
    // failed opens.
    EXPECT_EQ(Engine.Count("StreamFree"), 1);
}

// When the engine cannot create the stream, no box appears, the old stream is gone and the type
// resets. Play then has no channel to start.
TEST_F(PlayerTest, AFileTheEngineCannotOpenFailsSilently) {
    TBASSPlayer p(nullptr, &Engine);
    ASSERT_TRUE(p.Open("a.mp3"));
    Engine.CreateOk = false;
    EXPECT_FALSE(p.Open("b.mp3"));
    EXPECT_TRUE(Messages.Texts.empty());
    EXPECT_EQ(p.State(), psNone);
    EXPECT_EQ(p.StreamType(), ftNone);
    p.Play();
    EXPECT_EQ(Engine.Count("ChannelPlay"), 0);
}

// Each cell runs on a fresh engine and player so no earlier step leaks into it: open, drive to the
// row's state, apply one operation, then compare the state.
TEST_F(PlayerTest, StateTable) {
    enum Op { OpPlay, OpPauseOn, OpPauseOff, OpStop, OpClose, OpOpen, OpEnd };
    const char* opNames[] = {"Play", "SetPaused(true)", "SetPaused(false)", "Stop", "Close", "Open", "end"};
    // 255 lies outside the states used, so it serves as a sentinel meaning the state must stay as
    // From.
    const auto X = static_cast<TPlayerState>(255); // no change expected
    // Rows: from-state; columns: Play, SetPaused(true), SetPaused(false), Stop, Close, Open ok, end of
    // stream.
    struct Row {
        TPlayerState From;
        TPlayerState To[7];
    } rows[] = {
        {psOpened, {psPlaying, X, X, X, psNone, psOpened, X}},
        {psPlaying, {X, psPaused, X, psStopped, psNone, psOpened, psStopped}},
        {psPaused, {psPlaying, X, psPlaying, X, psNone, psOpened, X}},
        {psStopped, {psPlaying, X, X, X, psNone, psOpened, X}},
        {psNone, {X, X, X, X, psNone, psOpened, X}},
    };
    for (const auto& row : rows)
        for (int op = OpPlay; op <= OpEnd; ++op) {
            if (op == OpEnd && row.To[op] == X) continue; // only a playing stream ends
            SCOPED_TRACE(std::string("from ") + std::to_string(row.From) + " " + opNames[op]);
            TFakeEngine e;
            TBASSPlayer p(nullptr, &e);
            ASSERT_TRUE(p.Open("a.wav"));
            ASSERT_EQ(Drive(p, e, row.From), row.From);
            switch (op) {
            case OpPlay:
                p.Play();
                break;
            case OpPauseOn:
                p.SetPaused(true);
                break;
            case OpPauseOff:
                p.SetPaused(false);
                break;
            case OpStop:
                p.Stop();
                break;
            case OpClose:
                p.Close();
                break;
            case OpOpen:
                p.Open("b.wav");
                break;
            case OpEnd:
                ASSERT_FALSE(e.Syncs.empty());
                // The end is simulated by calling the sync that the first Play registered. The
                // player hands it to the GUI thread, so processEvents must run before the state
                // can change.
                e.Syncs.back()(1, 100);
                QCoreApplication::processEvents();
                break;
            }
            // For example, row psPaused with Stop holds X, so the state must still be psPaused
            // afterwards.
            EXPECT_EQ(p.State(), row.To[op] == X ? row.From : row.To[op]);
        }
}

// The first Play ends with ChannelSetSync, and a resume from pause sends only a resume. A Play
// after Stop restarts the channel, then seeks to byte 0, even though the fake reports 352800 bytes
// already played.
TEST_F(PlayerTest, PlayFromStoppedRestartsAtZeroAndPausedResumes) {
    TBASSPlayer p(nullptr, &Engine);
    ASSERT_TRUE(p.Open("a.mp3"));
    p.Play();
    EXPECT_EQ(Engine.Calls.back(), "ChannelSetSync");
    p.SetPaused(true);
    Engine.Calls.clear();
    p.Play();
    EXPECT_EQ(Engine.Calls, std::vector<std::string>{"ChannelPlay resume"});
    p.Stop();
    Engine.PositionBytes = int64_t{44100} * 8;
    Engine.Calls.clear();
    p.Play();
    EXPECT_EQ(Engine.Calls, (std::vector<std::string>{"ChannelPlay restart", "ChannelSetPosition 0"}));
    // Only the first Play of a stream asks for its end, so a song never ends twice.
    EXPECT_EQ(Engine.Syncs.size(), 1u);
}

// The fake's byte rate is 352800 per second, that is 44100 frames of 8 bytes. Times are truncated
// to whole milliseconds, so 1058576 bytes give 3000 ms rather than 3001.
TEST_F(PlayerTest, LengthPositionAndSeek) {
    TBASSPlayer p(nullptr, &Engine);
    ASSERT_TRUE(p.Open("a.mp3"));
    Engine.LengthBytes = 352800 * 3 + 8 * 22; // 3.0005 s
    Engine.PositionBytes = 352800 + 8 * 441;  // 1.01 s
    EXPECT_EQ(p.GetLength(), 3000u);
    EXPECT_EQ(p.GetPosition(), 1010u);
    // A negative byte count from the engine reads as 0 ms instead of a wrapped unsigned value.
    Engine.LengthBytes = -1;
    Engine.PositionBytes = -1;
    EXPECT_EQ(p.GetLength(), 0u);
    EXPECT_EQ(p.GetPosition(), 0u);
    Engine.LengthBytes = int64_t{352800} * 3;
    Engine.Calls.clear();
    // With a length of 1058400 bytes (3000 ms), a seek to 3001 is ignored and 3000 is accepted as
    // the very end. A seek to 1500 becomes 1500 × 352.8 = 529200 bytes.
    p.SetPosition(3001);
    EXPECT_EQ(Engine.Count("ChannelSetPosition"), 0);
    p.SetPosition(3000);
    p.SetPosition(1500);
    EXPECT_EQ(Engine.Calls,
              (std::vector<std::string>{"ChannelSetPosition 1058400", "ChannelSetPosition 529200"}));
}

// Values above 255 are clamped to 255 and others pass through unchanged. The same value goes to
// both the stream and the music global volume settings.
TEST_F(PlayerTest, VolumeCapsAt255) {
    TPlayer p(nullptr, &Engine);
    for (auto [in, out] : {std::pair{300u, 255u}, {256u, 255u}, {255u, 255u}, {0u, 0u}, {128u, 128u}}) {
        SCOPED_TRACE(in);
        p.SetVolume(in);
        EXPECT_EQ(p.Volume(), out);
        EXPECT_EQ(Engine.Config[engine::kConfigGVolStream], out);
        EXPECT_EQ(Engine.Config[engine::kConfigGVolMusic], out);
    }
}

TEST_F(PlayerTest, EqualiserGainsAreClampedAndAppliedPerStream) {
    TPlayer p(nullptr, &Engine);
    // Gains outside ±15 are clamped, so 20 becomes 15 and -20 becomes -15, while in-range
    // fractions such as 3.5 are kept exactly.
    TEQGains g{20, -20, 15, -15, 3.5f, 0, 0, 0, 0, 1};
    p.SetEQGains(g);
    TEQGains back;
    p.GetEQGains(back);
    EXPECT_EQ(back, (TEQGains{15, -15, 15, -15, 3.5f, 0, 0, 0, 0, 1}));
    EXPECT_EQ(Engine.SetParamCalls, 0); // no stream yet

    // One mp3 and one wma check that each new stream receives its own ten effects.
    for (const char* file : {"one.mp3", "two.wma"}) {
        SCOPED_TRACE(file);
        ASSERT_TRUE(p.Open(file));
        int before = Engine.Count("ChannelSetFX");
        p.SetEffects(2);
        EXPECT_EQ(Engine.Count("ChannelSetFX") - before, 10);
        // The ten effects carry the band table and the stored gains.
        std::vector<engine::TParamEQ> set;
        for (auto& [h, prm] : Engine.FXParams)
            set.push_back(prm);
        ASSERT_EQ(set.size(), 10u);
        // Entry i is compared with band i, so the check relies on FXParams yielding the ten
        // effects in band order.
        for (int i = 0; i < 10; ++i) {
            EXPECT_EQ(set[i].fCenter, EQBands[i].Centre);
            EXPECT_EQ(set[i].fBandwidth, EQBands[i].Bandwidth);
            EXPECT_EQ(set[i].fGain, back[i]);
        }
        Engine.FXParams.clear(); // the next stream starts without effects
    }
    // Only bands whose gain moves by 0.001 or more are set again.
    for (int i = 0; i < 10; ++i)
        Engine.FXParams[Engine.NextHandle - 10 + i] = {EQBands[i].Centre, EQBands[i].Bandwidth, back[i]};
    // FXParams was cleared in the loop, so it is refilled for the last ten handles with the stored
    // gains. This gives the update below current values to compare against.
    Engine.SetParamCalls = 0;
    TEQGains g2 = back;
    // Band 4 moves by 0.0005, under the 0.001 threshold, while band 5 moves by 0.5, so exactly one
    // parameter update is expected.
    g2[4] += 0.0005f;
    g2[5] += 0.5f;
    p.SetEQGains(g2);
    EXPECT_EQ(Engine.SetParamCalls, 1);
    // Equaliser off removes every band's effect; on again recreates them.
    p.SetEffects(0);
    EXPECT_EQ(Engine.Count("ChannelRemoveFX"), 10);
    EXPECT_TRUE(Engine.FXParams.empty());
    p.SetEffects(2);
    EXPECT_EQ(Engine.FXParams.size(), 10u);
}

// An all-zero spectrum must give all-zero bands. Single bins at magnitude 1 then show which band
// each lands in and its level.
TEST(FFTToBands, LevelFormulaAndBandTable) {
    float mags[256] = {};
    TBandOut out;
    FFTToBands(mags, out);
    for (uint16_t v : out)
        EXPECT_EQ(v, 0);
    // Each bin lands in the band whose range holds it, scaled by (i x 0.15 + 1) x 80.
    struct Case {
        int Bin, Band;
        uint16_t Level;
    } cases[] = {{1, 0, 80},  {2, 1, 92},   {4, 3, 116},    {6, 3, 116},
                 {7, 4, 128}, {40, 9, 188}, {121, 22, 344}, {180, 24, 368}};
    // For example, band 3 gives 1.45 × 80 = 116 and band 22 gives 4.3 × 80 = 344. Bins 4 and 6
    // both fall in band 3.
    for (const auto& c : cases) {
        SCOPED_TRACE("bin " + std::to_string(c.Bin));
        float m[256] = {};
        m[c.Bin] = 1.0f;
        FFTToBands(m, out);
        for (int i = 0; i < 25; ++i)
            EXPECT_EQ(out[i], i == c.Band ? c.Level : 0) << "band " << i;
    }
    // Bin 0 and bins above 180 are never used; the peak of a band wins; levels saturate.
    float m[256] = {};
    // Bins 0, 181 and 255 are set, yet they must leave every band at 0.
    m[0] = m[181] = m[255] = 1.0f;
    m[13] = 0.25f;
    // Bins 13 and 17 share band 5, so the larger value, 0.5, decides its level.
    m[17] = 0.5f;
    m[100] = 1000.0f;
    FFTToBands(m, out);
    TBandOut expected{};
    expected[5] = 70;     // 0.5 x 1.75 x 80
    expected[19] = 65535; // 1000 x 3.85 x 80 does not fit
    EXPECT_EQ(out, expected);
    // Halves round to even: 2.5 -> 2, 7.5 -> 8.
    float h[256] = {};
    h[1] = 0.03125f; // x 80 = 2.5
    FFTToBands(h, out);
    EXPECT_EQ(out[0], 2);
    h[1] = 0.09375f; // x 80 = 7.5
    FFTToBands(h, out);
    EXPECT_EQ(out[0], 8);
}

// The spectrum timer runs only while a handler is set and the stream plays. SpectrumStep is called
// directly so each tick happens exactly when the test asks.
TEST_F(PlayerTest, SpectrumStepHandsLevelsAndKeepsTheTimerRules) {
    TPlayer p(nullptr, &Engine);
    ASSERT_TRUE(p.Open("a.mp3"));
    // Without a handler the timer never runs.
    p.Play();
    EXPECT_FALSE(p.BASSPlayer().FFTTimerActive());
    p.Close();

    int calls = 0;
    TBandOut last{};
    bool timerOffInHandler = false;
    p.SetOnNewFFTData([&](QObject* sender, const TBandOut& bands) {
        EXPECT_EQ(sender, &p.BASSPlayer());
        // Records whether the timer was active during the call. The test expects it off inside the
        // handler and back on afterwards.
        timerOffInHandler = !p.BASSPlayer().FFTTimerActive();
        last = bands;
        ++calls;
    });
    ASSERT_TRUE(p.Open("a.mp3"));
    p.Play();
    EXPECT_TRUE(p.BASSPlayer().FFTTimerActive());
    // Magnitude 1.0 in bin 180 lands in band 24, giving 4.6 × 80 = 368.
    Engine.FFT[180] = 1.0f;
    p.BASSPlayer().SpectrumStep();
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(timerOffInHandler);
    EXPECT_EQ(last[24], 368);
    EXPECT_TRUE(p.BASSPlayer().FFTTimerActive());
    // A failing read skips the tick and leaves the timer on.
    Engine.DataOk = false;
    p.BASSPlayer().SpectrumStep();
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(p.BASSPlayer().FFTTimerActive());
    // Stalled still counts as playing.
    Engine.DataOk = true;
    Engine.Active = engine::kActiveStalled;
    p.BASSPlayer().SpectrumStep();
    EXPECT_EQ(calls, 2);
    // Pause stops it, resume starts it; a channel that no longer plays stops it for good.
    p.SetPaused(true);
    EXPECT_FALSE(p.BASSPlayer().FFTTimerActive());
    p.SetPaused(false);
    EXPECT_TRUE(p.BASSPlayer().FFTTimerActive());
    // A stopped channel makes the next step skip the handler and turn the timer off.
    Engine.Active = engine::kActiveStopped;
    p.BASSPlayer().SpectrumStep();
    EXPECT_EQ(calls, 2);
    EXPECT_FALSE(p.BASSPlayer().FFTTimerActive());
}

// The engine's end callback may come from another thread. The player must defer it to the GUI
// thread and be in psStopped by the time OnPlayEnd runs.
TEST_F(PlayerTest, EndOfStreamReachesTheGuiThreadAsStoppedThenOnPlayEnd) {
    TPlayer p(nullptr, &Engine);
    std::vector<std::string> seen;
    p.SetOnPlayEnd([&](QObject* sender) {
        EXPECT_EQ(sender, &p.BASSPlayer());
        EXPECT_TRUE(plat::IsGuiThread());
        seen.emplace_back(p.State() == psStopped ? "OnPlayEnd in psStopped" : "OnPlayEnd in another state");
    });
    ASSERT_TRUE(p.Open("a.mp3"));
    p.Play();
    ASSERT_EQ(Engine.Syncs.size(), 1u);
    // The sync is called on a separate thread that is joined at once; nothing may run until the
    // GUI event loop is turned.
    std::thread engineThread([&] { Engine.Syncs[0](1, 100); });
    engineThread.join();
    EXPECT_TRUE(seen.empty()); // not called on the engine's thread
    // Polls the event loop for up to two seconds until the queued end has been handled.
    ASSERT_TRUE(plat::WaitWithSynchronize(
        [&] {
            QCoreApplication::processEvents();
            return !seen.empty();
        },
        std::chrono::seconds(2)));
    EXPECT_EQ(seen, std::vector<std::string>{"OnPlayEnd in psStopped"});
}

// An end queued for a stream that has since been replaced, or for a player that has since been
// destroyed, must not reach OnPlayEnd.
TEST_F(PlayerTest, AnEndMeantForAStreamThatIsGoneIsDropped) {
    auto p = std::make_unique<TPlayer>(nullptr, &Engine);
    int ends = 0;
    p->SetOnPlayEnd([&](QObject*) { ++ends; });
    ASSERT_TRUE(p->Open("a.mp3"));
    p->Play();
    Engine.Syncs[0](1, 100); // queued
    ASSERT_TRUE(p->Open("b.mp3"));
    p->Play();
    // The first end is delivered only after b.mp3 is already playing, so it is dropped and the
    // state stays psPlaying.
    QCoreApplication::processEvents();
    EXPECT_EQ(ends, 0);
    EXPECT_EQ(p->State(), psPlaying);
    Engine.Syncs[1](2, 101);
    p.reset(); // the player goes before the queued call runs
    // The second end was queued before the player was destroyed; processing it afterwards must not
    // call the handler.
    QCoreApplication::processEvents();
    EXPECT_EQ(ends, 0);
}

// Leaving the scope destroys the player, which stops the channel, frees the stream and then frees
// the engine, in that order.
TEST_F(PlayerTest, DestroyStopsFreesAndShutsDown) {
    {
        TPlayer p(nullptr, &Engine);
        ASSERT_TRUE(p.Open("a.mp3"));
        p.Play();
        Engine.Calls.clear();
    }
    EXPECT_EQ(Engine.Calls, (std::vector<std::string>{"ChannelStop", "StreamFree 100", "Free"}));
}
