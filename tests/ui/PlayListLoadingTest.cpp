// The play-list window while its list loads from the loader thread: the window paints
// and its timers keep firing, the remembered song is there before the rest, and what
// needs the whole list (next, previous, shuffle, sorting, library changes) acts on it.
#include "core/UCommon.h"
#include "core/UConfig.h"
#include "library/UDB.h"
#include "platform/CodePage.h"
#include "playback/UPlayList.h"
#include "tests/ui/windows/ProgramFolder.h"
#include "toolkit/UListView.h"
#include "ui/UFrmPlayList.h"
#include "ui/UPlayListFilter.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <ctime>

namespace {

// A program folder whose library holds `rows` songs "Song number i" (i from 1), written at once.
class LoadingTest : public ::testing::Test {
  protected:
    void SetUp() override { plat::SetAnsiCodePage(plat::CP_UTF8); }
    void MakeLibrary(int rows, const std::string& ini = "") {
        Folder = std::make_unique<ProgramFolder>("[CONFIG]\nFirstScaned=1\n" + ini +
                                                 "\n[FILTER]\nAudioLen=10\nExt=MP3,WAV,WMA\n"
                                                 "[AllList]\nvTitle=1\nnTitle=200\nvArtist=1\nnArtist=100\n");
        ASSERT_TRUE(DB_OpenLibrary());
        TQuery& q = LibraryDB().QueryModify;
        FDB_ExcSQL("INSERT INTO Media (SN, Type, Label, Letter) VALUES ('1', 3, 'Music', 2)", q);
        FDB_ExcSQL("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 50) "
                   "INSERT INTO Artist (Artist) SELECT 'Artist ' || i FROM n",
                   q);
        FDB_ExcSQL("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 50) "
                   "INSERT INTO Album (IDArtist, Album) SELECT i, 'Album ' || i FROM n",
                   q);
        FDB_ExcSQL("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " +
                       std::to_string(rows) +
                       ") INSERT INTO Song (IDArtist, IDAlbum, IDMedia, Title, Path, Genre, SongLen) "
                       "SELECT (i % 50) + 1, (i % 50) + 1, 1, 'Song number ' || i, "
                       "':\\Music\\Track ' || i || '.mp3', 0, 60000 + i FROM n",
                   q);
        ASSERT_EQ(CountSongs(), rows);
    }
    static int CountSongs() {
        TQuery& q = LibraryDB().QuerySearch;
        FDB_ActiveSQL("SELECT count(*) FROM Song", q);
        return q.AsInteger(0);
    }
    void TearDown() override {
        Window.reset();
        DB_CloseLibrary();
        Folder.reset();
    }
    // `mainWindow`: the window whose first paint the loading waits for (none: it starts at once).
    void Open(QWidget* mainWindow = nullptr) {
        TPlayListHost host;
        host.ShowCurrentSong = [this](const TAudio& s) {
            Shown.push_back(s.DisplayTitle());
            RowsWhenShown = frmPlayList->LastIndex() + 1;
        };
        host.PlaySelected = [this] {
            TAudio* s = frmPlayList->SelectedSong(); // AutoPlay comes while the window is being made
            Played.push_back(s ? s->DisplayTitle() : "");
        };
        host.ListLoaded = [this] { ++Loaded; };
        Window = std::make_unique<TfrmPlayList>(host, mainWindow);
    }
    bool WaitLoaded() {
        return QTest::qWaitFor([this] { return !Window->Loading(); }, 60000);
    }
    std::string Title(int row) const { return Window->RowText(row, 0); }

    std::unique_ptr<ProgramFolder> Folder;
    std::unique_ptr<TfrmPlayList> Window;
    std::vector<std::string> Shown, Played;
    int RowsWhenShown = -1;
    int Loaded = 0;
};

double ThreadCpuMs() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

// Counts the paints of a widget.
class PaintCounter : public QObject {
  public:
    explicit PaintCounter(QWidget* w) { w->installEventFilter(this); }
    int Paints = 0;
    bool eventFilter(QObject* o, QEvent* e) override {
        if (e->type() == QEvent::Paint) ++Paints;
        return QObject::eventFilter(o, e);
    }
};

// Notes the rows there at a window's first paint; with `eat`, its paints never arrive (a
// window the system does not expose).
class FirstPaintRows : public QObject {
  public:
    FirstPaintRows(QWidget* w, bool eat) : FEat(eat) { w->installEventFilter(this); }
    bool eventFilter(QObject* o, QEvent* e) override {
        if (e->type() != QEvent::Paint) return QObject::eventFilter(o, e);
        if (Rows < 0 && !FEat) {
            Rows = frmPlayList ? frmPlayList->LastIndex() + 1 : -2;
            Reading = frmPlayList && frmPlayList->ReadingStarted();
        }
        return FEat;
    }
    int Rows = -1; // -1: no paint yet
    bool Reading = false;

  private:
    bool FEat;
};

// The main window's first paint comes before the reading thread competes for a core; what
// is asked of the list before then still happens, and showing the list does not wait.
TEST_F(LoadingTest, TheRowsComeAfterTheMainWindowsFirstPaintUnlessTheListIsShownFirst) {
    enum TAsk { Nothing, Next, ShowTheList };
    struct Case {
        const char* name;
        TAsk ask;
        const char* played; // "" nothing
        int selected;
    } cases[] = {
        {"nothing asked: the paint, then the rows", Nothing, "", 10},
        {"Next before the paint: played once the list is there", Next, "Song number 12", 11},
        {"the list shown while the main window never paints: the rows come at once", ShowTheList, "", 10},
    };
    MakeLibrary(3000, "LastAudio=10");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Played.clear();
        Config->LastAudio = 10; // a step stores the row it chose
        QWidget mainWindow;
        mainWindow.resize(200, 100);
        Open(&mainWindow);
        FirstPaintRows probe(&mainWindow, c.ask == ShowTheList);
        mainWindow.show();
        if (c.ask == Next) Window->PlayNext();
        if (c.ask == ShowTheList) {
            EXPECT_FALSE(Window->ReadingStarted());
            Window->show();
            EXPECT_TRUE(Window->ReadingStarted()) << "the shown list waited for the main window";
        }
        ASSERT_TRUE(WaitLoaded());
        if (c.ask == ShowTheList) {
            EXPECT_EQ(probe.Rows, -1);
        } else {
            EXPECT_EQ(probe.Rows, 0) << "rows were merged before the main window's first paint";
            EXPECT_FALSE(probe.Reading) << "the reading thread competed with the first paint";
        }
        EXPECT_EQ(Window->LastIndex(), 2999);
        EXPECT_EQ(Window->SelectedIndex(), c.selected);
        EXPECT_EQ(Played, std::vector<std::string>(*c.played ? 1 : 0, c.played));
        Window.reset();
    }
}

TEST_F(LoadingTest, TheWindowPaintsAndRespondsWhileAHundredThousandSongsLoad) {
    MakeLibrary(100000, "LastAudio=5\nAutoPlay=1");
    // A remembered row near the top is read before the window is made: shown and played at once.
    Open();
    EXPECT_TRUE(Window->Loading());
    EXPECT_EQ(Window->LastIndex(), -1);
    EXPECT_EQ(Shown, std::vector<std::string>{"Song number 6"});
    EXPECT_EQ(Played, std::vector<std::string>{"Song number 6"});
    EXPECT_EQ(Window->SelectedIndex(), 5);
    Window.reset();

    // Further down, the loader reads it by itself before the rest.
    Config->LastAudio = 60000;
    Shown.clear();
    Played.clear();
    QElapsedTimer clock;
    clock.start();
    Open();
    const qint64 created = clock.elapsed();
    EXPECT_TRUE(Window->Loading());

    PaintCounter paints(Window->lvAllList->viewport());
    Window->show();
    // Between two ticks of a 10 ms timer: the wall time, and the GUI thread's own CPU time,
    // which is what the window's work holds it for whatever else the machine runs.
    QTimer timer;
    timer.setInterval(10);
    qint64 last = clock.elapsed(), worstGap = 0;
    double lastCpu = ThreadCpuMs(), worstHeld = 0;
    int ticksWhileLoading = 0, paintsWhileLoading = 0, rowsSeenWhileLoading = 0;
    QObject::connect(&timer, &QTimer::timeout, [&] {
        const qint64 now = clock.elapsed();
        const double cpu = ThreadCpuMs();
        if (!Window->Loading()) return;
        worstGap = std::max(worstGap, now - last);
        worstHeld = std::max(worstHeld, cpu - lastCpu);
        last = now;
        lastCpu = cpu;
        ++ticksWhileLoading;
        paintsWhileLoading = paints.Paints;
        rowsSeenWhileLoading = std::max(rowsSeenWhileLoading, Window->LastIndex() + 1);
        Window->lvAllList->viewport()->update();
    });
    timer.start();
    ASSERT_TRUE(WaitLoaded());
    timer.stop();
    RecordProperty("created_ms", int(created));
    RecordProperty("loaded_ms", int(clock.elapsed()));
    RecordProperty("worst_gap_ms", int(worstGap));
    RecordProperty("worst_held_cpu_ms", int(worstHeld));
    std::printf("window made in %lld ms, list loaded after %lld ms; between timer ticks: worst %lld ms wall, "
                "%.1f ms of GUI-thread CPU\n",
                (long long)created, (long long)clock.elapsed(), (long long)worstGap, worstHeld);
    EXPECT_GE(ticksWhileLoading, 3) << "the list loaded before the window could show it loading";
    EXPECT_GE(paintsWhileLoading, 1);
    EXPECT_GT(rowsSeenWhileLoading, 0) << "rows appear while the rest loads";
    // The wall-clock gap also counts the time other processes hold both cores (shared test
    // machines); what the window's own work holds the GUI thread for is bounded here.
    EXPECT_LE(worstHeld, 50.0) << "the GUI thread was busy " << worstHeld << " ms at once";

    EXPECT_EQ(Shown, std::vector<std::string>{"Song number 60001"});
    EXPECT_LT(RowsWhenShown, 60001) << "shown before its row was loaded";
    ASSERT_EQ(Window->LastIndex(), 99999);
    EXPECT_EQ(Window->SelectedIndex(), 60000);
    EXPECT_EQ(Title(60000), "Song number 60001");
    EXPECT_EQ(Played, std::vector<std::string>{"Song number 60001"}) << "AutoPlay plays once";
    EXPECT_EQ(Loaded, 1);
    for (int row : {0, 1, 54321, 99999})
        EXPECT_EQ(Title(row), "Song number " + std::to_string(row + 1));
}

// Nothing is merged before the event loop runs, so whatever is asked right after the
// window is made is asked while no row is there yet.
TEST_F(LoadingTest, StepsThatNeedTheWholeListWaitForIt) {
    struct Case {
        const char* name;
        int lastAudio;
        bool next; // else previous
        int expected;
    } cases[] = {
        {"previous from the first row goes to the last", 0, false, 2999},
        {"next from the last row goes to the first", 2999, true, 0},
        {"next from a middle row", 10, true, 11},
    };
    MakeLibrary(3000);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Config->LastAudio = c.lastAudio;
        Played.clear();
        Open();
        ASSERT_TRUE(Window->Loading());
        c.next ? Window->PlayNext() : Window->PlayPrev();
        EXPECT_TRUE(Played.empty()) << "nothing can be chosen before the rows are there";
        ASSERT_TRUE(WaitLoaded());
        EXPECT_EQ(Window->SelectedIndex(), c.expected);
        EXPECT_EQ(Played, std::vector<std::string>{"Song number " + std::to_string(c.expected + 1)});
        Window.reset();
    }
}

TEST_F(LoadingTest, ShuffleSortingAndLibraryChangesDuringLoadingApplyToTheWholeList) {
    MakeLibrary(3000, "LastAudio=0");
    Open();
    ASSERT_TRUE(Window->Loading());
    // A song added, one removed and one changed while the list loads; the loader may or may
    // not have read them already.
    TQuery& q = LibraryDB().QueryModify;
    FDB_ExcSQL("INSERT INTO Song (IDArtist, IDAlbum, IDMedia, Title, Path, Genre, SongLen) VALUES "
               "(1, 1, 1, 'Newcomer', ':\\Music\\new.mp3', 0, 70000)",
               q);
    FDB_ActiveSQL("SELECT max(ID) FROM Song", LibraryDB().QuerySearch);
    const int32_t added = LibraryDB().QuerySearch.AsInteger(0);
    FDB_ExcSQL("UPDATE Song SET Title = 'Renamed' WHERE ID = 5", q);
    Window->OnLibraryChange(added, 0);
    Window->OnLibraryChange(7, 1);
    Window->OnLibraryChange(5, 2);
    Window->Navigator().SetRandom([](int n) { return n; });
    Window->SetShuffle(true);
    EXPECT_TRUE(Window->Shuffle()) << "the flag follows the button at once";
    ASSERT_TRUE(WaitLoaded());

    ASSERT_EQ(Window->LastIndex() + 1, 3000) << "one added, one removed";
    EXPECT_EQ(Window->FindRowById(7), -1);
    EXPECT_EQ(CountSongs(), 3000) << "the removal reached the library";
    const int renamed = Window->FindRowById(5);
    ASSERT_GE(renamed, 0);
    EXPECT_EQ(Title(renamed), "Renamed");
    // The shuffle ran over the whole list: with the draw fixed at its top, each row k of the
    // first quarter was exchanged with the last row. So row 0 holds the song added last, row
    // k the song of row k - 1, and the last row the song of row 749 (ID 751, as ID 7 went).
    const TPlayList& list = Window->PlayList();
    EXPECT_EQ(list.Entry(0).ID, added);
    EXPECT_EQ(list.Entry(1).ID, 1);
    EXPECT_EQ(list.Entry(749).ID, 750);
    EXPECT_EQ(list.Entry(750).ID, 752) << "past the first quarter nothing moved";
    EXPECT_EQ(list.Entry(2999).ID, 751);

    // Sorting by title asked for while loading sorts the whole list.
    Window.reset();
    Open();
    Window->lvAllListColumnClick(0);
    ASSERT_TRUE(WaitLoaded());
    std::vector<std::string> titles;
    for (int i = 0; i <= Window->LastIndex(); ++i)
        titles.push_back(Title(i));
    EXPECT_TRUE(std::is_sorted(titles.begin(), titles.end()));
    EXPECT_EQ(titles.size(), 3000u);
    EXPECT_FALSE(Window->SortAscending()) << "flipped after the click, as for any click";
}

TEST_F(LoadingTest, ASearchTypedWhileTheListLoadsCoversEveryRowThatArrives) {
    MakeLibrary(3000);
    Open();
    ASSERT_TRUE(Window->Loading());
    Window->edSearch->setText("NUMBER 29"); // every title holds "number"
    ASSERT_TRUE(WaitLoaded());
    QApplication::processEvents();
    const tk::TListView& v = *Window->lvAllList;
    // "29" in the title, the path, or the artist or album ("Artist 29"): told apart here by
    // plain substrings, as digits have no case or accents.
    std::vector<int> expected;
    for (int row = 0; row < v.Count(); ++row) {
        for (int field : {0, 1, 2, 4})
            if (v.RowText(row, field).find("29") != std::string::npos) {
                expected.push_back(row);
                break;
            }
    }
    ASSERT_GT(expected.size(), 111u); // 29, 290-299, 2900-2999 and the songs of "Artist 29"
    std::vector<int> shown;
    shown.reserve(static_cast<size_t>(v.VisibleCount()));
    for (int r = 0; r < v.VisibleCount(); ++r)
        shown.push_back(v.ItemOfVisibleRow(r));
    EXPECT_EQ(shown, expected);
    Window->edSearch->Clear();
    EXPECT_EQ(v.VisibleCount(), 3000);
}

TEST_F(LoadingTest, TheLastSongIsFoundByItsIdWhateverItsRowAndAGoneSongFallsBackToTheIndex) {
    struct Case {
        const char* name;
        const char* ini;
        const char* title;
    } cases[] = {
        {"by ID, far from the stored index", "LastSongID=2500\nLastAudio=3", "Song number 2500"},
        {"a song that is gone: the stored index", "LastSongID=99999\nLastAudio=3", "Song number 4"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MakeLibrary(3000, c.ini);
        Shown.clear();
        Open();
        ASSERT_FALSE(Shown.empty()) << "shown before the rows are there";
        EXPECT_EQ(Shown.front(), c.title);
        ASSERT_TRUE(WaitLoaded());
        ASSERT_GE(Window->SelectedIndex(), 0);
        EXPECT_EQ(Title(Window->SelectedIndex()), c.title);
        TearDown();
    }
}

} // namespace
