// Program entry: the settings, then the database module and the windows in
// their fixed order (main, song information, play list, settings), the event
// loop, and the windows destroyed in reverse order before the settings are written.
#include "app/UDesktopSession.h"
#include "app/UFrmDB.h"
#include "app/UFrmMain.h"
#include "app/UPlayerController.h"
#include "app/UStartup.h"
#include "core/UCommon.h"
#include "core/UConfig.h"
#include "desktop/UDesktopService.h"
#include "desktop/UQuitSignals.h"
#include "library/UDBPending.h"
#include "library/ULibraryRefresh.h"
#include "library/USearch.h" // the refresh holds its search thread by value-owning pointer
#include "platform/System.h"
#include "playback/UPlayList.h"
#include "toolkit/UFirstPaint.h"
#include "toolkit/UMessageBox.h"
#include "toolkit/USkinData.h"
#include "ui/ScrollLable.h"
#include "ui/UFrmConfig.h"
#include "ui/UFrmPlayList.h"
#include "ui/UFrmScanDisk.h"
#include "ui/UFrmSongInfo.h"

#include <QApplication>
#include <QDesktopServices>
#include <QUrl>

#include <cstdlib>
#include <memory>

namespace {
// How long a start waits for a player that is itself still starting (its first scan's window
// comes before its objects are published), and for a running player to answer.
constexpr int HandOverWaitMs = 5 * 60 * 1000;
constexpr int HandOverAnswerMs = 5000;
} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName("Quelora");
    QApplication::setQuitOnLastWindowClosed(false); // the main window ends the program, hidden or not
    // A session ending, kill or Ctrl+C close the player as its close button does (settings
    // saved); before the main window is up (the first scan) they end it as they always did.
    TQuitSignals quitSignals([](int sig) {
        WriteLog("Closing on signal " + std::to_string(sig));
        if (frmMain && frmMain->OnClosing)
            frmMain->close();
        else
            std::_Exit(128 + sig);
    });
    // One player: a second start gives its files to the first and ends. The name is claimed
    // before anything else, so a start close behind another waits for that one to come up
    // (it publishes its objects after its first paint) instead of becoming a second player.
    const std::vector<std::string> paths = PathArguments(argc, argv);
    for (int tries = 0; TDesktopService::ClaimInstance() == TDesktopService::TClaim::Taken; ++tries) {
        const auto r = TDesktopService::HandOver(paths, HandOverWaitMs, HandOverAnswerMs);
        if (r == TDesktopService::THandOver::Taken) return 0;
        // NoPlayer: the holder ended meanwhile, so the name is free to claim again.
        if (r == TDesktopService::THandOver::NoAnswer || tries == 2) {
            WriteLog(std::string("Another player holds the session bus name ") +
                     TDesktopService::InstanceName + " and does not answer: starting alone");
            break;
        }
    }
    CreateGlobals();
    tk::InstallMessageBox();
    plat::SetOpenURLHandler(
        [](const std::string& url) { return QDesktopServices::openUrl(QUrl(QString::fromStdString(url))); });

    // The play-list window is reached through this link from its own creation on (AutoPlay).
    TPlayListLink link;
    link.SelectedAudio = [] { return frmPlayList ? frmPlayList->SelectedSong() : nullptr; };
    link.Count = [] { return frmPlayList ? frmPlayList->LastIndex() + 1 : 0; };
    link.PlayNext = [] {
        if (frmPlayList) frmPlayList->PlayNext();
    };
    link.PlayPrev = [] {
        if (frmPlayList) frmPlayList->PlayPrev();
    };
    link.SetShuffle = [](bool on) {
        if (frmPlayList) frmPlayList->SetShuffle(on);
    };
    link.Shuffle = [] { return frmPlayList && frmPlayList->Shuffle(); };
    link.SetRepeatOne = [](bool on) {
        if (frmPlayList) frmPlayList->SetRepeatOne(on);
    };
    link.RepeatOne = [] { return frmPlayList && frmPlayList->RepeatOne(); };

    TLibraryRefresh refresh;
    StartupHooks.ShowScanDisk = [] { ShowScanDisk(frmMain); };
    StartupHooks.StartLibraryRefresh = [&refresh] {
        refresh.OnStatus = [](const std::string& text) {
            if (frmMain) frmMain->slStatus->SetCaption(text);
        };
        refresh.StartLibraryRefresh();
    };

    // Changes the library could not take at once (another program holds it) are said in the status line.
    DB_SetPendingNotice([](const std::string& text) {
        if (frmMain) frmMain->slStatus->SetCaption(text);
    });
    auto db = std::make_unique<TfrmDB>();
    frmDB = db.get();
    auto main = std::make_unique<TfrmMain>();
    main->Controller().SetPlayList(link);
    main->OnClosing = [&] {
        // The walk must not report to windows that are about to go.
        refresh.Stop();
        QApplication::quit();
    };
    main->Links.SelectedIndex = [] { return frmPlayList ? frmPlayList->SelectedIndex() : -1; };
    main->Links.LastIndex = [] { return frmPlayList ? frmPlayList->LastIndex() : -1; };

    // The song information window is made after the first paint too (a song that starts
    // before then reaches it only once it is shown, which looks the selection up), or at once
    // when its button is pressed sooner.
    std::unique_ptr<TfrmSongInfo> songInfo;
    main->Links.MakeSongInfoWindow = [&songInfo, m = main.get()] {
        if (songInfo) return;
        songInfo = std::make_unique<TfrmSongInfo>(m);
        songInfo->OnSelectedSong = [](std::string& title, std::string& artist, std::string& album) {
            TAudio* song = frmPlayList ? frmPlayList->SelectedSong() : nullptr;
            if (!song) return false;
            title = song->DisplayTitle();
            artist = song->Artist;
            album = song->Album;
            return true;
        };
        songInfo->OnSelectedFile = [](std::string& fileName, int& durationSec) {
            TAudio* song = frmPlayList ? frmPlayList->SelectedSong() : nullptr;
            if (!song) return false;
            fileName = song->FileName;
            durationSec = song->SongLen > 0 ? song->SongLen / 1000 : 0;
            return true;
        };
        m->Links.SongInfoWindow = songInfo.get();
        // The playing song is the play list's selected row: its file and length serve the look-ups.
        m->Links.ShowSong = [w = songInfo.get()](const std::string& t, const std::string& a,
                                                 const std::string& b) {
            TAudio* song = frmPlayList ? frmPlayList->SelectedSong() : nullptr;
            w->ShowSong(t, a, b, song ? song->FileName : std::string(),
                        song && song->SongLen > 0 ? song->SongLen / 1000 : 0);
        };
        m->Links.SyncLyric = [w = songInfo.get()](int32_t ms) { w->SyncLyric(ms); };
    };

    TfrmMain* m = main.get();
    auto playList = std::make_unique<TfrmPlayList>(
        TPlayListHost{
            [m](const TAudio& song) { m->ShowCurrentSong(song); }, [m] { m->Controller().PlaySelected(); },
            [m] { m->ShowListPosition(); }, [m] { m->ClearCurrentSong(); },
            [m](int key, Qt::KeyboardModifiers mods) { return m->Controller().HandleKey(key, mods); }},
        m);
    main->Links.PlayListWindow = playList.get();

    // The settings window and the desktop session are not needed for the first paint either:
    // the settings window's pages are the largest window to make, and the session waits on D-Bus.
    TConfigHost host;
    host.SetEqualizer = [m](const float* gains) { m->Controller().SetEqualizer(gains); };
    host.ApplySkin = [m](const std::string& folder) { m->ApplySkin(folder); };
    host.LyricDColorChanged = [&songInfo](uint32_t color) {
        if (songInfo) songInfo->SetLyricColor(color); // a window made later reads the setting
    };
    std::unique_ptr<TfrmConfig> config;
    main->Links.MakeConfigWindow = [&config, &host, m] {
        if (config) return;
        config = std::make_unique<TfrmConfig>(host, m);
        m->Links.ConfigWindow = config.get();
        m->Links.BeforeShowConfig = [m, c = config.get()] {
            TEQGains gains{};
            m->Controller().Player().GetEQGains(gains);
            c->SetEqGains(gains.data());
        };
    };
    std::unique_ptr<TDesktopSession> desktop;
    new tk::TFirstPaintWatch(m, m, [&] {
        main->Links.MakeSongInfoWindow();
        main->Links.MakeConfigWindow();
        desktop = std::make_unique<TDesktopSession>(*m, paths);
        desktop->OnRescan = [&refresh] {
            refresh.OnStatus = [](const std::string& text) {
                if (frmMain) frmMain->slStatus->SetCaption(text);
            };
            refresh.Rescan();
        };
    });

    main->show();
    const int rc = QApplication::exec();

    // Reverse order of creation; the settings file is written by FreeGlobals.
    desktop.reset();
    main->Links.ConfigWindow = nullptr;
    main->Links.BeforeShowConfig = nullptr;
    config.reset();
    playList.reset();
    main->Links.SongInfoWindow = nullptr;
    main->Links.ShowSong = nullptr;
    main->Links.SyncLyric = nullptr;
    songInfo.reset();
    main.reset();
    DB_SetPendingNotice(nullptr);
    db.reset();
    FreeGlobals();
    return rc;
}
