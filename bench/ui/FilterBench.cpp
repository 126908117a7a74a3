// The play list's search box on 100 000 rows: milliseconds from a keystroke to the
// list repainted with the matching rows, beside repainting the same list unfiltered.
//   bench_filter [ROWS] [ROUNDS]
#include "toolkit/UListView.h"
#include "ui/UPlayListFilter.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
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

// A library-like spread of texts: words from a small vocabulary, a few accented ones.
std::vector<tk::TListItem> MakeRows(int n) {
    const char* words[] = {"love",   "night", "river", "city", "dream", "fire",  "blue", "heart", "road",
                           "summer", "café",  "señor", "über", "light", "storm", "gold", "rain",  "stone"};
    const int nw = int(sizeof words / sizeof *words);
    std::mt19937 rng(42);
    auto word = [&] { return std::string(words[rng() % unsigned(nw)]); };
    std::vector<tk::TListItem> rows;
    rows.reserve(size_t(n));
    for (int i = 0; i < n; ++i) {
        tk::TListItem it;
        it.Caption = word() + " " + word() + " " + std::to_string(i);
        const std::string artist = "Artist " + std::to_string(i % 500),
                          album = word() + " " + std::to_string(i % 5000);
        it.SubItems = {artist, album, "03:25",
                       "/home/ann/Music/" + artist + "/" + album + "/" + it.Caption + ".mp3"};
        rows.push_back(std::move(it));
    }
    return rows;
}

void Key(QWidget* w, int key, const QString& text) {
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QApplication::sendEvent(w, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
    QApplication::sendEvent(w, &release);
}

} // namespace

int main(int argc, char** argv) {
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    const int rows = argc > 1 ? std::atoi(argv[1]) : 100000;
    const int rounds = std::max(2, argc > 2 ? std::atoi(argv[2]) : 6);

    QWidget window;
    auto* lay = new QVBoxLayout(&window);
    auto* search = new TPlayListSearch(&window);
    auto* list = new tk::TListView(&window);
    lay->addWidget(search);
    lay->addWidget(list);
    for (int f = 0; f < 5; ++f)
        list->AddColumn("c" + std::to_string(f), 120, f);
    list->AddItems(MakeRows(rows));
    search->Attach(list);
    window.resize(560, 360);
    window.show();
    QApplication::processEvents();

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
