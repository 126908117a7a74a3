// Files and folders handed to the player: what goes into the library, what is refused,
// and a large folder recorded while the event loop keeps running.
#include "desktop/UFileIntake.h"
#include "library/UAudio.h"
#include "tests/library/AudioFiles.h"
#include "tests/library/LibraryFixture.h"

#include <QElapsedTimer>
#include <QTest>
#include <QTimer>

#include <optional>
#include <sys/stat.h>

namespace {
class IntakeTest : public LibraryTest {
  protected:
    // Runs one batch to its end.
    TIntakeResult Take(const std::vector<std::string>& paths) {
        std::optional<TIntakeResult> done;
        Intake.OnDone = [&](const TIntakeResult& r) { done = r; };
        Intake.Start(paths);
        QElapsedTimer t;
        t.start();
        while (!done && t.elapsed() < 60000)
            QTest::qWait(5);
        EXPECT_TRUE(done.has_value()) << "the batch never ended";
        return done.value_or(TIntakeResult());
    }
    TFileIntake Intake;
};
} // namespace

TEST_F(IntakeTest, RecordsSongsAndNamesWhatItCannotTake) {
    Tmp.write("C/a.mp3", Mp3Bytes(40, "Alpha"));
    Tmp.write("C/album/2.wav", WavBytes(200));
    Tmp.write("C/album/1.WAV", WavBytes(200));
    Tmp.write("C/album/notes.txt", "text");
    Tmp.write("C/readme.txt", "text");
    Tmp.write("elsewhere/b.mp3", Mp3Bytes(40, "Beta"));
    ASSERT_EQ(mkfifo((Drive() + "/album/pipe.mp3").c_str(), 0600), 0);

    const std::string missing = Drive() + "/gone.mp3", txt = Drive() + "/readme.txt",
                      outside = Tmp / "elsewhere/b.mp3";
    TIntakeResult r = Take({Drive() + "/a.mp3", Drive() + "/album", missing, txt, outside});
    // The file first, then the folder's songs in name order; the pipe and the text are passed over.
    ASSERT_EQ(r.IDs.size(), 3u);
    EXPECT_EQ(TAudio(r.IDs[0]).FileName, "C:\\a.mp3");
    EXPECT_EQ(TAudio(r.IDs[1]).FileName, "C:\\album\\1.WAV");
    EXPECT_EQ(TAudio(r.IDs[2]).FileName, "C:\\album\\2.wav");
    EXPECT_EQ(r.Unplayable, (std::vector<std::string>{missing, txt}));
    EXPECT_EQ(r.Outside, std::vector<std::string>{outside});
    EXPECT_EQ(Count("Song"), 3);
    int added = 0;
    for (const auto& [id, kind] : Received)
        added += kind == 0;
    EXPECT_EQ(added, 3);

    // Given again: the same rows, nothing new announced.
    Received.clear();
    r = Take({Drive() + "/a.mp3"});
    ASSERT_EQ(r.IDs.size(), 1u);
    EXPECT_EQ(Count("Song"), 3);
    EXPECT_TRUE(Received.empty());

    // Nothing usable: no songs, everything named.
    r = Take({txt, missing});
    EXPECT_TRUE(r.IDs.empty());
    EXPECT_EQ(r.Unplayable.size(), 2u);
}

TEST_F(IntakeTest, ALargeFolderKeepsTheEventLoopRunning) {
    const int files = 1000;
    const std::string wav = WavBytes(50);
    for (int i = 0; i < files; ++i)
        Tmp.write("C/big/" + std::to_string(i / 100) + "/" + std::to_string(i) + ".wav", wav);

    // A 10 ms timer stands for the window: the longest gap between its ticks is the longest freeze.
    QElapsedTimer since;
    qint64 worst = 0;
    int ticks = 0;
    QTimer timer;
    timer.setInterval(10);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        worst = std::max(worst, since.restart());
        ++ticks;
    });
    int lastDone = -1, lastTotal = 0, reports = 0;
    Intake.OnProgress = [&](int done, int total, const std::string&) {
        ++reports;
        if (total > 0) {
            EXPECT_GE(done, lastDone);
            lastDone = done;
            lastTotal = total;
        }
    };
    since.start();
    timer.start();
    const TIntakeResult r = Take({Drive() + "/big"});
    timer.stop();

    EXPECT_EQ(int(r.IDs.size()), files);
    EXPECT_EQ(Count("Song"), files);
    EXPECT_EQ(lastDone, files);
    EXPECT_EQ(lastTotal, files);
    EXPECT_GT(reports, 10);
    // The timer fired during the intake (how often depends on how fast the machine records
    // 1 000 songs), and never waited long: the loop ran throughout, not only after the batch.
    EXPECT_GE(ticks, 1);
    EXPECT_LT(worst, 250) << "the event loop stood still for " << worst << " ms";
    RecordProperty("worst_gap_ms", int(worst));
    std::printf("1000 files: %d timer ticks, longest gap %lld ms\n", ticks, static_cast<long long>(worst));
}

TEST_F(IntakeTest, ALockedLibraryMakesTheBatchWaitWithoutFreezingAndLosesNoSong) {
    for (int i = 0; i < 20; ++i)
        Tmp.write("C/held/" + std::to_string(i) + ".wav", WavBytes(50));
    TSQLiteDatabase other;
    other.Open(Tmp / "app/Quelora.mdb", TSQLiteDatabase::omOpenExisting);
    other.Exec("BEGIN IMMEDIATE");

    int lockedSaid = 0;
    Intake.OnLocked = [&] { ++lockedSaid; };
    QElapsedTimer since;
    qint64 worst = 0;
    QTimer window;
    window.setInterval(10);
    QObject::connect(&window, &QTimer::timeout, [&] { worst = std::max(worst, since.restart()); });
    // The other program lets go after a few retries.
    QTimer::singleShot(TFileIntake::LockedRetryMs * 5 / 2, [&] {
        EXPECT_EQ(Count("Song"), 0);
        other.Exec("ROLLBACK");
    });
    since.start();
    window.start();
    const TIntakeResult r = Take({Drive() + "/held"});
    window.stop();

    EXPECT_EQ(r.IDs.size(), 20u);
    EXPECT_TRUE(r.Unplayable.empty());
    EXPECT_EQ(Count("Song"), 20);
    EXPECT_EQ(lockedSaid, 1);
    // One wait of the connection's lock time at most, never the seconds a write could once wait.
    EXPECT_LT(worst, LibraryLockWaitMs + 250) << "the event loop stood still for " << worst << " ms";
}
