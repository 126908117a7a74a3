// The play list's search box on 100 000 rows: milliseconds from a keystroke to the
// play-list window's list repainted with the matching rows, beside repainting the same
// list unfiltered.
//   bench_filter [ROWS] [ROUNDS]
#include "core/UCommon.h"
#include "core/UConfig.h"
#include "playback/UPlayList.h"
#include "toolkit/UListView.h"
#include "ui/UFrmPlayList.h"
#include "ui/UPlayListFilter.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace {

double threadCpuMs() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

// Wall and CPU time of one step: the machine is shared, so the CPU time shows the work.
struct TSample {
    double Wall, Cpu;
};

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// A library-like spread of texts: words from a small vocabulary, a few accented ones;
// 500 artists, 5 000 albums, files under one folder per artist and album.
TPlayListBatch MakeRows(int n) {
    const char* words[] = {"love",   "night", "river", "city", "dream", "fire",  "blue", "heart", "road",
                           "summer", "café",  "señor", "über", "light", "storm", "gold", "rain",  "stone"};
    const int nw = int(sizeof words / sizeof *words);
    std::mt19937 rng(42);
    auto word = [&] { return std::string(words[rng() % unsigned(nw)]); };
    TPlayListBatchBuilder rows;
    TPlayListRow r;
    for (int i = 0; i < n; ++i) {
        r.ID = i + 1;
        r.SongLen = 205000;
        r.IDArtist = i % 500;
        r.IDAlbum = i % 5000;
        r.Title = word() + " " + word() + " " + std::to_string(i);
        r.Artist = "Artist " + std::to_string(r.IDArtist);
        r.Album = std::string(words[r.IDAlbum % nw]) + " " + std::to_string(r.IDAlbum);
        r.FileName = "C:\\" + r.Artist + "\\" + r.Album + "\\" + r.Title + ".mp3";
        rows.Add(r);
    }
    return rows.Take();
}

void Key(QWidget* w, int key, const QString& text) {
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QApplication::sendEvent(w, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
    QApplication::sendEvent(w, &release);
}

} // namespace

int Run(TPlayListSearch* search, tk::TListView* list, int rows, int rounds);

int main(int argc, char** argv) {
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    const int rows = argc > 1 ? std::atoi(argv[1]) : 100000;
    const int rounds = std::max(2, argc > 2 ? std::atoi(argv[2]) : 6);

    // The play-list window itself, on a program folder without a library: its search box
    // over its owner-data list, whose rows are the play list's compact entries.
    QTemporaryDir dir;
    {
        std::ofstream ini(dir.path().toStdString() + "/Quelora.ini");
        ini << "[CONFIG]\nFirstScaned=1\n[AllList]\nvTitle=1\nnTitle=120\nvArtist=1\nnArtist=120\nvAlbum=1\n"
               "nAlbum=120\nvLength=1\nnLength=120\nvFilename=1\nnFilename=120\n[Drives]\nC=/home/ann/"
               "Music\n";
    }
    SetAppPath(dir.path().toStdString() + "/");
    CreateGlobals();
    int status = 0;
    {
        TfrmPlayList window(TPlayListHost{});
        TPlayListSearch* search = window.edSearch;
        tk::TListView* list = window.lvAllList;
        TPlayListBatch batch = MakeRows(rows);
        list->InsertRows(0, rows, [&] { window.PlayList().Append(std::move(batch)); });
        window.resize(560, 360);
        window.show();
        QApplication::processEvents();
        status = Run(search, list, rows, rounds);
    }
    FreeGlobals();
    return status;
}

int Run(TPlayListSearch* search, tk::TListView* list, int rows, int rounds) {

    QElapsedTimer t;
    double cpu0 = 0;
    auto repaint = [&] { list->viewport()->repaint(); };
    auto start = [&] {
        cpu0 = threadCpuMs();
        t.start();
    };
    auto sample = [&] { return TSample{double(t.nsecsElapsed()) / 1e6, threadCpuMs() - cpu0}; };
    std::vector<TSample> plain, first, firstWarm, keys, widen;
    for (int r = 0; r < rounds; ++r) {
        // Unfiltered: the same list scrolled somewhere and repainted.
        list->scrollTo(list->model()->index((r * 7919) % rows, 0));
        start();
        repaint();
        plain.push_back(sample());

        // The first keystroke folds every row once unless the idle time after the last change
        // did it already; the next ones refine.
        list->OnItemsChanged(); // as after a library change: nothing folded yet
        const bool warm = r % 2;
        if (warm) {
            QElapsedTimer idle;
            idle.start();
            while (idle.elapsed() < 3000)
                QApplication::processEvents(QEventLoop::AllEvents, 50);
        }
        const QString query = r % 2 ? "river 1" : "night gold";
        for (int k = 0; k < query.size(); ++k) {
            start();
            Key(search, 0, query.mid(k, 1));
            repaint();
            (k == 0 ? (warm ? firstWarm : first) : keys).push_back(sample());
        }
        for (int k = 0; k < query.size(); ++k) {
            start();
            Key(search, Qt::Key_Backspace, QString());
            repaint();
            widen.push_back(sample());
        }
    }
    auto report = [](const char* what, const std::vector<TSample>& v, const TSample& peer) {
        std::vector<double> wall, cpu;
        for (const TSample& x : v) {
            wall.push_back(x.Wall);
            cpu.push_back(x.Cpu);
        }
        const double w = median(wall), c = median(cpu);
        std::printf(
            "%-26s wall median %7.2f ms (max %7.2f, %5.1fx)   cpu median %7.2f ms (max %7.2f, %5.1fx)\n",
            what, w, *std::max_element(wall.begin(), wall.end()), w / peer.Wall, c,
            *std::max_element(cpu.begin(), cpu.end()), c / peer.Cpu);
    };
    std::vector<double> pw, pc;
    for (const TSample& x : plain) {
        pw.push_back(x.Wall);
        pc.push_back(x.Cpu);
    }
    const TSample peer{median(pw), median(pc)};
    std::printf("rows %d, rounds %d (ratios to the unfiltered repaint)\n", rows, rounds);
    report("unfiltered repaint", plain, peer);
    report("first key, just changed", first, peer);
    report("first key, after idle", firstWarm, peer);
    report("keystroke, typing on", keys, peer);
    report("keystroke, deleting", widen, peer);
    return 0;
}
