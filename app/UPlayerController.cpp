#include "app/UPlayerController.h"

#include "app/UFrmMain.h"
#include "app/UStartup.h"
#include "core/UCommon.h"
#include "core/UConfig.h"
#include "library/UAudio.h"
#include "platform/Files.h"
#include "toolkit/UFirstPaint.h"
#include "toolkit/UImageButton.h"
#include "toolkit/UPaintBox.h"
#include "toolkit/UTrackBar.h"
#include "toolkit/UTrayIcon.h"

#include "ui/ScrollLable.h"

#include <QApplication>
#include <QTimer>

#include <algorithm>
#include <cmath>

TPlayerController::TPlayerController(TfrmMain& form, engine::IAudioEngine* engine)
    : QObject(&form), FForm(form) {
    FTickCount = 0;
    FDragging = false;
    FSeekPending = false;
    // The down state is set without running the buttons' handlers.
    FForm.btnRepeat->SetDown(Config->RepeatOne);
    FForm.btnShuffle->SetDown(Config->Shuffle);
    // The player, whose end of song moves on to the next one.
    FPlayer = std::make_unique<TPlayer>(this, engine);
    FPlayer->SetOnPlayEnd([this](QObject*) { btnNextClick(); });
    // The spectrum bitmaps are made by the skin (below) and rebuilt with each skin.
    FPlayer->SetOnNewFFTData([this](QObject*, const TBandOut& bands) { FForm.DrawSpectrum(bands); });
    // The remembered volume, on the player and on its slider.
    FPlayer->SetVolume(uint32_t(std::max(0, Config->Volume)));
    FForm.sliderVolume->SetValue(int(FPlayer->Volume()));
    // The saved equaliser, before anything plays (AutoPlay starts while the play list is made,
    // the settings window that edits the gains later).
    SetEqualizer(Config->EQ);

    FForm.Links.GetPosition = [this] { return FPlayer->GetPosition(); };
    FForm.Links.GetLength = [this] { return FPlayer->GetLength(); };
    FForm.btnPlay->OnClick = [this] { btnPlayClick(); };
    FForm.btnStop->OnClick = [this] { btnStopClick(); };
    FForm.btnNext->OnClick = [this] { btnNextClick(); };
    FForm.btnPrev->OnClick = [this] { btnPrevClick(); };
    FForm.btnShuffle->OnClick = [this] { btnShuffleClick(); };
    FForm.btnRepeat->OnClick = [this] { btnRepeatClick(); };
    FForm.ProgressBar->OnStartDrag = [this] { ProgressBarStartDrag(); };
    FForm.ProgressBar->OnChange = [this] { ProgressBarChange(); };
    FForm.ProgressBar->OnLastChange = [this] { ProgressBarLastChange(); };
    FForm.ProgressBar->OnMouseUp = [this] { ProgressBarMouseUp(); };
    FForm.sliderVolume->OnChange = [this] { sliderVolumeChange(); };
    connect(&FForm.Timer1, &QTimer::timeout, this, &TPlayerController::Timer1Timer);
    FForm.OnMinimized = [this] { ApplicationMinimize(); };
    FForm.OnRestored = [this] { ApplicationRestored(); };
    // With a tray the caption's "_" goes to the tray at once; without one the window is minimised.
    FForm.OnMinimizeClick = [this] {
        if (tk::TTrayIcon::Available())
            ApplicationMinimize();
        else
            FForm.showMinimized();
    };
    FForm.TrayIcon1->OnDblClick = [this] { TrayIcon1DblClick(); };
    FForm.PopupMenu1->AddItem("&Show", [this] { TrayIcon1DblClick(); });
    FForm.PopupMenu1->AddItem("&Exit", [this] { Exit1Click(); });

    FResumeID = Config->LastSongID;
    FResumePos = uint32_t(std::max(0, Config->LastPosition));
    // The settings' skin; a first start on a bare folder falls back to the first skin there is.
    const std::string skins = DataPath() + "Skins\\";
    if (!FForm.ApplySkin(skins + Config->SkinPath)) {
        std::vector<plat::TSearchRec> entries;
        std::vector<std::string> folders;
        if (plat::ListFolder(skins, entries))
            for (const auto& e : entries)
                if ((e.Attr & plat::faDirectory) && e.Name != "." && e.Name != "..")
                    folders.push_back(e.Name);
        std::sort(folders.begin(), folders.end());
        for (const std::string& f : folders)
            if (FForm.ApplySkin(skins + f)) break;
    }
    FForm.ShowProductTitle();
    // The first scan of an empty library, or the counted start-up refresh once the window
    // has painted.
    if (RunStartupLibrary()) new tk::TFirstPaintWatch(&FForm, this, [] { StartStartupRefresh(); });
}

TPlayerController::~TPlayerController() {
    FForm.Timer1.stop();
    StoreResumePoint();
    FPlayer.reset();
}

void TPlayerController::SetPlayList(TPlayListLink link) {
    FList = std::move(link);
}

void TPlayerController::PlaySelected() {
    // A missing file moves on as Next does; Next calls back here, so the chain is a loop
    // rather than a recursion, and it gives up after one pass over the list (or at once
    // with Repeat on, which would select the same row for ever).
    if (FSkipping) return;
    FLastSkipped = 0;
    if (!FList.SelectedAudio) return;
    for (;;) {
        TAudio* song = FList.SelectedAudio();
        if (!song) return;
        if (plat::FileExists(song->FileName)) {
            PlaySong(*song);
            return;
        }
        const int count = FList.Count ? FList.Count() : 1;
        const bool repeat = FList.RepeatOne && FList.RepeatOne();
        if (repeat || FLastSkipped + 1 >= count) {
            WriteLog("PlaySelected: no playable file found, last tried " + song->FileName);
            // Whatever played before has ended: show the stopped state and say why.
            FPlayer->Close();
            FForm.btnPlay->SetDown(false);
            FForm.slStatus->SetCaption(NoPlayableFile);
            return;
        }
        ++FLastSkipped;
        FSkipping = true;
        btnNextClick();
        FSkipping = false;
    }
}

void TPlayerController::StoreResumePoint() {
    if (!FPlayer || FCurrentID == 0) return; // nothing played this run: the stored point stays
    const TPlayerState s = FPlayer->State();
    Config->LastSongID = FCurrentID;
    // A song that ended or was stopped starts over next time.
    Config->LastPosition = s == psPlaying || s == psPaused ? int32_t(FPlayer->GetPosition()) : 0;
}

void TPlayerController::PlaySong(TAudio& song) {
    FPlayer->Open(song.FileName);
    FPlayer->SetEffects(2);
    FPlayer->Play();
    FCurrentID = song.ID;
    // The first song of the run, if it is the one playing when the player last closed.
    if (FResumeID != 0) {
        if (song.ID == FResumeID && FResumePos > 0 && FResumePos < FPlayer->GetLength())
            FPlayer->SetPosition(FResumePos);
        FResumeID = 0;
    }
    FForm.Timer1.start();
    FForm.ProgressBar->setEnabled(FPlayer->IsOpen());
    FForm.pbTotalLen->repaint();
    FForm.btnPlay->SetDown(true);
    FForm.ShowCurrentSong(song);
    if (FForm.Links.SongInfoWindow && FForm.Links.SongInfoWindow->isVisible() && FForm.Links.ShowSong)
        FForm.Links.ShowSong(song.DisplayTitle(), song.Artist, song.Album);
}

void TPlayerController::SetEqualizer(const float* gains) {
    TEQGains g{};
    for (int i = 0; i < EQBandCount; ++i)
        g[size_t(i)] = gains[i];
    FPlayer->SetEQGains(g);
}

void TPlayerController::btnPlayClick() {
    if (FPlayer->State() == psPlaying) {
        FPlayer->SetPaused(true);
        FForm.btnPlay->SetDown(false);
        return;
    }
    FForm.btnPlay->SetDown(true);
    if (FPlayer->State() == psPaused)
        FPlayer->SetPaused(false);
    else
        PlaySelected();
}

void TPlayerController::btnStopClick() {
    FPlayer->Close();
    FForm.btnPlay->SetDown(false);
}

void TPlayerController::btnNextClick() {
    if (FList.PlayNext) FList.PlayNext();
}

void TPlayerController::btnPrevClick() {
    if (FList.PlayPrev) FList.PlayPrev();
}

void TPlayerController::btnShuffleClick() {
    if (FList.SetShuffle) FList.SetShuffle(FForm.btnShuffle->Down());
    Config->Shuffle = FList.Shuffle ? FList.Shuffle() : FForm.btnShuffle->Down();
}

void TPlayerController::btnRepeatClick() {
    if (FList.SetRepeatOne) FList.SetRepeatOne(FForm.btnRepeat->Down());
    Config->RepeatOne = FForm.btnRepeat->Down();
}

void TPlayerController::SeekToBar() {
    const double ms = double(FPlayer->GetLength()) * FForm.ProgressBar->Value() / FForm.ProgressBar->Max();
    FPlayer->SetPosition(uint32_t(std::nearbyint(ms)));
}

void TPlayerController::ProgressBarStartDrag() {
    FDragging = true;
}

void TPlayerController::ProgressBarMouseUp() {
    FSeekPending = true;
}

void TPlayerController::ProgressBarChange() {
    if (!FDragging && FSeekPending) {
        SeekToBar();
        FSeekPending = false;
    }
}

void TPlayerController::ProgressBarLastChange() {
    SeekToBar();
    FDragging = false;
    FSeekPending = false;
}

void TPlayerController::UpdateProgress() {
    const TPlayerState s = FPlayer->State();
    if (s == psNone || s == psPaused) return;
    // A click on the track at the thumb's own value moves nothing and leaves a seek pending;
    // the program's own update must not turn into that seek.
    FSeekPending = false;
    const uint32_t len = FPlayer->GetLength();
    if (s == psStopped || len == 0) {
        FForm.ProgressBar->SetValue(0);
        return;
    }
    FForm.ProgressBar->SetValue(int(uint64_t(FPlayer->GetPosition()) * 1000 / len));
}

void TPlayerController::Timer1Timer() {
    ++FTickCount;
    const int64_t elapsed = int64_t(FForm.Timer1.interval()) * FTickCount;
    if (elapsed % 100 == 0) {
        const uint32_t pos = FPlayer->GetPosition();
        if (pos != FLastShownPos) {
            FForm.pbCurrLen->repaint();
            FLastShownPos = pos;
        }
    }
    if (elapsed % 500 == 0 && !FDragging) UpdateProgress();
}

bool TPlayerController::HandleKey(int key, Qt::KeyboardModifiers mods) {
    mods &= ~Qt::KeypadModifier;
    if (mods != Qt::NoModifier && mods != Qt::ControlModifier) return false;
    const bool ctrl = mods == Qt::ControlModifier;
    switch (key) {
    case Qt::Key_Space:
        if (ctrl) return false;
        btnPlayClick();
        return true;
    case Qt::Key_Left:
    case Qt::Key_Right: {
        if (ctrl) {
            key == Qt::Key_Left ? btnPrevClick() : btnNextClick();
            return true;
        }
        if (!FPlayer->IsOpen()) return true;
        const int64_t len = FPlayer->GetLength(), pos = FPlayer->GetPosition();
        const int64_t step = key == Qt::Key_Left ? -int64_t(SeekStepMs) : int64_t(SeekStepMs);
        // Past the end would end the song at once; stop short of it instead.
        const int64_t to = std::clamp<int64_t>(pos + step, 0, std::max<int64_t>(0, len - 1));
        FPlayer->SetPosition(uint32_t(to));
        FForm.pbCurrLen->repaint();
        if (len > 0) FForm.ProgressBar->SetValue(int(to * 1000 / len));
        FSeekPending = false;
        return true;
    }
    case Qt::Key_Up:
    case Qt::Key_Down:
        if (ctrl) return false;
        FForm.sliderVolume->SetValue(FForm.sliderVolume->Value() +
                                     (key == Qt::Key_Up ? VolumeStep : -VolumeStep));
        return true;
    default:
        return false;
    }
}

void TPlayerController::sliderVolumeChange() {
    FPlayer->SetVolume(uint32_t(FForm.sliderVolume->Value()));
    Config->Volume = FForm.sliderVolume->Value();
}

void TPlayerController::ApplicationMinimize() {
    // The other windows go with the main window and come back with it.
    const TMainWindowLinks& l = FForm.Links;
    for (QWidget* w : {l.PlayListWindow, l.SongInfoWindow, l.ConfigWindow})
        if (w && w->isVisible()) {
            FHiddenWithMain.emplace_back(w);
            w->hide();
        }
    // Without a notification area the window stays on the taskbar: hiding it would leave no way back.
    if (!tk::TTrayIcon::Available()) return;
    FForm.TrayIcon1->SetVisible(true);
    // Withdrawn rather than left iconic, so the taskbar lists it no more. Done after the state
    // change that brought us here has been handled.
    QTimer::singleShot(0, &FForm, [this] {
        if (!FForm.TrayIcon1->Visible()) return; // restored meanwhile
        FWithdrawing = true;                     // leaving the minimised state here is no restore
        FForm.setWindowState(FForm.windowState() & ~Qt::WindowMinimized);
        FForm.hide();
        FWithdrawing = false;
    });
}

void TPlayerController::ApplicationRestored() {
    if (FWithdrawing) return;
    for (const QPointer<QWidget>& w : FHiddenWithMain)
        if (w) w->show();
    FHiddenWithMain.clear();
    FForm.raise();
}

void TPlayerController::TrayIcon1DblClick() {
    FForm.TrayIcon1->SetVisible(false);
    FForm.show();
    FForm.setWindowState(FForm.windowState() & ~Qt::WindowMinimized);
    FForm.showNormal();
    ApplicationRestored();
    FForm.activateWindow();
}

void TPlayerController::Exit1Click() {
    FForm.close();
}
