/*
 * Runs the first-scan window against a temporary program folder and checks its two-phase progress
 * bar, its final texts, the log lines, the Song rows it writes and the FirstScaned setting.
 * ScanDriver is armed before ShowScanDisk enters its modal loop. A zero-delay timer finds the
 * window and records each bar change, and a 20 ms poll waits for Finish to be enabled, reads the
 * final texts and clicks it. Tests that meet a yes/no question about an existing library answer it
 * through plat::SetMessageBoxHandler and remove the handler afterwards. Other tests drive
 * TfrmScanDisk directly, stopping its search thread or clicking where a caption button would be.
 */
#include "ui/UFrmScanDisk.h"

#include "library/UAudio.h"
#include "library/USearch.h"
#include "platform/IniFile.h"
#include "platform/System.h"
#include "tests/ui/windows/LibraryHelpers.h"
#include "tests/ui/windows/ProgramFolder.h"

#include <QApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

// One reading, taken each time the bar's value changes: the new value, with the comment and count
// labels as they read at that moment.
struct Sample {
    int value;
    std::string comment, count;
};

// Drives a modal scan window from inside its loop: records every change of the bar
// with the texts shown at that moment, and presses Finish once it is enabled.
struct ScanDriver {
    std::vector<Sample> samples;
    std::string finalComment, finalInfo;
    // finishEnabledAtStart starts true, so a false value can only come from the check made when
    // the window was found; grabbedAdding limits the "scandisk-adding" screenshot to the first
    // adding sample.
    bool sawWindow = false, finishEnabledAtStart = true, grabbedAdding = false;
    // QPointer turns null once the window is destroyed, so the poll below stops touching it.
    QPointer<TfrmScanDisk> window;

    // Must be called before ShowScanDisk, because both timers fire only once the modal loop runs
    // events. With pressFinish false the window is left open, and a non-empty screenshot name
    // grabs the finished window before Finish is pressed.
    void Arm(bool pressFinish = true, const std::string& screenshot = "") {
        // Posted before the search starts, so it runs before its first report.
        QTimer::singleShot(0, [this] {
            // The scan window is found among the top-level widgets; if there is none, nothing is
            // recorded and sawWindow stays false.
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* s = dynamic_cast<TfrmScanDisk*>(w)) window = s;
            if (!window) return;
            sawWindow = true;
            finishEnabledAtStart = window->btnFinish->isEnabled();
            // The window is the connection's context, so recording ends when the window goes.
            QObject::connect(window->bsProgress, &QProgressBar::valueChanged, window, [this](int v) {
                samples.push_back(
                    {v, window->bsComment->text().toStdString(), window->bsCount->text().toStdString()});
                // rfind(prefix, 0) == 0 tests that the comment begins with the prefix.
                if (samples.back().comment.rfind("Adding File :", 0) == 0 && !grabbedAdding) {
                    grabbedAdding = true;
                    GrabWindow(window, "scandisk-adding");
                }
            });
        });
        // The poll timer has no parent; deleteLater removes it after the first tick that finds
        // Finish enabled.
        auto* poll = new QTimer;
        QObject::connect(poll, &QTimer::timeout, poll, [this, poll, pressFinish, screenshot] {
            if (!window || !window->btnFinish->isEnabled()) return;
            finalComment = window->bsComment->text().toStdString();
            finalInfo = window->stlInfo->text().toStdString();
            if (!screenshot.empty()) GrabWindow(window, screenshot);
            poll->deleteLater();
            if (pressFinish) QTest::mouseClick(window->btnFinish, Qt::LeftButton);
        });
        poll->start(20);
    }
};

} // namespace

TEST(ScanDiskWindow, FirstScanFindsAndAddsTheFilesWithItsProgressRules) {
    ProgramFolder folder;
    folder.dir.write("music/a.mp3", Mp3Bytes(40, "Alpha", "Ann", "First"));
    folder.dir.write("music/sub/b.wav", WavBytes(200));
    folder.dir.write("music/sub/deeper/C.Mp3", Mp3Bytes(40, "Gamma", "Ann", "First"));
    folder.dir.write("music/notes.txt", "not audio");
    folder.dir.write("music/folder.mp3/inside.txt", "a folder named like a song is walked, not added");
    OpenLibrary lib;
    ASSERT_TRUE(lib.ok);

    ScanDriver driver;
    driver.Arm(true, "scandisk-finished");
    // ShowScanDisk returns only when its modal loop ends, which here happens through the driver's
    // click on Finish.
    int result = ShowScanDisk();
    EXPECT_EQ(result, TfrmScanDisk::mrOk);
    ASSERT_TRUE(driver.sawWindow);
    EXPECT_FALSE(driver.finishEnabledAtStart);

    // Search phase: the bar only moves forward and stays within its half.
    size_t addStart = 0;
    // addStart becomes the first sample whose comment begins "Adding File :"; every earlier sample
    // belongs to the search phase.
    while (addStart < driver.samples.size() &&
           driver.samples[addStart].comment.rfind("Adding File :", 0) != 0)
        ++addStart;
    ASSERT_LT(addStart, driver.samples.size());
    for (size_t i = 1; i < addStart; ++i)
        EXPECT_GE(driver.samples[i].value, driver.samples[i - 1].value);
    ASSERT_GE(addStart, 1u);
    EXPECT_EQ(driver.samples[addStart - 1].value, 50) << "the adding starts at 50";

    // Adding phase, three files: 66 for the first (100/3 = 33, /2 = 16, +50), 83, 100, and 100 after each.
    std::vector<int> values;
    for (size_t i = addStart; i < driver.samples.size(); ++i)
        values.push_back(driver.samples[i].value);
    // valueChanged fires only on a real change, so repeated values drop out. The first file gives
    // 66 and then 100, and the second gives 83 (200/3 = 66, /2 = 33, +50) and then 100. The third
    // file's 100 (300/3 = 100, /2 = 50, +50), both before and after, adds no sample.
    EXPECT_EQ(values, (std::vector<int>{66, 100, 83, 100}));
    // Samples addStart and addStart + 2 are the readings taken as the first and second files are
    // added.
    EXPECT_EQ(driver.samples[addStart].count, "Count :1/3");
    EXPECT_EQ(driver.samples[addStart + 2].count, "Count :2/3");
    EXPECT_EQ(driver.samples[addStart].comment.substr(0, 13), "Adding File :");
    EXPECT_NE(driver.samples[addStart].comment.find(folder.Music("")), std::string::npos)
        << "native paths on screen";

    EXPECT_EQ(driver.finalComment, "Adding audio file is successful finished!");
    EXPECT_EQ(driver.finalInfo,
              "Congratulations!   The scanning is successful ended!\n"
              "Total Audio Files in your hard disk: 3\n"
              "Note: The audios whoes time length is less than 10s will be filtered. you can "
              "modify this later.");
    EXPECT_NE(folder.dir.read("log.txt").find("Normally stop the first searching! Found the songs total:3"),
              std::string::npos);

    // Finish wrote the settings file at once.
    EXPECT_TRUE(Config->FirstScaned);
    // The value is read back from the file itself, not only from Config.
    EXPECT_TRUE(plat::TIniFile(folder.dir / "Quelora.ini").ReadBool("CONFIG", "FirstScaned", false));
    auto paths = Column("SELECT Path FROM Song ORDER BY Path");
    // Each stored Path lacks the drive letter. The text file and the folder named folder.mp3 add
    // no row.
    EXPECT_EQ(paths, (std::vector<std::string>{":\\a.mp3", ":\\sub\\b.wav", ":\\sub\\deeper\\C.Mp3"}));
    EXPECT_EQ(Column("SELECT Title FROM Song WHERE Path = ':\\a.mp3'"), std::vector<std::string>{"Alpha"});
}

TEST(ScanDiskWindow, EmptyDisksFinishAtOnceAndTheOldLibraryIsGone) {
    ProgramFolder folder;
    OpenLibrary lib;
    ASSERT_TRUE(lib.ok);
    // A song from an earlier library: the first scan starts from an empty library.
    folder.dir.write("music/old.mp3", Mp3Bytes(10, "Old"));
    { TAudio("C:\\old.mp3").Commit(); }
    ASSERT_EQ(CountRows("Song"), 1);
    // The row stays while its file is gone, so the disk holds no audio at all.
    std::filesystem::remove(folder.Music("old.mp3"));

    // The library is emptied only once the user agreed, asked with the number of songs.
    std::vector<std::string> questions;
    // Yes/no questions are answered Yes and any other box gets OK; the low four bits of the flags
    // are compared with plat::MB_YESNO.
    plat::SetMessageBoxHandler([&](const std::string& text, const std::string&, int flags) {
        questions.push_back(text);
        return (flags & 0x0F) == plat::MB_YESNO ? plat::IDYES : plat::IDOK;
    });
    ScanDriver driver;
    driver.Arm();
    EXPECT_EQ(ShowScanDisk(), TfrmScanDisk::mrOk);
    plat::SetMessageBoxHandler(nullptr);
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_NE(questions[0].find("holds 1 songs"), std::string::npos) << questions[0];
    EXPECT_EQ(CountRows("Song"), 0);
    EXPECT_NE(driver.finalInfo.find("Total Audio Files in your hard disk: 0\n"), std::string::npos);
    EXPECT_NE(folder.dir.read("log.txt").find("Found the songs total:0"), std::string::npos);
}

TEST(ScanDiskWindow, InterruptedSearchAddsNothingAndOnlyFinishCloses) {
    ProgramFolder folder;
    for (int i = 0; i < 5; ++i)
        folder.dir.write("music/s" + std::to_string(i) + ".mp3", Mp3Bytes(10, "S"));
    OpenLibrary lib;
    ASSERT_TRUE(lib.ok);
    TfrmScanDisk frm;
    frm.SearchThread()->Terminate(); // seen at the first report
    frm.show();
    // Finish becomes enabled even after an interrupted search.
    ASSERT_TRUE(QTest::qWaitFor([&] { return frm.btnFinish->isEnabled(); }, 10000));
    EXPECT_EQ(CountRows("Song"), 0);
    EXPECT_FALSE(frm.SearchThread()->Completed());
    EXPECT_NE(folder.dir.read("log.txt").find("Abnormally stop the fast searching!"), std::string::npos);
    // The final comment reads as it does for a finished scan, even though nothing was added.
    EXPECT_EQ(frm.bsComment->text(), "Adding audio file is successful finished!");
    EXPECT_TRUE(frm.stlInfo->text().contains("Total Audio Files in your hard disk: "));

    // Neither closing the window nor Escape ends it; Finish does.
    frm.close();
    QTest::keyClick(&frm, Qt::Key_Escape);
    EXPECT_TRUE(frm.isVisible());
    // FirstScaned stays false until Finish is clicked.
    EXPECT_FALSE(Config->FirstScaned);
    frm.btnFinish->click();
    EXPECT_FALSE(frm.isVisible());
    EXPECT_EQ(frm.ModalResult(), TfrmScanDisk::mrOk);
    EXPECT_TRUE(Config->FirstScaned);
}

TEST(ScanDiskWindow, ALibraryWithSongsIsKeptWhenTheUserSaysNo) {
    // A settings file without FirstScaned=1 (damaged, or restored from an old backup).
    ProgramFolder folder("[CONFIG]\nVolume=9\n");
    OpenLibrary lib;
    ASSERT_TRUE(lib.ok);
    folder.dir.write("music/loved.mp3", Mp3Bytes(10, "Loved"));
    {
        TAudio a("C:\\loved.mp3");
        a.SetPlayCount(12);
        a.Commit();
    }
    int asked = 0;
    plat::SetMessageBoxHandler([&](const std::string& text, const std::string&, int flags) {
        ++asked;
        EXPECT_NE(text.find("holds 1 songs"), std::string::npos) << text;
        // The yes/no question is answered No, so the window returns mrCancel and the library keeps
        // its row with play count 12.
        return (flags & 0x0F) == plat::MB_YESNO ? plat::IDNO : plat::IDOK;
    });
    EXPECT_EQ(ShowScanDisk(), TfrmScanDisk::mrCancel);
    plat::SetMessageBoxHandler(nullptr);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(Column("SELECT PlayCount FROM Song"), std::vector<std::string>{"12"});
    // The settings say from now on that the first scan is done: the next start does not ask again.
    EXPECT_TRUE(Config->FirstScaned);
    EXPECT_TRUE(plat::TIniFile(folder.dir / "Quelora.ini").ReadBool("CONFIG", "FirstScaned", false));
}

TEST(ScanDiskWindow, HasNoCloseButtonForTheUserNorForTheWindowManager) {
    ProgramFolder folder;
    OpenLibrary lib;
    ASSERT_TRUE(lib.ok);
    TfrmScanDisk frm;
    frm.show();
    EXPECT_TRUE(frm.CloseButtonRect().isNull());
    EXPECT_TRUE(frm.MinimizeButtonRect().isNull());
    EXPECT_FALSE(frm.windowFlags() & Qt::WindowCloseButtonHint);
    EXPECT_TRUE(frm.windowFlags() & Qt::CustomizeWindowHint) << "without it the manager adds its own";
    // A click where a caption's close button sits does nothing.
    const int ch = frm.Client()->y();
    const QPoint at(frm.width() - ch / 2 - 1, ch / 2 + 1);
    QWidget* target = frm.childAt(at);
    ASSERT_NE(target, nullptr);
    // mapFrom turns the window point into the child's own coordinates for the click.
    QTest::mouseClick(target, Qt::LeftButton, {}, target->mapFrom(&frm, at));
    EXPECT_TRUE(frm.isVisible());
    // The test waits for the scan to end and presses Finish, so the window closes normally.
    ASSERT_TRUE(QTest::qWaitFor([&] { return frm.btnFinish->isEnabled(); }, 10000));
    frm.btnFinish->click();
}
