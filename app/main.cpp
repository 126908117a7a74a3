// Program entry: the settings, then the database module and the windows in
// their fixed order (main, song information, play list, settings), the event
// loop, and the windows destroyed in reverse order before the settings are written.
#include "app/UFrmDB.h"
#include "app/UFrmMain.h"
#include "app/UPlayerController.h"
#include "app/UStartup.h"
#include "core/UCommon.h"
#include "core/UConfig.h"
#include "platform/System.h"
#include "playback/UPlayList.h"
#include "toolkit/UMessageBox.h"
#include "toolkit/USkinData.h"
#include "ui/ScrollLable.h"
#include "ui/UFrmPlayList.h"
#ifdef QUELORA_HAVE_UI_WINDOWS
#include "library/USearch.h" // the refresh holds its search thread by value-owning pointer
#include "ui/UFrmConfig.h"
#include "ui/UFrmScanDisk.h"
#include "ui/UFrmSongInfo.h"
#include "ui/ULibraryRefresh.h"
#endif

#include <QApplication>
#include <QDesktopServices>
#include <QUrl>

#include <memory>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName("Quelora");
    QApplication::setQuitOnLastWindowClosed(false); // the main window ends the program, hidden or not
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

#ifdef QUELORA_HAVE_UI_WINDOWS
    TLibraryRefresh refresh;
    StartupHooks.ShowScanDisk = [] { ShowScanDisk(frmMain); };
    StartupHooks.StartLibraryRefresh = [&refresh] {
        refresh.OnStatus = [](const std::string& text) {
            if (frmMain) frmMain->slStatus->SetCaption(text);
        };
        refresh.StartLibraryRefresh();
    };
#endif

    auto db = std::make_unique<TfrmDB>();
    frmDB = db.get();
    auto main = std::make_unique<TfrmMain>();
    main->Controller().SetPlayList(link);
    main->OnClosing = [&] {
#ifdef QUELORA_HAVE_UI_WINDOWS
        // The walk must not report to windows that are about to go.
        refresh.Stop();
#endif
        QApplication::quit();
    };
    main->Links.SelectedIndex = [] { return frmPlayList ? frmPlayList->SelectedIndex() : -1; };
    main->Links.LastIndex = [] { return frmPlayList ? frmPlayList->LastIndex() : -1; };

#ifdef QUELORA_HAVE_UI_WINDOWS
    auto songInfo = std::make_unique<TfrmSongInfo>(main.get());
    songInfo->OnSelectedSong = [](std::string& title, std::string& artist, std::string& album) {
        TAudio* song = frmPlayList ? frmPlayList->SelectedSong() : nullptr;
        if (!song) return false;
        title = song->DisplayTitle();
        artist = song->Artist;
        album = song->Album;
        return true;
    };
    main->Links.SongInfoWindow = songInfo.get();
    main->Links.ShowSong = [w = songInfo.get()](const std::string& t, const std::string& a,
                                                const std::string& b) { w->ShowSong(t, a, b); };
    main->Links.SyncLyric = [w = songInfo.get()](int32_t ms) { w->SyncLyric(ms); };
#endif

    TfrmMain* m = main.get();
    auto playList = std::make_unique<TfrmPlayList>(
        TPlayListHost{
            [m](const TAudio& song) { m->ShowCurrentSong(song); }, [m] { m->Controller().PlaySelected(); },
            [m](int key, Qt::KeyboardModifiers mods) { return m->Controller().HandleKey(key, mods); }},
        m);
    main->Links.PlayListWindow = playList.get();

#ifdef QUELORA_HAVE_UI_WINDOWS
    TConfigHost host;
    host.SetEqualizer = [m](const float* gains) { m->Controller().SetEqualizer(gains); };
    host.ApplySkin = [m](const std::string& folder) { m->ApplySkin(folder); };
    host.LyricDColorChanged = [w = songInfo.get()](uint32_t color) { w->SetLyricColor(color); };
    auto config = std::make_unique<TfrmConfig>(host, m);
    main->Links.ConfigWindow = config.get();
    main->Links.BeforeShowConfig = [m, c = config.get()] {
        TEQGains gains{};
        m->Controller().Player().GetEQGains(gains);
        c->SetEqGains(gains.data());
    };
#endif

    main->show();
    const int rc = QApplication::exec();

    // Reverse order of creation; the settings file is written by FreeGlobals.
#ifdef QUELORA_HAVE_UI_WINDOWS
    config.reset();
#endif
    playList.reset();
#ifdef QUELORA_HAVE_UI_WINDOWS
    songInfo.reset();
#endif
    main.reset();
    db.reset();
    FreeGlobals();
    return rc;
}
