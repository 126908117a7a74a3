// The start-up library refresh: announcements as the walk goes, the sweep at its end,
// and the songs it must never remove (drives that are not there, folders it cannot
// list, a library another program has locked).
#include "AudioFiles.h"
#include "LibraryFixture.h"
#include "library/UAudio.h"
#include "library/ULibraryRefresh.h"
#include "library/USearch.h"
#include "platform/GuiThread.h"

#include <chrono>
#include <cstdlib>
#include <map>
#include <sys/wait.h>
#include <unistd.h>

namespace {

struct Event {
    int32_t id;
    int kind;
    bool walkEnded; // whether the refresh had completed when the announcement came
};

void Age(const std::string& file, int minutesAgo) {
    std::filesystem::last_write_time(file, std::filesystem::file_time_type::clock::now() -
                                               std::chrono::minutes(minutesAgo));
}

class RefreshTest : public LibraryTest {
  protected:
    void SetUp() override {
        LibraryTest::SetUp();
        Tmp.write("C/keep.mp3", Mp3Bytes(20, "Keep", "Ann", "One"));
        Tmp.write("C/gone.mp3", Mp3Bytes(20, "Gone", "Lonely", "Solo"));
        Tmp.write("C/change.mp3", Mp3Bytes(20, "Before", "Ann", "One"));
        for (auto f : {"keep.mp3", "gone.mp3", "change.mp3"}) {
            Age(Drive() + "/" + f, 600);
            TAudio a(std::string("C:\\") + f);
            a.Commit();
            ids[f] = a.ID;
        }
        Events.Add([this](int32_t id, uint8_t kind) {
            events.push_back({id, kind, refresh && refresh->Completed()});
        });
    }
    void TearDown() override {
        refresh.reset();
        LibraryTest::TearDown();
    }
    void Start() {
        refresh = std::make_unique<TLibraryRefresh>();
        refresh->OnStatus = [this](const std::string& s) { status.push_back(s); };
        refresh->StartLibraryRefresh();
    }
    // Finished is set after the termination handler (OnRefreshDone) has run.
    bool WaitEnd() {
        return plat::WaitWithSynchronize(
            [&] { return !refresh->RefreshThread() || refresh->RefreshThread()->Finished(); },
            std::chrono::seconds(20));
    }

    std::unique_ptr<TLibraryRefresh> refresh;
    std::map<std::string, int32_t> ids;
    std::vector<Event> events;
    std::vector<std::string> status;
};

} // namespace

TEST_F(RefreshTest, NewChangedAndDeletedFilesAreAnnouncedAsTheWalkGoes) {
    Tmp.write("C/new.mp3", Mp3Bytes(20, "Fresh", "Newcomer", "Debut"));
    Tmp.write("C/change.mp3", Mp3Bytes(20, "After", "Ann", "One")); // written now: newer
    std::filesystem::remove(Drive() + "/gone.mp3");

    Start();
    ASSERT_EQ(status.size(), 1u);
    EXPECT_EQ(status[0], "Now refreshing information of audios on disk...");
    ASSERT_TRUE(WaitEnd());
    ASSERT_TRUE(refresh->Completed());

    // The new song during the walk, the changed one re-read, the deleted one when the walk completed.
    std::map<int, std::vector<Event>> byKind;
    for (const auto& e : events)
        byKind[e.kind].push_back(e);
    ASSERT_EQ(byKind[0].size(), 1u);
    EXPECT_FALSE(byKind[0][0].walkEnded);
    EXPECT_EQ(TAudio(byKind[0][0].id).Title, "Fresh");
    ASSERT_EQ(byKind[2].size(), 1u);
    EXPECT_EQ(byKind[2][0].id, ids["change.mp3"]);
    EXPECT_EQ(TAudio(ids["change.mp3"]).Title, "After");
    ASSERT_EQ(byKind[1].size(), 1u);
    EXPECT_EQ(byKind[1][0].id, ids["gone.mp3"]);
    EXPECT_EQ(events.size(), 3u) << "the unchanged file is not announced";

    // The deleted song's row went, and its artist and album with it.
    EXPECT_EQ(Column("SELECT count(*) FROM Song WHERE ID = " + std::to_string(ids["gone.mp3"])).at(0), "0");
    EXPECT_EQ(Column("SELECT count(*) FROM Artist WHERE Artist = 'Lonely'").at(0), "0");
    EXPECT_EQ(Count("Song"), 3);

    ASSERT_EQ(status.size(), 3u);
    // The path as a person sees it: the native folder of drive C:.
    EXPECT_EQ(status[1], "New Audio:" + Drive() + "/new.mp3");
    EXPECT_EQ(status[2], "Refreshing audio is successful finished!");
}

TEST_F(RefreshTest, ClosingDuringTheWalkRemovesNothing) {
    std::filesystem::remove(Drive() + "/gone.mp3");
    Tmp.write("C/new.mp3", Mp3Bytes(20, "Fresh"));
    Start();
    refresh->Stop(); // the program closes before the first report was served
    EXPECT_TRUE(refresh->RefreshThread()->Finished());
    EXPECT_FALSE(refresh->RefreshThread()->Completed());
    EXPECT_FALSE(refresh->Completed());
    EXPECT_TRUE(events.empty());
    EXPECT_EQ(Count("Song"), 3) << "nothing removed, nothing added";
    EXPECT_EQ(status.size(), 1u);

    // The next start's refresh completes and removes the missing song then.
    Start();
    ASSERT_TRUE(WaitEnd());
    EXPECT_TRUE(refresh->Completed());
    EXPECT_EQ(Count("Song"), 3); // gone removed, new added
}

TEST_F(RefreshTest, ADriveThatIsNotThereKeepsItsSongsAndTheirCounts) {
    // A second drive whose folder disappears (an unmounted stick, a renamed [Drives] folder).
    plat::TDrive c = plat::DriveTable().at(0), d = c;
    d.Letter = 'D';
    d.NativeRoot = Tmp / "D";
    Tmp.write("D/away.mp3", Mp3Bytes(20, "Away", "Far", "Off"));
    plat::SetDriveTable({c, d});
    DB_RegisterMedia();
    TAudio away("D:\\away.mp3");
    away.SetPlayCount(7);
    away.Commit();
    DB_SetExist(away.ID, 0); // as an earlier refresh that was interrupted left it
    std::filesystem::rename(Tmp / "D", Tmp / "D-unplugged");
    std::filesystem::remove(Drive() + "/gone.mp3");

    Start();
    ASSERT_TRUE(WaitEnd());
    EXPECT_TRUE(refresh->Completed());
    EXPECT_EQ(Column("SELECT PlayCount || ',' || Exist FROM Song WHERE Title = 'Away'"),
              std::vector<std::string>{"7,0"});
    EXPECT_EQ(Column("SELECT Title FROM Song WHERE Title = 'Gone'"), std::vector<std::string>{})
        << "the drive that is there is swept as before";
    EXPECT_NE(Log().find("The drive D: (" + Tmp / "D" + "/) is not there"), std::string::npos) << Log();
}

TEST_F(RefreshTest, AnotherProgramsLockStopsTheRefreshQuicklyAndLosesNothing) {
    // The lock is taken once the songs are marked missing, while the walk goes on; it is let go
    // as soon as a song is announced removed, so a sweep after failed marks would delete them all.
    TSQLiteDatabase other;
    other.Open(Tmp / "app/Quelora.mdb", TSQLiteDatabase::omOpenExisting);
    bool locked = false;
    auto unlock = [&] {
        if (locked) other.Exec("ROLLBACK");
        locked = false;
    };
    Events.Add([&](int32_t, uint8_t kind) {
        if (kind == 1) unlock();
    });
    auto start = std::chrono::steady_clock::now();
    Start();
    other.Exec("BEGIN IMMEDIATE");
    locked = true;
    ASSERT_TRUE(WaitEnd());
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
    EXPECT_FALSE(refresh->Completed());
    EXPECT_TRUE(refresh->GaveUp());
    EXPECT_EQ(status.back(), TLibraryRefresh::StatusLocked);
    unlock();
    EXPECT_EQ(Count("Song"), 3);

    // With the lock already there at the start, nothing is marked and no walk starts.
    FDB_ExcSQL("UPDATE Song SET Exist = 1", LibraryDB().QueryModify);
    other.Exec("BEGIN IMMEDIATE");
    Start();
    EXPECT_EQ(refresh->RefreshThread(), nullptr);
    EXPECT_TRUE(refresh->GaveUp());
    other.Exec("ROLLBACK");
    EXPECT_EQ(Column("SELECT count(*) FROM Song WHERE Exist = 1").at(0), "3") << "marks left as they were";
}

// A folder the walk cannot list is reported and its songs keep their rows; the rest of the
// drive is swept as usual. Permissions do not stop root, so as root the test runs itself
// again as the unprivileged user nobody.
TEST_F(RefreshTest, AFolderThatCannotBeListedKeepsItsSongs) {
    if (geteuid() == 0) {
        if (std::getenv("QUELORA_AS_NOBODY")) GTEST_SKIP() << "setpriv did not drop root";
        if (access("/usr/bin/setpriv", X_OK) != 0) GTEST_SKIP() << "needs setpriv to run as a non-root user";
        char exe[4096];
        ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
        ASSERT_GT(n, 0);
        exe[n] = '\0';
        const std::string cmd =
            std::string("QUELORA_AS_NOBODY=1 /usr/bin/setpriv --reuid=nobody --regid=nogroup "
                        "--clear-groups -- '") +
            exe + "' --gtest_filter=RefreshTest.AFolderThatCannotBeListedKeepsItsSongs";
        const int status = std::system(cmd.c_str());
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0) << "the run as nobody failed (its output is above)";
        return;
    }
    Tmp.write("C/locked/a.mp3", Mp3Bytes(20, "Shut", "Ann", "One"));
    Tmp.write("C/locked/sub/b.mp3", Mp3Bytes(20, "Deeper", "Ann", "One"));
    for (auto f : {"C:\\locked\\a.mp3", R"(C:\locked\sub\b.mp3)"}) {
        TAudio a(f);
        a.SetPlayCount(3);
        a.Commit();
    }
    std::filesystem::remove(Drive() + "/gone.mp3");
    ASSERT_EQ(chmod((Drive() + "/locked").c_str(), 0), 0);

    Start();
    ASSERT_TRUE(WaitEnd());
    chmod((Drive() + "/locked").c_str(), 0755);
    EXPECT_TRUE(refresh->Completed());
    EXPECT_EQ(
        Column("SELECT Title || ',' || PlayCount FROM Song WHERE Path LIKE ':\\locked\\%' ORDER BY Title"),
        (std::vector<std::string>{"Deeper,3", "Shut,3"}));
    EXPECT_EQ(Column("SELECT count(*) FROM Song WHERE Title = 'Gone'").at(0), "0");
    EXPECT_NE(Log().find("locked/ cannot be listed"), std::string::npos) << Log();
}

TEST_F(RefreshTest, ARescanOnDemandRunsAgainOnlyOnceTheLastHasEnded) {
    Start();
    // Asked again while walking: refused, with the running refresh's status text.
    EXPECT_FALSE(refresh->Rescan());
    EXPECT_EQ(status.back(), "Now refreshing information of audios on disk...");
    ASSERT_TRUE(WaitEnd());
    ASSERT_TRUE(refresh->Completed());

    // A file added since is found by the rescan, and a deleted one goes.
    Tmp.write("C/later.mp3", Mp3Bytes(20, "Later", "Ann", "One"));
    std::filesystem::remove(Drive() + "/gone.mp3");
    events.clear();
    ASSERT_TRUE(refresh->Rescan());
    EXPECT_FALSE(refresh->Completed());
    ASSERT_TRUE(WaitEnd());
    EXPECT_TRUE(refresh->Completed());
    int added = 0, removed = 0;
    for (const auto& e : events) {
        added += e.kind == 0;
        removed += e.kind == 1 && e.id == ids["gone.mp3"];
    }
    EXPECT_EQ(added, 1);
    EXPECT_EQ(removed, 1);
    EXPECT_EQ(status.back(), "Refreshing audio is successful finished!");

    // Once the program is closing, nothing starts.
    refresh->Stop();
    EXPECT_FALSE(refresh->Rescan());
}
