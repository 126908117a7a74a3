#pragma once
// The player as the desktop services see it: each request runs the handler of the
// button that does the same, and the open song is described from the play list.
//
// Threading: GUI thread only.
#include "desktop/IDesktopPlayer.h"
#include "desktop/UFileIntake.h"

#include <QPointer>

#include <string>

class QProgressDialog;

class TfrmMain;

class TDesktopLink : public IDesktopPlayer {
  public:
    explicit TDesktopLink(TfrmMain& form);

    void Raise() override;
    void Quit() override;
    void Play() override;
    void Pause() override;
    void PlayPause() override;
    void Stop() override;
    void Next() override;
    void Previous() override;
    void SetPositionMs(int64_t ms) override;
    void SetRepeatOne(bool on) override;
    void SetShuffle(bool on) override;
    void SetVolume(int volume) override;
    TDesktopStatus Status() const override;
    bool RepeatOne() const override;
    bool Shuffle() const override;
    int Volume() const override;
    int64_t PositionMs() const override;
    TDesktopTrack Track() const override;
    bool HasSongs() const override;
    bool WindowShown() const override;
    void OpenPaths(const std::vector<std::string>& nativePaths) override;

    TFileIntake& Intake() { return FIntake; }

  private:
    void IntakeDone(const TIntakeResult& r);
    void ShowProgress(int done, int total);

    TfrmMain& FForm;
    TFileIntake FIntake;
    QPointer<QProgressDialog> FProgress; // shown for large folders only
    // The open song's description, kept until another file is opened.
    mutable std::string FTrackFile;
    mutable TDesktopTrack FTrack;
};
