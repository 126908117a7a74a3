// The player controller on a real library and the real engine (dummy output):
// start-up order, PlaySelected, the state table of the buttons, stepping,
// end of song, missing files, seeking and settings across a restart.
#include "PlayerFixture.h"

#include "app/UCounter.h"
#include "platform/Files.h"
#include "toolkit/UImageButton.h"
#include "toolkit/UStatusBar.h"
#include "toolkit/UTrackBar.h"
#include "toolkit/UTrayIcon.h"
#include "ui/ScrollLable.h"

#include <QApplication>
#include <QGuiApplication>
#include <QHeaderView>
#include <QScreen>
#include <QSystemTrayIcon>

#include <filesystem>

namespace {

TEST_F(PlayerTest, StartUpRunsTheFirstScanOrCountsTheStartAndRefreshesEverySyncExpectTh) {
    struct Case {
        bool firstScaned;
        int runCount, syncExpect;
        bool scan, refresh;
        int runCountAfter;
    } cases[] = {
        {false, 7, 1, true, false, 7}, // first start: the scan, the start is not counted
        {true, 0, 5, false, false, 1},
        {true, 4, 5, false, true, 5},
        {true, 9, 1, false, true, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.firstScaned << " " << c.runCount << " " << c.syncExpect);
        Config->FirstScaned = c.firstScaned;
        Config->RunCount = c.runCount;
        Config->SyncExpect = c.syncExpect;
        std::vector<std::string> seen;
        StartupHooks.ShowScanDisk = [&] {
            // Runs inside the main window's creation: skin and title are there, the play list is not.
            seen.emplace_back("scan");
            EXPECT_EQ(frmPlayList, nullptr);
            ASSERT_NE(frmMain, nullptr);
            EXPECT_NE(frmMain->Skin(), nullptr);
            EXPECT_EQ(frmMain->Caption(), QString(TfrmMain::ProductTitle));
        };
        StartupHooks.StartLibraryRefresh = [&] { seen.emplace_back("refresh"); };
        StartWindows();
        EXPECT_EQ(std::count(seen.begin(), seen.end(), "scan"), c.scan ? 1 : 0);
        EXPECT_EQ(std::count(seen.begin(), seen.end(), "refresh"), c.refresh ? 1 : 0);
        EXPECT_EQ(Config->RunCount, c.runCountAfter);
        StopWindows();
    }
}

// Marking the library's songs for the refresh takes time that grows with the library: the
// main window paints first.
TEST_F(PlayerTest, TheStartUpRefreshWaitsForTheMainWindowsFirstPaint) {
    struct Probe : QObject {
        const int& Refreshes;
        int AtFirstPaint = -1;
        explicit Probe(const int& r) : Refreshes(r) {}
        bool eventFilter(QObject* o, QEvent* e) override {
            if (e->type() == QEvent::Paint && AtFirstPaint < 0) AtFirstPaint = Refreshes;
            return QObject::eventFilter(o, e);
        }
    };
    Config->FirstScaned = true;
    Config->RunCount = 4;
    Config->SyncExpect = 5;
    int refreshes = 0;
    StartupHooks.StartLibraryRefresh = [&] { ++refreshes; };
    Main = std::make_unique<TfrmMain>(Engine.get());
    EXPECT_EQ(Config->RunCount, 5) << "the start is counted at once";
    Probe probe(refreshes);
    Main->installEventFilter(&probe);
    Main->show();
    ASSERT_TRUE(WaitFor([&] { return refreshes > 0; }));
    EXPECT_EQ(probe.AtFirstPaint, 0) << "the refresh ran before the main window painted";
    QApplication::processEvents();
    EXPECT_EQ(refreshes, 1);
    Main->removeEventFilter(&probe);
    Main.reset();
}

TEST_F(PlayerTest, StartUpSetsTheButtonsVolumeAndTitleFromTheSettings) {
    Config->RepeatOne = true;
    Config->Shuffle = false;
    Config->Volume = 300; // stored by the player as 255
    const float eq[10] = {1.5f, -3, 0, 0, 0, 0, 0, 0, 0, 12};
    std::copy(eq, eq + 10, Config->EQ);
    StartWindows();
    // The saved equaliser is on before anything plays, with no settings window made.
    TEQGains gains{};
    Main->Controller().Player().GetEQGains(gains);
    EXPECT_TRUE(std::equal(eq, eq + 10, gains.begin()));
    EXPECT_TRUE(Main->btnRepeat->Down());
    EXPECT_FALSE(Main->btnShuffle->Down());
    EXPECT_EQ(Main->sliderVolume->Value(), 255);
    EXPECT_EQ(Main->Caption(), QString("Quelora - 2.0.1"));
    EXPECT_EQ(Main->size(), QSize(460, 196)); // the Aurora skin's window
    EXPECT_FALSE(Main->Timer1.isActive());
    EXPECT_TRUE(List->RepeatOne());
}

TEST_F(PlayerTest, WithoutALoadableSkinAtSkinPathTheFirstSkinFolderIsWorn) {
    struct Case {
        const char* skinPath;
        int width;
    } cases[] = {{"Ember\\", 524}, {"", 460}, {"Gone\\", 460}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.skinPath);
        Config->SkinPath = c.skinPath;
        StartWindows();
        ASSERT_NE(Main->Skin(), nullptr);
        EXPECT_EQ(Main->width(), c.width); // Aurora comes first by name
        StopWindows();
    }
    EXPECT_NE(Dir.read("log.txt").find("ApplySkin: "), std::string::npos);
}

TEST_F(PlayerTest, PlaySelectedPlaysTheSelectedRowFromTheStart) {
    StartWindows();
    List->lvAllList->SetSelectedIndex(2);
    Main->Controller().PlaySelected();
    EXPECT_EQ(Player().FileName(), RowFile(2));
    EXPECT_EQ(Player().State(), psPlaying);
    EXPECT_TRUE(Main->btnPlay->Down());
    EXPECT_TRUE(Main->Timer1.isActive());
    EXPECT_TRUE(Main->ProgressBar->isEnabled());
    EXPECT_EQ(Config->LastAudio, 2);
    auto* song = List->PlayList().Audio(2);
    EXPECT_EQ(Main->slTitle->Caption(), song->DisplayTitle());
    EXPECT_EQ(Main->ApplicationTitle(), "Quelora-" + song->DisplayTitle());
    EXPECT_EQ(Main->Caption(), QString("Quelora - 2.0.1")); // the caption keeps the product title
    EXPECT_EQ(Main->spPos->Text(), QString("2/3"));
    EXPECT_LT(Player().GetPosition(), 500u);
}

TEST_F(PlayerTest, PlayPausesResumesAndStopThenPlayStartsOver) {
    StartWindows();
    TfrmMain& m = *Main;
    m.btnPlay->Click(); // before any song: plays the selected row
    ASSERT_EQ(Player().State(), psPlaying);
    ASSERT_TRUE(WaitFor([&] { return Player().GetPosition() >= 300; }));
    m.btnPlay->Click(); // playing: pauses
    EXPECT_EQ(Player().State(), psPaused);
    EXPECT_FALSE(m.btnPlay->Down());
    const uint32_t paused = Player().GetPosition();
    QTest::qWait(150);
    EXPECT_EQ(Player().GetPosition(), paused);
    m.btnPlay->Click(); // paused: resumes where it was
    EXPECT_EQ(Player().State(), psPlaying);
    EXPECT_TRUE(m.btnPlay->Down());
    EXPECT_GE(Player().GetPosition(), paused);
    EXPECT_LT(Player().GetPosition(), paused + 300);
    const int barBefore = m.ProgressBar->Value();
    m.btnStop->Click();
    EXPECT_EQ(Player().State(), psNone);
    EXPECT_FALSE(m.btnPlay->Down());
    EXPECT_TRUE(m.Timer1.isActive()); // keeps running
    QTest::qWait(150);
    EXPECT_EQ(m.Controller().LastShownPos(), 0u); // the counter went back to 00:00
    EXPECT_EQ(m.ProgressBar->Value(), barBefore); // the bar keeps its last value
    m.btnPlay->Click();                           // stopped: opens the selected row anew
    EXPECT_EQ(Player().State(), psPlaying);
    EXPECT_LT(Player().GetPosition(), 300u);
}

TEST_F(PlayerTest, NextAndPrevWrapAroundAndRepeatKeepsTheRow) {
    StartWindows();
    TfrmMain& m = *Main;
    const int last = List->LastIndex();
    List->lvAllList->SetSelectedIndex(last);
    m.btnNext->Click();
    EXPECT_EQ(List->SelectedIndex(), 0);
    EXPECT_EQ(Player().FileName(), RowFile(0));
    m.btnPrev->Click();
    EXPECT_EQ(List->SelectedIndex(), last);
    EXPECT_EQ(Player().FileName(), RowFile(last));
    m.btnRepeat->Click();
    EXPECT_TRUE(Config->RepeatOne);
    EXPECT_TRUE(List->RepeatOne());
    ASSERT_TRUE(WaitFor([&] { return Player().GetPosition() >= 300; }));
    m.btnNext->Click();
    EXPECT_EQ(List->SelectedIndex(), last);
    EXPECT_LT(Player().GetPosition(), 300u); // restarted
    m.btnPrev->Click();
    EXPECT_EQ(List->SelectedIndex(), last);
    m.btnShuffle->Click();
    EXPECT_TRUE(Config->Shuffle);
    EXPECT_TRUE(List->Shuffle());
    m.btnShuffle->Click();
    EXPECT_FALSE(Config->Shuffle);
}

TEST_F(PlayerTest, EndOfSongPlaysTheNextRowOrTheSameOneWithRepeat) {
    StartWindows();
    List->lvAllList->SetSelectedIndex(1);
    Main->Controller().PlaySelected();
    ASSERT_TRUE(WaitFor([&] { return List->SelectedIndex() == 2; }, 6000));
    EXPECT_EQ(Player().FileName(), RowFile(2));
    EXPECT_EQ(Player().State(), psPlaying);
    Main->btnRepeat->Click();
    ASSERT_TRUE(WaitFor([&] { return Player().GetPosition() >= 1000; }, 6000));
    ASSERT_TRUE(WaitFor([&] { return Player().GetPosition() < 500; }, 6000)); // started again
    EXPECT_EQ(List->SelectedIndex(), 2);
    EXPECT_EQ(Player().FileName(), RowFile(2));
}

TEST_F(PlayerTest, MissingFileIsSkippedAndOnlyMissingFilesStopAfterOnePass) {
    StartWindows();
    ASSERT_TRUE(plat::DeleteFile(RowFile(1)));
    List->lvAllList->SetSelectedIndex(1);
    Main->Controller().PlaySelected();
    EXPECT_EQ(List->SelectedIndex(), 2);
    EXPECT_EQ(Player().FileName(), RowFile(2));
    EXPECT_EQ(Main->Controller().LastSkipped(), 1);

    for (int i = 0; i <= List->LastIndex(); ++i)
        plat::DeleteFile(RowFile(i));
    Main->btnStop->Click();
    List->lvAllList->SetSelectedIndex(0);
    Main->Controller().PlaySelected(); // returns: one pass, no endless chain
    EXPECT_EQ(Main->Controller().LastSkipped(), List->LastIndex());
    EXPECT_EQ(Player().State(), psNone);

    Main->btnRepeat->Click(); // Repeat on: Next would pick the same row for ever
    Main->Controller().PlaySelected();
    EXPECT_EQ(Main->Controller().LastSkipped(), 0);
}

TEST_F(PlayerTest, ClickAndDragOnTheProgressBarSeekOnceAndProgressUpdatesNever) {
    StartWindows();
    Main->show();
    Main->Controller().PlaySelected();
    tk::TTrackBar* bar = Main->ProgressBar;
    const uint32_t len = Player().GetLength();
    ASSERT_GT(len, 1000u);
    const int before = Engine->Seeks;
    // A click on the track: mouse-up, then the value jumps there: one seek.
    const QPoint target(bar->width() * 3 / 4, bar->height() / 2);
    QTest::mouseClick(bar, Qt::LeftButton, {}, target);
    EXPECT_EQ(Engine->Seeks - before, 1);
    EXPECT_NEAR(double(Player().GetPosition()), len * bar->Value() / 1000.0, 150.0);
    // A drag: changes on the way do not seek, the release seeks once.
    Main->Controller().UpdateProgress();
    const int mid = Engine->Seeks;
    const QPoint thumb = bar->ThumbRect().center();
    QTest::mousePress(bar, Qt::LeftButton, {}, thumb);
    for (int dx : {-20, -40, -60}) {
        QMouseEvent mv(QEvent::MouseMove, QPointF(thumb + QPoint(dx, 0)),
                       QPointF(bar->mapToGlobal(thumb + QPoint(dx, 0))), Qt::NoButton, Qt::LeftButton, {});
        QApplication::sendEvent(bar, &mv);
    }
    EXPECT_TRUE(Main->Controller().Dragging());
    EXPECT_EQ(Engine->Seeks, mid);
    QTest::mouseRelease(bar, Qt::LeftButton, {}, thumb + QPoint(-60, 0));
    EXPECT_EQ(Engine->Seeks - mid, 1);
    EXPECT_FALSE(Main->Controller().Dragging());
    EXPECT_FALSE(Main->Controller().SeekPending());
    // A mouse-up that no value change follows leaves a seek pending; the program's own
    // progress update must not turn into that seek.
    const int after = Engine->Seeks;
    Main->Controller().ProgressBarMouseUp();
    QTest::qWait(60);
    Main->Controller().UpdateProgress();
    EXPECT_EQ(Engine->Seeks, after);
    EXPECT_FALSE(Main->Controller().SeekPending());
    // The 10 ms timer's own 500 ms updates never seek either.
    ASSERT_TRUE(WaitFor([&] { return Main->Controller().TickCount() >= 110; }));
    EXPECT_EQ(Engine->Seeks, after);
}

TEST_F(PlayerTest, VolumeSliderSetsThePlayerAndTheSetting) {
    StartWindows();
    Main->sliderVolume->SetValue(77);
    EXPECT_EQ(Player().Volume(), 77u);
    EXPECT_EQ(Config->Volume, 77);
}

TEST_F(PlayerTest, SettingsAreWrittenAtShutdownAndReadAtTheNextStart) {
    StartWindows();
    Main->sliderVolume->SetValue(99);
    Main->btnRepeat->Click();
    Main->btnShuffle->Click();
    List->lvAllList->SetSelectedIndex(2);
    Main->Controller().PlaySelected();
    const int32_t played = List->SelectedSong()->ID;
    Shutdown(); // windows, database module, then the settings file
    const std::string ini = Dir.read("Quelora.ini");
    EXPECT_NE(ini.find("Volume=99"), std::string::npos);
    EXPECT_NE(ini.find("LastAudio=2"), std::string::npos);
    EXPECT_NE(ini.find("RepeatOne=1"), std::string::npos);
    EXPECT_NE(ini.find("Shuffle=1"), std::string::npos);

    CreateGlobals();
    DB = std::make_unique<TfrmDB>();
    StartWindows();
    EXPECT_EQ(Main->sliderVolume->Value(), 99);
    EXPECT_TRUE(Main->btnRepeat->Down());
    EXPECT_TRUE(Main->btnShuffle->Down());
    // The rows are not shuffled at start: the song played last is selected wherever it is now.
    ASSERT_NE(List->SelectedSong(), nullptr);
    EXPECT_EQ(List->SelectedSong()->ID, played);
    EXPECT_EQ(Config->RunCount, 2); // both starts after the scan were counted
}

TEST_F(PlayerTest, PlayingResumesTheLastSongAtItsPositionWhateverTheOrder) {
    StartWindows();
    List->lvAllListColumnClick(0); // sorted by title: row indices differ from the next start's
    List->lvAllListColumnClick(0);
    List->lvAllList->SetSelectedIndex(0);
    Main->Controller().PlaySelected();
    const int32_t played = List->SelectedSong()->ID;
    const std::string file = Player().FileName();
    Player().SetPosition(800);
    Main->btnPlay->Click(); // paused at 800 ms
    ASSERT_EQ(Player().State(), psPaused);
    Shutdown();
    const std::string ini = Dir.read("Quelora.ini");
    EXPECT_NE(ini.find("LastSongID=" + std::to_string(played)), std::string::npos);
    EXPECT_NE(ini.find("LastPosition=8"), std::string::npos) << ini; // 800 and a little

    CreateGlobals();
    DB = std::make_unique<TfrmDB>();
    StartWindows();
    ASSERT_NE(List->SelectedSong(), nullptr);
    EXPECT_EQ(List->SelectedSong()->ID, played);
    Main->btnPlay->Click();
    EXPECT_EQ(Player().FileName(), file);
    EXPECT_GE(Player().GetPosition(), 790u);
    EXPECT_LT(Player().GetPosition(), 1200u);
    // Only the first song resumes: playing it again starts over.
    Main->Controller().PlaySelected();
    EXPECT_LT(Player().GetPosition(), 300u);

    // A song that is gone: the remembered row index decides, as in older settings files.
    Main->btnStop->Click();
    Shutdown();
    CreateGlobals();
    Config->LastSongID = 999999;
    Config->LastAudio = 3;
    DB = std::make_unique<TfrmDB>();
    StartWindows();
    EXPECT_EQ(List->SelectedIndex(), 3);
}

TEST_F(PlayerTest, WindowPlacesAndColumnsAreKeptAndComeBackOnTheScreen) {
    StartWindows();
    Main->show();
    Main->move(100, 120);
    Main->btnPlayList->Click();
    List->move(40, 100);
    List->resize(640, 380);
    QHeaderView* h = List->lvAllList->header();
    h->resizeSection(1, 77);              // Artist
    h->moveSection(h->visualIndex(4), 0); // Filename first
    Shutdown();

    CreateGlobals();
    DB = std::make_unique<TfrmDB>();
    StartWindows();
    EXPECT_EQ(Main->frameGeometry().topLeft(), QPoint(100, 120));
    EXPECT_EQ(List->size(), QSize(640, 380));
    h = List->lvAllList->header();
    EXPECT_EQ(h->sectionSize(1), 77);
    EXPECT_EQ(List->lvAllList->Column(h->logicalIndex(0)).Field, 4);
    Main->show();
    Main->btnPlayList->Click(); // first time shown: where it was
    EXPECT_EQ(List->frameGeometry().topLeft(), QPoint(40, 100));
    Main->btnPlayList->Click();
    Main->btnPlayList->Click(); // then beside the main window again
    EXPECT_EQ(List->frameGeometry().left(), Main->frameGeometry().right() + 1);

    // Places off every screen (a monitor unplugged) come back onto one.
    Shutdown();
    CreateGlobals();
    Config->Places[0] = TConfig::TPlace{5000, -3000, 460, 196};
    DB = std::make_unique<TfrmDB>();
    StartWindows();
    const QRect avail = QGuiApplication::primaryScreen()->availableGeometry();
    // Its caption and a good part of its width are on the screen.
    const QRect f = Main->frameGeometry();
    const QRect caption = avail.intersected(QRect(f.left(), f.top(), f.width(), 20));
    EXPECT_EQ(caption.height(), 20) << f.x() << "," << f.y();
    EXPECT_GE(caption.width(), 100) << f.x() << "," << f.y();
}

TEST_F(PlayerTest, TrayHidesTheMinimisedWindowOnlyWhereThereIsATrayAndShowRestoresIt) {
    struct Case {
        const char* name;
        bool tray;
        bool byManager; // minimised by the window manager (taskbar) instead of the caption's "_"
    };
    const Case cases[] = {{"caption button, tray", true, false},
                          {"window manager, tray", true, true},
                          {"caption button, no tray", false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        tk::TTrayIcon::SetAvailable(c.tray ? 1 : 0);
        StartWindows();
        Main->show();
        List->show();
        if (c.byManager) {
            Main->setWindowState(Qt::WindowMinimized);
        } else {
            const QPoint at = Main->MinimizeButtonRect().center();
            QWidget* caption = Main->childAt(at);
            ASSERT_NE(caption, nullptr);
            QTest::mouseClick(caption, Qt::LeftButton, {}, caption->mapFrom(Main.get(), at));
        }
        QApplication::processEvents();
        EXPECT_FALSE(List->isVisible()) << "the other windows go with the main window";
        EXPECT_EQ(Main->TrayIcon1->Visible(), c.tray);
        if (c.tray) {
            // Withdrawn, not iconic: the taskbar lists it no more.
            EXPECT_FALSE(Main->isVisible());
            EXPECT_FALSE(Main->windowState() & Qt::WindowMinimized);
            Main->TrayIcon1->DoubleClick();
            EXPECT_FALSE(Main->TrayIcon1->Visible());
        } else {
            EXPECT_TRUE(Main->windowState() & Qt::WindowMinimized)
                << "stays on the taskbar: no way back else";
            Main->setWindowState(Qt::WindowNoState); // restored from the taskbar
        }
        EXPECT_TRUE(Main->isVisible());
        EXPECT_FALSE(Main->windowState() & Qt::WindowMinimized);
        EXPECT_TRUE(List->isVisible()) << "and come back with it";
        StopWindows();
    }
    tk::TTrayIcon::SetAvailable(-1);
}

TEST_F(PlayerTest, NoPlayableFileShowsTheStoppedStateAndSaysSo) {
    struct Case {
        const char* name;
        bool repeat;
        bool autoPlay;
    };
    const Case cases[] = {{"Repeat on, the song ends", true, false},
                          {"Repeat off, the song ends", false, false},
                          {"AutoPlay on a missing file", false, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Config->RepeatOne = c.repeat;
        Config->AutoPlay = false;
        Config->LastAudio = 0;
        StartWindows();
        if (!c.autoPlay) {
            Main->Controller().PlaySelected();
            ASSERT_EQ(Player().State(), psPlaying);
            ASSERT_TRUE(Main->btnPlay->Down());
        }
        std::vector<std::string> moved;
        for (int i = 0; i <= List->LastIndex(); ++i) {
            moved.push_back(RowFile(i));
            std::filesystem::rename(plat::ToNativePath(RowFile(i)), plat::ToNativePath(RowFile(i)) + ".away");
        }
        if (c.autoPlay) {
            StopWindows();
            Config->AutoPlay = true;
            StartWindows();
        } else {
            // The end of the song looks for the next one and finds none.
            ASSERT_TRUE(WaitFor([&] { return Player().State() != psPlaying; }, 6000));
        }
        EXPECT_FALSE(Main->btnPlay->Down());
        EXPECT_NE(Player().State(), psPlaying);
        EXPECT_EQ(Main->slStatus->Caption(), TPlayerController::NoPlayableFile);
        StopWindows();
        for (const std::string& f : moved)
            std::filesystem::rename(plat::ToNativePath(f) + ".away", plat::ToNativePath(f));
    }
    Config->AutoPlay = false;
}

} // namespace
