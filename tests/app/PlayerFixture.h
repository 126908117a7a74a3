#pragma once
// A temporary program folder with the shipped skins, a few short generated
// tracks as its only drive, a real library filled by the first-scan path, and
// the main and play-list windows wired as the entry code wires them. The real
// audio engine runs on SDL's dummy driver; a counting wrapper tells how often
// the player seeks.
#include "../common/TempDir.h"
#include "app/UFrmDB.h"
#include "app/UFrmMain.h"
#include "app/UPlayerController.h"
#include "app/UStartup.h"
#include "core/UCommon.h"
#include "core/UConfig.h"
#include "engine/AudioEngine.h"
#include "library/UAudio.h"
#include "playback/UPlayList.h"
#include "toolkit/UImageButton.h"
#include "toolkit/UPaintBox.h"
#include "toolkit/UStatusBar.h"
#include "toolkit/UTrackBar.h"
#include "toolkit/UTrayIcon.h"
#include "ui/ScrollLable.h"
#include "ui/UFrmPlayList.h"

#include <QTest>
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

// Forwards to the program's engine and counts seeks.
class TCountingEngine : public engine::IAudioEngine {
  public:
    explicit TCountingEngine(engine::IAudioEngine& real) : R(real) {}
    std::atomic<int> Seeks{0};
    engine::IAudioEngine& R;
    uint32_t GetVersion() override { return R.GetVersion(); }
    bool Init(int d, uint32_t f, uint32_t fl) override { return R.Init(d, f, fl); }
    bool Free() override { return R.Free(); }
    bool GetInfo(engine::TEngineInfo& i) override { return R.GetInfo(i); }
    bool SetConfig(uint32_t o, uint32_t v) override { return R.SetConfig(o, v); }
    int ErrorGetCode() override { return R.ErrorGetCode(); }
    uint32_t StreamCreateFile(engine::TStreamKind k, const std::string& p, uint64_t o, uint64_t l,
                              uint32_t f) override {
        return R.StreamCreateFile(k, p, o, l, f);
    }
    bool StreamFree(uint32_t h) override { return R.StreamFree(h); }
    bool ChannelPlay(uint32_t h, bool r) override { return R.ChannelPlay(h, r); }
    bool ChannelPause(uint32_t h) override { return R.ChannelPause(h); }
    bool ChannelStop(uint32_t h) override { return R.ChannelStop(h); }
    uint32_t ChannelIsActive(uint32_t h) override { return R.ChannelIsActive(h); }
    uint32_t ChannelSetSync(uint32_t h, uint32_t t, uint64_t p, engine::TSyncProc pr) override {
        return R.ChannelSetSync(h, t, p, std::move(pr));
    }
    int64_t ChannelGetLength(uint32_t h) override { return R.ChannelGetLength(h); }
    int64_t ChannelGetPosition(uint32_t h) override { return R.ChannelGetPosition(h); }
    float ChannelBytes2Seconds(uint32_t h, int64_t b) override { return R.ChannelBytes2Seconds(h, b); }
    int64_t ChannelSeconds2Bytes(uint32_t h, float s) override { return R.ChannelSeconds2Bytes(h, s); }
    bool ChannelSetPosition(uint32_t h, int64_t b) override {
        ++Seeks;
        return R.ChannelSetPosition(h, b);
    }
    uint32_t ChannelGetData(uint32_t h, void* b, uint32_t l) override { return R.ChannelGetData(h, b, l); }
    uint32_t ChannelSetFX(uint32_t h, uint32_t t, int p) override { return R.ChannelSetFX(h, t, p); }
    bool ChannelRemoveFX(uint32_t h, uint32_t fx) override { return R.ChannelRemoveFX(h, fx); }
    bool FXSetParameters(uint32_t fx, const engine::TParamEQ& p) override { return R.FXSetParameters(fx, p); }
    bool FXGetParameters(uint32_t fx, engine::TParamEQ& p) override { return R.FXGetParameters(fx, p); }
    bool Render(float* o, int f) override { return R.Render(o, f); }
};

struct TTrackSpec {
    const char* file;
    const char* title;
    const char* artist;
    const char* album;
    int hz;
};
// Sorted differently by title, artist and album on purpose.
inline const std::vector<TTrackSpec>& TrackSpecs() {
    static const std::vector<TTrackSpec> specs = {
        {"a.mp3", "Charlie", "Zed", "Mid", 440},
        {"b.mp3", "alpha", "Amy", "Zoo", 550},
        {"c.wav", "", "", "", 660}, // no tags: the display title is the file name
        {"d.wma", "Bravo", "Max", "Apex", 770},
    };
    return specs;
}

// Generates the tracks once per test program (1.5 s each).
const std::string& TracksDir();

class PlayerTest : public ::testing::Test {
  protected:
    TempDir Dir;
    std::unique_ptr<TCountingEngine> Engine;
    std::unique_ptr<TfrmDB> DB;
    std::unique_ptr<TfrmMain> Main;
    std::unique_ptr<TfrmPlayList> List;

    // Program folder, settings file (extra lines appended to [CONFIG]), library filled.
    void SetUp() override;
    void TearDown() override;
    void WriteIni(const std::string& configExtra);
    // Creates the main and play-list windows as the entry code does.
    void StartWindows();
    void StopWindows();
    // Destroys everything and writes the settings, as the program's end does.
    void Shutdown();

    TPlayer& Player() { return Main->Controller().Player(); }
    std::string RowFile(int row) const;
    std::string Native(const std::string& file) const { return Dir / ("Music/" + file); }
    // Waits on the event loop until `pred` holds (false on time-out).
    static bool WaitFor(const std::function<bool()>& pred, int ms = 5000) {
        return QTest::qWaitFor(pred, ms);
    }
};
