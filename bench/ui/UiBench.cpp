// Start-up to the first painted main window (with a generated library), the CPU
// cost of drawing the spectrum at 40 frames per second, and a trivial Qt window's
// start-up as the peer. Run through run-ui-bench.sh, which prints the ratios.
//   bench_ui makelib APPDIR ROWS     fills APPDIR/Quelora.mdb with ROWS songs
//   bench_ui startup APPDIR          ms from main() to the main window's first paint, then
//                                    ms from main() until the play list has loaded
//   bench_ui paint APPDIR            only the first figure of startup, then ends (for profiling)
//   bench_ui trivial                 ms from main() to a plain window's first paint
//   bench_ui spectrum APPDIR SECONDS percent of one core spent drawing at 40 fps
//   bench_ui listmem APPDIR          rows, and bytes per row the loaded play-list window adds
//                                    (all of it, then its pages of files)
#include "app/UDesktopSession.h"
#include "app/UFrmDB.h"
#include "app/UFrmMain.h"
#include "app/UPlayerController.h"
#include "core/UCommon.h"
#include "core/UConfig.h"
#include "library/UDB.h"
#include "toolkit/UFirstPaint.h"
#include "toolkit/UPaintBox.h"
#include "ui/ScrollLable.h"
#include "ui/UFrmConfig.h"
#include "ui/UFrmPlayList.h"
#include "ui/UFrmSongInfo.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPainter>
#include <QTimer>

#include <malloc.h>
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <memory>
#include <random>
#include <string>

namespace {

QElapsedTimer g_clock;

// A line of /proc/self/status in kB: VmRSS, or its parts RssAnon and RssFile.
long residentKB(const std::string& key = "VmRSS:") {
    std::ifstream f("/proc/self/status");
    std::string line;
    while (std::getline(f, line))
        if (line.rfind(key, 0) == 0) return std::stol(line.substr(key.size()));
    return -1;
}

double threadCpuMs() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

// Wall and GUI-thread CPU milliseconds of each start-up phase, printed as one line.
// Waits: the GUI thread's blocking waits (disk, locks) and the times it was preempted.
struct TPhases {
    std::string Text;
    double Wall = 0, Cpu = 0;
    long Blocked = 0, Preempted = 0;
    void Lap(const char* name) {
        const double w = double(g_clock.nsecsElapsed()) / 1e6, c = threadCpuMs();
        rusage u{};
        getrusage(RUSAGE_THREAD, &u);
        char buf[160];
        std::snprintf(buf, sizeof buf, "%s%s %.1f ms (CPU %.1f, waits %ld/%ld)", Text.empty() ? "" : ", ",
                      name, w - Wall, c - Cpu, u.ru_nvcsw - Blocked, u.ru_nivcsw - Preempted);
        Text += buf;
        Wall = w;
        Cpu = c;
        Blocked = u.ru_nvcsw;
        Preempted = u.ru_nivcsw;
    }
};
TPhases g_phases;

double cpuSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

// Quits the event loop at the first paint of the watched widget and prints the time.
class TFirstPaint : public QObject {
  public:
    // `last`: the figure ends the output line.
    TFirstPaint(QWidget* w, bool last) : FLast(last) { w->installEventFilter(this); }
    bool eventFilter(QObject* o, QEvent* e) override {
        if (e->type() == QEvent::Paint && !FDone) {
            FDone = true;
            // CPU time is what the start costs whatever the load; the wall time waits for a core.
            g_phases.Lap("to the paint");
            std::fprintf(stderr, "phases: %s\nfirst paint: GUI thread CPU %.1f ms, process CPU %.1f ms\n",
                         g_phases.Text.c_str(), threadCpuMs(), cpuSeconds() * 1e3);
            QTimer::singleShot(0, [last = FLast] {
                std::printf(last ? "%.1f\n" : "%.1f ", double(g_clock.nsecsElapsed()) / 1e6);
                QApplication::quit();
            });
        }
        return QObject::eventFilter(o, e);
    }

  private:
    bool FLast;
    bool FDone = false;
};

int makeLibrary(const std::string& appDir, int rows) {
    SetAppPath(appDir + "/");
    if (!DB_OpenLibrary()) return 1;
    TQuery& q = LibraryDB().QueryModify;
    FDB_ExcSQL("INSERT INTO Media (SN, Type, Label, Letter) VALUES (\"12345\", 3, \"Music\", 2)", q);
    FDB_ExcSQL("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 500) "
               "INSERT INTO Artist (Artist) SELECT \"Artist \" || i FROM n",
               q);
    FDB_ExcSQL("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 5000) "
               "INSERT INTO Album (IDArtist, Album) SELECT (i % 500) + 1, \"Album \" || i FROM n",
               q);
    FDB_ExcSQL(
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " + std::to_string(rows) +
            ") INSERT INTO Song (IDArtist, IDAlbum, IDMedia, Title, Path, Year, Genre, FileSize, SongLen, "
            "Bitrate, SampleRate, Channel, Track, LastModifyTime, AddTime) "
            "SELECT (i % 500) + 1, (i % 5000) + 1, 1, \"Song number \" || i, "
            "\":\\Music\\Artist \" || (i % 500) || \"\\Album \" || (i % 5000) || \"\\Track \" || i || "
            "\".mp3\", "
            "2000 + (i % 25), i % 148, 4000000 + i, 60000 + (i % 300) * 1000, 192, 44100, \"Joint Stereo\", "
            "i % 20, 0, 45000.5 FROM n",
        q);
    DB_CloseLibrary();
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    g_clock.start();
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "makelib" && argc > 3) return makeLibrary(argv[2], std::stoi(argv[3]));

    g_phases.Cpu = threadCpuMs(); // the program's loading before main() is not a phase
    QApplication app(argc, argv);
    g_phases.Lap("application");
    if (mode == "trivial") {
        QWidget w;
        w.resize(460, 196);
        TFirstPaint probe(&w, true);
        w.show();
        return QApplication::exec();
    }
    if ((mode != "startup" && mode != "paint" && mode != "spectrum" && mode != "listmem") || argc < 3) {
        std::fprintf(stderr, "usage: bench_ui makelib|startup|paint|trivial|spectrum|listmem ...\n");
        return 2;
    }
    SetAppPath(std::string(argv[2]) + "/");
    CreateGlobals();
    g_phases.Lap("settings");
    int rc = 0;
    {
        TfrmDB db;
        g_phases.Lap("database");
        TfrmMain main;
        g_phases.Lap("main window");
        TfrmMain* m = &main;
        if (mode == "listmem") {
            // Resident memory the play-list window adds with its whole list loaded and shown
            // (entries, names, texts, and the list view's own per-row layout), per row.
            main.show();
            QApplication::processEvents();
            malloc_trim(0);
            const long base = residentKB(), baseFile = residentKB("RssFile:");
            auto list = std::make_unique<TfrmPlayList>(TPlayListHost{}, m);
            list->show();
            while (list->Loading())
                QApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
            // Long enough for the search's idle-time folding (300 ms after the rows settle,
            // then slices), whose folded texts the window keeps.
            QElapsedTimer settle;
            settle.start();
            while (settle.elapsed() < 1500)
                QApplication::processEvents(QEventLoop::AllEvents, 50);
            malloc_trim(0);
            const long after = residentKB(), afterFile = residentKB("RssFile:");
            const int rows = list->LastIndex() + 1;
            // Then the part of it that is pages of files (the libraries' code and the fonts the
            // window touches first): the same at any size.
            std::printf("%d %.0f %.0f\n", rows, rows ? (after - base) * 1024.0 / rows : 0.0,
                        rows ? (afterFile - baseFile) * 1024.0 / rows : 0.0);
            list.reset();
            FreeGlobals();
            return 0;
        }
        TfrmPlayList list(TPlayListHost{[m](const TAudio& s) { m->ShowCurrentSong(s); },
                                        [] {},
                                        [m] { m->ShowListPosition(); },
                                        [m] { m->ClearCurrentSong(); },
                                        {}},
                          m);
        main.Links.SelectedIndex = [&list] { return list.SelectedIndex(); };
        main.Links.LastIndex = [&list] { return list.LastIndex(); };
        g_phases.Lap("play list");
        // As the program's entry: the song information and settings windows and the desktop
        // session after the paint.
        std::unique_ptr<TfrmSongInfo> songInfo;
        std::unique_ptr<TfrmConfig> config;
        std::unique_ptr<TDesktopSession> desktop;
        new tk::TFirstPaintWatch(m, m, [&] {
            songInfo = std::make_unique<TfrmSongInfo>(m);
            main.Links.SongInfoWindow = songInfo.get();
            config = std::make_unique<TfrmConfig>(TConfigHost{}, m);
            desktop = std::make_unique<TDesktopSession>(main, std::vector<std::string>{});
        });
        if (mode == "paint") {
            // Ends at the first paint: what a profiler sees of the start alone.
            TFirstPaint probe(&main, true);
            main.show();
            rc = QApplication::exec();
        } else if (mode == "startup") {
            TFirstPaint probe(&main, false);
            main.show();
            rc = QApplication::exec();
            // The list goes on loading after the paint: until when, in the same run.
            while (list.Loading())
                QApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
            std::printf("%.1f\n", double(g_clock.nsecsElapsed()) / 1e6);
            std::fprintf(stderr, "rows: %d, title shown: %s\n", list.LastIndex() + 1,
                         main.slTitle->Caption().c_str());
        } else {
            main.show();
            const double seconds = argc > 3 ? std::stod(argv[3]) : 5.0;
            std::mt19937 rng(7);
            std::uniform_int_distribution<int> level(0, 60);
            QTimer frame;
            frame.setInterval(25);
            QObject::connect(&frame, &QTimer::timeout, [&] {
                TBandValues b;
                for (auto& v : b)
                    v = uint16_t(level(rng));
                main.DrawSpectrum(b);
            });
            // Idle first to measure what the window costs without drawing.
            QTimer idle;
            idle.setInterval(25);
            QObject::connect(&idle, &QTimer::timeout, [] {});
            const double c0 = cpuSeconds();
            QElapsedTimer w0;
            w0.start();
            idle.start();
            QTimer::singleShot(int(seconds * 1000), [&] { QApplication::quit(); });
            QApplication::exec();
            idle.stop();
            const double idlePct = 100.0 * (cpuSeconds() - c0) / (double(w0.nsecsElapsed()) / 1e9);
            const double c1 = cpuSeconds();
            QElapsedTimer w1;
            w1.start();
            frame.start();
            QTimer::singleShot(int(seconds * 1000), [&] { QApplication::quit(); });
            QApplication::exec();
            frame.stop();
            const double drawPct = 100.0 * (cpuSeconds() - c1) / (double(w1.nsecsElapsed()) / 1e9);
            std::printf("%.2f %.2f\n", drawPct, idlePct);
        }
    }
    FreeGlobals();
    return rc;
}
