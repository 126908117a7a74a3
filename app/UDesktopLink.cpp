/*
 * Connects the desktop services to the main window: each command runs the controller handler that
 * the matching button runs, each query reads the player or the toggle buttons, and Track describes
 * the open file from the play list's entries and keeps that description until another file plays.
 * Paths handed in go to the file intake; its progress callbacks write to the status label and, for
 * large batches, to a progress dialog. When the intake finishes, IntakeDone selects and plays the
 * first added song and reports the files that could not be added.
 */
#include "app/UDesktopLink.h"

#include "app/UFrmMain.h"
#include "app/UPlayerController.h"
#include "core/UCommon.h"
#include "core/UConfig.h"
#include "platform/CodePage.h"
#include "platform/Files.h"
#include "platform/System.h"
#include "playback/UPlayList.h"
#include "toolkit/UImageButton.h"
#include "toolkit/UTrackBar.h"
#include "ui/ScrollLable.h"
#include "ui/UFrmPlayList.h"

#include <QDir>
#include <QFileInfo>
#include <QProgressDialog>
#include <QTimer>

namespace {
// A picture of the album kept beside its songs, by the names people and rippers give it.
std::string FolderCover(const std::string& nativeFile) {
    // Name order comes before extension order, so cover.png wins over folder.jpg; an empty string
    // means no picture was found.
    const QDir dir = QFileInfo(QString::fromStdString(nativeFile)).absoluteDir();
    for (const char* name : {"cover", "folder", "front", "albumart", "album"})
        for (const char* ext : {".jpg", ".jpeg", ".png"}) {
            const QStringList hits = dir.entryList({QString(name) + ext}, QDir::Files | QDir::Readable);
            if (!hits.isEmpty()) return dir.filePath(hits.first()).toStdString();
        }
    return {};
}

// Fewer songs than this are added before a progress window would have been read.
constexpr int kProgressFrom = 300;

// Every path is put after a newline, so the result can follow a sentence directly and lists one
// path per line.
std::string Lines(const std::vector<std::string>& paths) {
    std::string s;
    for (const std::string& p : paths)
        s += "\n" + p;
    return s;
}
} // namespace

TDesktopLink::TDesktopLink(TfrmMain& form) : FForm(form) {
    // A negative total means the intake is still counting files, so only the number found so far
    // is shown.
    FIntake.OnProgress = [this](int done, int total, const std::string&) {
        const std::string text = total < 0
                                     ? "Looking for songs: " + std::to_string(done) + " found"
                                     : "Adding songs: " + std::to_string(done) + "/" + std::to_string(total);
        FForm.slStatus->SetCaption(text);
        ShowProgress(done, total);
    };
    FIntake.OnLocked = [this] {
        FForm.slStatus->SetCaption("Adding songs: waiting for the library, another program is using it");
    };
    FIntake.OnDone = [this](const TIntakeResult& r) { IntakeDone(r); };
}

void TDesktopLink::Raise() {
    FForm.Controller().TrayIcon1DblClick();
}

void TDesktopLink::Quit() {
    FForm.Controller().Exit1Click();
}

// btnPlayClick also pauses a song that is playing, which Pause relies on, so Play must return here
// rather than toggle playback off.
void TDesktopLink::Play() {
    if (FForm.Controller().Player().State() == psPlaying) return;
    // Songs the refresh added to an empty list leave no row selected; a play key then
    // starts the first one instead of doing nothing.
    if (frmPlayList && frmPlayList->SelectedIndex() < 0 && frmPlayList->LastIndex() >= 0)
        frmPlayList->lvAllList->SetSelectedIndex(0);
    FForm.Controller().btnPlayClick();
}

void TDesktopLink::Pause() {
    if (FForm.Controller().Player().State() == psPlaying) FForm.Controller().btnPlayClick();
}

void TDesktopLink::PlayPause() {
    // Going through Play keeps its rule of selecting the first row when nothing is selected.
    if (FForm.Controller().Player().State() != psPlaying) return Play();
    FForm.Controller().btnPlayClick();
}

void TDesktopLink::Stop() {
    FForm.Controller().btnStopClick();
}

void TDesktopLink::Next() {
    FForm.Controller().btnNextClick();
}

void TDesktopLink::Previous() {
    FForm.Controller().btnPrevClick();
}

void TDesktopLink::SetPositionMs(int64_t ms) {
    // A negative position becomes 0.
    FForm.Controller().Player().SetPosition(uint32_t(std::max<int64_t>(0, ms)));
}

void TDesktopLink::SetRepeatOne(bool on) {
    // The handler runs only when the button's state actually changes, so asking twice for the same
    // state does not toggle it back.
    if (FForm.btnRepeat->Down() == on) return;
    FForm.btnRepeat->SetDown(on);
    FForm.Controller().btnRepeatClick();
}

void TDesktopLink::SetShuffle(bool on) {
    if (FForm.btnShuffle->Down() == on) return;
    FForm.btnShuffle->SetDown(on);
    FForm.Controller().btnShuffleClick();
}

void TDesktopLink::SetVolume(int volume) {
    FForm.sliderVolume->SetValue(volume); // runs the slider's change handler
}

TDesktopStatus TDesktopLink::Status() const {
    // Any state other than playing or paused, psNone included, reports as stopped.
    switch (FForm.Controller().Player().State()) {
    case psPlaying:
        return TDesktopStatus::Playing;
    case psPaused:
        return TDesktopStatus::Paused;
    default:
        return TDesktopStatus::Stopped;
    }
}

bool TDesktopLink::RepeatOne() const {
    return FForm.btnRepeat->Down();
}

bool TDesktopLink::Shuffle() const {
    return FForm.btnShuffle->Down();
}

int TDesktopLink::Volume() const {
    return int(FForm.Controller().Player().Volume());
}

int64_t TDesktopLink::PositionMs() const {
    const TPlayerState s = FForm.Controller().Player().State();
    // With no file open there is no position to ask for, so 0 is returned.
    if (s == psNone) return 0;
    return FForm.Controller().Player().GetPosition();
}

TDesktopTrack TDesktopLink::Track() const {
    TPlayer& p = FForm.Controller().Player();
    // No open file gives an empty description, and the cache is left as it is.
    if (p.State() == psNone || p.FileName().empty()) return {};
    // The description is rebuilt only when the player's file differs from the cached one, so the
    // list search and the cover lookup run once per song.
    if (p.FileName() != FTrackFile) {
        FTrackFile = p.FileName();
        FTrack = TDesktopTrack();
        FTrack.NativePath = plat::ToNativePath(FTrackFile);
        bool found = false;
        if (frmPlayList) {
            // The list's compact entries carry what the desktop shows; no full record is built.
            const TPlayList& list = frmPlayList->PlayList();
            // The first entry with the same file name is used; its ANSI texts are converted to
            // UTF-8 for the desktop.
            for (int i = 0; !found && i < list.Count(); ++i) {
                if (list.Entry(i).FileName() != FTrackFile) continue;
                found = true;
                FTrack.ID = list.Entry(i).ID;
                FTrack.Title = plat::AnsiToUtf8(std::string(list.DisplayTitle(i)));
                FTrack.Artist = plat::AnsiToUtf8(std::string(list.Artist(i)));
                FTrack.Album = plat::AnsiToUtf8(std::string(list.Album(i)));
            }
        }
        // A file not in the list is named by its file name up to the last dot, so "a.b.mp3" shows
        // as "a.b".
        if (!found)
            FTrack.Title =
                QFileInfo(QString::fromStdString(FTrack.NativePath)).completeBaseName().toStdString();
        FTrack.CoverPath = FolderCover(FTrack.NativePath);
    }
    TDesktopTrack t = FTrack;
    // The length is read on every call, outside the cache, because the player may only learn it
    // after the song starts.
    t.LengthMs = p.GetLength();
    return t;
}

bool TDesktopLink::HasSongs() const {
    return frmPlayList && frmPlayList->LastIndex() >= 0;
}

bool TDesktopLink::WindowShown() const {
    return FForm.isVisible() && !(FForm.windowState() & Qt::WindowMinimized);
}

void TDesktopLink::OpenPaths(const std::vector<std::string>& nativePaths) {
    FIntake.Start(nativePaths);
}

void TDesktopLink::ShowProgress(int done, int total) {
    if (!FProgress) {
        // The dialog appears only once the found count or the total reaches 300; 120 of 250 never
        // shows it, but 300 found while counting does, and once shown it stays until IntakeDone.
        if (std::max(done, total) < kProgressFrom) return;
        // A 0 to 0 range shows a busy bar while the total is still unknown.
        FProgress = new QProgressDialog("Looking for songs...", "&Cancel", 0, 0, &FForm);
        FProgress->setWindowTitle("Adding songs");
        FProgress->setMinimumDuration(0);
        FProgress->setAutoClose(false);
        FProgress->setAutoReset(false);
        // Cancel in the dialog stops the intake itself, which then reports what it had done
        // through OnDone.
        QObject::connect(FProgress, &QProgressDialog::canceled, &FForm, [this] { FIntake.Cancel(); });
        FProgress->show();
    }
    if (total < 0) {
        FProgress->setLabelText(QString("Looking for songs: %1 found").arg(done));
        return;
    }
    // The maximum is set before the value, so the value is not clamped to the busy range 0 to 0.
    FProgress->setMaximum(total);
    FProgress->setValue(done);
    FProgress->setLabelText(QString("Adding songs: %1 of %2").arg(done).arg(total));
}

void TDesktopLink::IntakeDone(const TIntakeResult& r) {
    // FProgress is a QPointer, so it reads null once the dialog is deleted and the next large
    // batch builds a new one.
    if (FProgress) FProgress->deleteLater();
    if (!r.IDs.empty() && frmPlayList) {
        // The song is kept by ID, not by row, and its row is looked up only when the closure runs;
        // a missing row plays nothing.
        auto play = [this, id = r.IDs.front()] {
            const int row = frmPlayList ? frmPlayList->FindRowById(id) : -1;
            if (row < 0) return;
            frmPlayList->lvAllList->SetSelectedIndex(row);
            frmPlayList->lvAllList->FocusRow(row);
            FForm.Controller().PlaySelected();
        };
        // Files given at start can be taken before the list has loaded their rows.
        if (!frmPlayList->Defer(play)) play();
    }
    // A message says nothing was found only when no file was added, unplayable or outside the
    // library.
    if (r.IDs.empty() && r.Unplayable.empty() && r.Outside.empty())
        FForm.slStatus->SetCaption("No songs found in what was given");
    else
        FForm.slStatus->SetCaption("Added " + std::to_string(r.IDs.size()) +
                                   (r.IDs.size() == 1 ? " song" : " songs"));
    std::string text;
    if (!r.Unplayable.empty())
        text += "These files are not songs the player can open, or cannot be read:" + Lines(r.Unplayable);
    if (!r.Outside.empty())
        text += std::string(text.empty() ? "" : "\n\n") +
                "These files are outside the folders of the library (the [Drives] section of Quelora.ini, "
                "or the disks found at start; memory file systems such as /tmp are never one). The library "
                "keeps songs by drive, so add their folder to [Drives] to play them:" +
                Lines(r.Outside);
    // When every file was added there is nothing to report and no message box appears.
    if (text.empty()) return;
    // The full report is logged as well, so it stays available after the message box is closed.
    WriteLog(text);
    // After the caller's request has been answered.
    QTimer::singleShot(0, &FForm,
                       [text] { plat::MessageBox(plat::Utf8ToAnsi(text), "Quelora", plat::MB_OK); });
}
