#pragma once
// The player controller of the main window: owns the player, plays the play
// list's selected song, runs the buttons, seeking, volume, the 10 ms timer, the
// tray and the order of start-up and shutdown on the main window's side.
//
// Threading: GUI thread only. The engine's end of song reaches OnPlayEnd on the
// GUI thread (the player queues it there), so Next runs where the windows live.
#include "playback/UPlayer.h"

#include <QObject>
#include <QPointer>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class TAudio;
class TfrmMain;

// What the controller asks of the play-list window (created after the main window).
struct TPlayListLink {
    std::function<TAudio*()> SelectedAudio; // also stores LastAudio
    std::function<int()> Count;
    std::function<void()> PlayNext, PlayPrev;
    std::function<void(bool)> SetShuffle;
    std::function<bool()> Shuffle;
    std::function<void(bool)> SetRepeatOne;
    std::function<bool()> RepeatOne;
};

class TPlayerController : public QObject {
    Q_OBJECT
  public:
    // Sets up the main window once it exists: the player, the spectrum, the volume,
    // the skin, the product title, then the first scan, or the refresh after the first paint.
    // `engine` replaces the program's audio engine (tests).
    explicit TPlayerController(TfrmMain& form, engine::IAudioEngine* engine = nullptr);
    // Frees the player (the audio engine shuts down).
    ~TPlayerController() override;

    void SetPlayList(TPlayListLink link);
    void PlaySelected();
    void SetEqualizer(const float* gains);
    TPlayer& Player() { return *FPlayer; }

    // Handlers, by the controls' names.
    void btnPlayClick();
    void btnStopClick();
    void btnNextClick();
    void btnPrevClick();
    void btnShuffleClick();
    void btnRepeatClick();
    void ProgressBarStartDrag();
    void ProgressBarChange();
    void ProgressBarLastChange();
    void ProgressBarMouseUp();
    void UpdateProgress();
    void Timer1Timer();
    void sliderVolumeChange();
    // The player's keys, in the main and play-list windows: Space play/pause, Left/Right seek
    // 5 s, Up/Down volume, Ctrl+Left/Right previous/next. True when the key was one of them.
    bool HandleKey(int key, Qt::KeyboardModifiers mods);
    static constexpr uint32_t SeekStepMs = 5000;
    static constexpr int VolumeStep = 16;
    void ApplicationMinimize();
    // The main window came back from the taskbar (no tray): the other windows come back too.
    void ApplicationRestored();
    void TrayIcon1DblClick();
    void Exit1Click();

    int32_t TickCount() const { return FTickCount; }
    uint32_t LastShownPos() const { return FLastShownPos; }
    bool Dragging() const { return FDragging; }
    bool SeekPending() const { return FSeekPending; }
    static constexpr const char* NoPlayableFile = "No playable file was found.";
    // Songs whose files were missing and skipped by the last PlaySelected.
    int LastSkipped() const { return FLastSkipped; }

  private:
    void PlaySong(TAudio& song);
    // Where playing stopped last time, in Config (LastSongID, LastPosition).
    void StoreResumePoint();
    void SeekToBar();

    TfrmMain& FForm;
    std::unique_ptr<TPlayer> FPlayer;
    TPlayListLink FList;
    int32_t FTickCount = 0;
    uint32_t FLastShownPos = 0;
    bool FDragging = false;
    bool FSeekPending = false;
    bool FSkipping = false;
    int FLastSkipped = 0;
    std::vector<QPointer<QWidget>> FHiddenWithMain; // shown again on restore
    bool FWithdrawing = false;
    int32_t FResumeID = 0;   // the song to resume, until the first song starts
    uint32_t FResumePos = 0; // milliseconds
    int32_t FCurrentID = 0;  // the song opened last
};
