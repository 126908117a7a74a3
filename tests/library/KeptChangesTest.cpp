// Song changes made while another program holds the library's write lock: the call returns
// after a short wait, the change is kept (in memory and beside the library) and said once, and
// it reaches the library when the lock is gone, in this run or the next.
#include "AudioFiles.h"
#include "LibraryFixture.h"
#include "library/UAudio.h"
#include "library/UDBPending.h"
#include "metadata/UFactory.h"

#include <QCoreApplication>

#include <chrono>
#include <filesystem>
#include <functional>
#include <thread>

namespace {
using Clock = std::chrono::steady_clock;

class KeptChangesTest : public LibraryTest {
  protected:
    void SetUp() override {
        LibraryTest::SetUp();
        Other.Open(Tmp / "app/Quelora.mdb", TSQLiteDatabase::omOpenExisting);
        DB_SetPendingNotice([this](const std::string& text) { Notices.push_back(text); });
    }
    void TearDown() override {
        Unlock();
        DB_SetPendingNotice(nullptr);
        LibraryTest::TearDown();
    }
    void Lock() {
        Other.Exec("BEGIN IMMEDIATE");
        Locked = true;
    }
    void Unlock() {
        if (Locked) Other.Exec("ROLLBACK");
        Locked = false;
    }
    // Milliseconds `fn` took.
    static double Timed(const std::function<void()>& fn) {
        const auto start = Clock::now();
        fn();
        return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    }
    // Runs the event loop until the kept changes are written by their retry.
    static bool WaitWritten() {
        const auto end = Clock::now() + std::chrono::milliseconds(PendingRetryMs * 5);
        while (DB_PendingChanges() > 0 && Clock::now() < end) {
            QCoreApplication::processEvents();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return DB_PendingChanges() == 0;
    }
    std::string Title(int32_t id) {
        return Column("SELECT Title FROM Song WHERE ID = " + std::to_string(id)).at(0);
    }

    TSQLiteDatabase Other;
    bool Locked = false;
    std::vector<std::string> Notices;
};

// Without the lock the wait would be the connection's own (seconds), freezing the window.
constexpr double QuickMs = LibraryLockWaitMs + 250;
} // namespace

TEST_F(KeptChangesTest, AChangeMadeUnderAnotherProgramsLockIsKeptAndWrittenLater) {
    struct Case {
        const char* name;
        std::function<void(TAudio&)> change;
        std::function<void(int32_t id)> check; // once written
    };
    const std::vector<Case> cases = {
        {"play count",
         [](TAudio& a) {
             a.SetPlayCount(7);
             a.Commit();
         },
         [](int32_t id) {
             EXPECT_EQ(Column("SELECT PlayCount FROM Song WHERE ID = " + std::to_string(id)).at(0), "7");
         }},
        {"tag edit: the file's tag at once, the row later",
         [](TAudio& a) {
             a.SetTitle("Edited");
             a.Commit();
             TTagItem file;
             TFactory::CreatTag(a.FileName)->Read(file);
             EXPECT_EQ(file.Title, "Edited") << "the file holds the edit";
         },
         [this](int32_t id) { EXPECT_EQ(Title(id), "Edited"); }},
        {"album moved: the old album's row goes with the write",
         [](TAudio& a) {
             a.SetAlbum("Other record");
             a.Commit();
         },
         [](int32_t) {
             EXPECT_EQ(DB_FindAlbumID("Record"), -1);
             EXPECT_NE(DB_FindAlbumID("Other record"), -1);
         }},
        {"removed from the library",
         [](TAudio& a) {
             a.Delete();
             EXPECT_EQ(a.DBState, asDeleted);
         },
         [](int32_t id) {
             EXPECT_TRUE(Column("SELECT ID FROM Song WHERE ID = " + std::to_string(id)).empty());
             EXPECT_EQ(Count("Artist"), 0);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FDB_ExcSQL("DELETE FROM Song", LibraryDB().QueryModify);
        Tmp.write("C/s.mp3", Mp3Bytes(40, "Song", "Band", "Record", "1999", 17, 5));
        Notices.clear();
        TAudio a("C:\\s.mp3");
        ASSERT_GT(a.ID, 0);

        Lock();
        const double ms = Timed([&] { c.change(a); });
        EXPECT_LT(ms, QuickMs);
        EXPECT_EQ(DB_PendingChanges(), 1u);
        EXPECT_EQ(Title(a.ID), "Song");
        EXPECT_EQ(Notices, std::vector<std::string>{LibraryChangesKeptMessage});

        Unlock();
        ASSERT_TRUE(WaitWritten()) << "the kept change was never written";
        c.check(a.ID);
        EXPECT_EQ(Notices,
                  (std::vector<std::string>{LibraryChangesKeptMessage, LibraryChangesWrittenMessage}));
    }
}

TEST_F(KeptChangesTest, FurtherChangesJoinTheKeptOnesWithoutWaitingAndNoneIsOverwrittenByAnOlderOne) {
    Tmp.write("C/a.mp3", Mp3Bytes(40, "A", "Band", "First", "1999", 17, 1));
    Tmp.write("C/b.mp3", Mp3Bytes(40, "B", "Band", "Single", "1999", 17, 1));
    TAudio a("C:\\a.mp3"), b("C:\\b.mp3");

    Lock();
    EXPECT_LT(Timed([&] {
                  a.SetAlbum("Second");
                  a.SetPlayCount(1);
                  a.Commit();
              }),
              QuickMs);
    // The lock is known to be held: no second wait, for the same song or another.
    EXPECT_LT(Timed([&] {
                  a.SetAlbum("Third");
                  a.Commit();
                  b.SetPlayCount(5);
                  b.Commit();
              }),
              100.0);
    EXPECT_EQ(DB_PendingChanges(), 2u) << "the same song's changes are one";
    EXPECT_LT(Timed([] { EXPECT_FALSE(DB_WritePendingChanges()); }), 100.0) << "a retry never waits";
    EXPECT_EQ(Notices.size(), 1u) << "said once";
    Unlock();

    // A pass that gets the lock writes the kept changes before its own, newer one.
    b.SetPlayCount(6);
    {
        TDBBatch batch;
        ASSERT_TRUE(batch.Began());
        DB_UpdateAudio(b);
    }
    EXPECT_EQ(DB_PendingChanges(), 0u);
    EXPECT_EQ(Column("SELECT PlayCount FROM Song WHERE ID = " + std::to_string(b.ID)).at(0), "6");
    TAudio row(a.ID);
    EXPECT_EQ(row.Album, "Third");
    EXPECT_EQ(row.PlayCount, 1);
    // Neither the album the song left nor the one it passed through is left without songs.
    EXPECT_EQ(Column("SELECT Album FROM Album ORDER BY Album"),
              (std::vector<std::string>{"Single", "Third"}));
    EXPECT_EQ(Notices.back(), LibraryChangesWrittenMessage);
}

TEST_F(KeptChangesTest, ChangesStillKeptWhenTheLibraryClosesAreWrittenAtItsNextOpening) {
    Tmp.write("C/s.mp3", Mp3Bytes(40, "Song", "Band", "Record", "1999", 17, 5));
    TAudio a("C:\\s.mp3");
    Lock();
    a.SetPlayCount(3);
    a.Commit();
    ASSERT_EQ(DB_PendingChanges(), 1u);
    // Saved at once, so a player killed now loses nothing either.
    EXPECT_TRUE(std::filesystem::exists(Tmp / "app/Quelora.mdb-kept"));
    EXPECT_LT(Timed([] { DB_CloseLibrary(); }), QuickMs);
    EXPECT_EQ(DB_PendingChanges(), 0u);
    EXPECT_NE(Log().find("The library stayed locked: the change of song " + std::to_string(a.ID) +
                         " (C:\\s.mp3) was not written; it is kept in "),
              std::string::npos)
        << Log();
    Unlock();

    ASSERT_TRUE(DB_OpenLibrary());
    EXPECT_EQ(TAudio(a.ID).PlayCount, 3);
    EXPECT_FALSE(std::filesystem::exists(Tmp / "app/Quelora.mdb-kept"));

    // With the lock gone by the close, the close writes them.
    Lock();
    a.SetPlayCount(4);
    a.Commit();
    Unlock();
    DB_CloseLibrary();
    ASSERT_TRUE(DB_OpenLibrary());
    EXPECT_EQ(TAudio(a.ID).PlayCount, 4);
}

TEST_F(KeptChangesTest, ChangesFromAnEarlierRunReachOnlyTheSameSongsWithEveryCharacter) {
    Tmp.write("C/s.mp3", Mp3Bytes(40, "Song", "Band", "Record", "1999", 17, 5));
    Tmp.write("C/t.mp3", Mp3Bytes(40, "Other", "Band", "Record", "1999", 18, 5));
    Tmp.write("C/u.mp3", Mp3Bytes(40, "Third", "Band", "Record", "1999", 19, 5));
    TAudio a("C:\\s.mp3"), b("C:\\t.mp3");
    const int32_t gone = TAudio("C:\\u.mp3").ID;
    const std::string odd = "Tab\there, a line\nend, back\\slash \\t";
    Lock();
    a.SetTitle(odd);
    a.Commit();
    b.SetPlayCount(9);
    b.Commit();
    // A removal as the play list makes it: the ID and the names, nothing that tells the song.
    TAudio removal;
    removal.ID = gone;
    removal.Artist = "Band";
    removal.Album = "Record";
    removal.Delete();
    ASSERT_EQ(DB_PendingChanges(), 3u);
    DB_CloseLibrary(); // still locked: both stay in the file, as a killed player leaves them
    Unlock();
    // Song t's row now stands for another song (as after a backup was put back).
    Other.Exec("UPDATE Song SET AddTime = AddTime + 1 WHERE ID = " + std::to_string(b.ID));

    ASSERT_TRUE(DB_OpenLibrary());
    EXPECT_EQ(Title(a.ID), odd);
    EXPECT_TRUE(Column("SELECT ID FROM Song WHERE ID = " + std::to_string(gone)).empty());
    EXPECT_EQ(Column("SELECT PlayCount FROM Song WHERE ID = " + std::to_string(b.ID)).at(0), "0");
    EXPECT_NE(Log().find("A kept change of song " + std::to_string(b.ID) +
                         " (C:\\t.mp3) was not written: that song is not in the library as it was."),
              std::string::npos)
        << Log();
    EXPECT_FALSE(std::filesystem::exists(Tmp / "app/Quelora.mdb-kept"));

    // A file this player cannot read is left as it is.
    DB_CloseLibrary();
    Tmp.write("app/Quelora.mdb-kept", "something else\nrow\t1\n");
    ASSERT_TRUE(DB_OpenLibrary());
    EXPECT_EQ(Tmp.read("app/Quelora.mdb-kept"), "something else\nrow\t1\n");
    EXPECT_NE(Log().find("are not in a form this player reads"), std::string::npos);
}
