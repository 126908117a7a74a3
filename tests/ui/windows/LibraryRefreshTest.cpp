#include "ui/ULibraryRefresh.h"

#include "library/UAudio.h"
#include "library/USearch.h"
#include "tests/ui/windows/LibraryHelpers.h"
#include "tests/ui/windows/ProgramFolder.h"

#include <QTest>
#include <gtest/gtest.h>

#include <map>

namespace {

struct Event {
    int32_t id;
    int kind;
    bool walkEnded; // whether the refresh had completed when the announcement came
};

class LibraryRefreshTest : public ::testing::Test {
  protected:
    void SetUp() override {
        folder = std::make_unique<ProgramFolder>("[CONFIG]\nFirstScaned=1\nSyncExpect=1\nRunCount=4\n");
        folder->dir.write("music/keep.mp3", Mp3Bytes(20, "Keep", "Ann", "One"));
        folder->dir.write("music/gone.mp3", Mp3Bytes(20, "Gone", "Lonely", "Solo"));
        folder->dir.write("music/change.mp3", Mp3Bytes(20, "Before", "Ann", "One"));
        for (auto f : {"keep.mp3", "gone.mp3", "change.mp3"})
            Age(folder->Music(f), 600);
        lib = std::make_unique<OpenLibrary>();
        ASSERT_TRUE(lib->ok);
        DB_RegisterMedia(); // as the first scan did
        for (auto f : {"keep.mp3", "gone.mp3", "change.mp3"}) {
            TAudio a(std::string("C:\\") + f);
            a.Commit();
            ids[f] = a.ID;
        }
        AudioEvents->Add([this](int32_t id, uint8_t kind) {
            events.push_back({id, kind, refresh && refresh->Completed()});
        });
    }
    void TearDown() override {
        refresh.reset();
        lib.reset();
        folder.reset();
    }
    // Finished is set after the termination handler (OnRefreshDone) has run.
    bool WaitEnd() {
        return QTest::qWaitFor([&] { return refresh->RefreshThread() && refresh->RefreshThread()->Finished(); },
                               10000);
    }

    std::unique_ptr<ProgramFolder> folder;
    std::unique_ptr<OpenLibrary> lib;
    std::unique_ptr<TLibraryRefresh> refresh;
    std::map<std::string, int32_t> ids;
    std::vector<Event> events;
    std::vector<std::string> status;
};

} // namespace

TEST_F(LibraryRefreshTest, NewChangedAndDeletedFilesAreAnnouncedAsTheWalkGoes) {
    folder->dir.write("music/new.mp3", Mp3Bytes(20, "Fresh", "Newcomer", "Debut"));
    folder->dir.write("music/change.mp3", Mp3Bytes(20, "After", "Ann", "One")); // written now: newer
    std::filesystem::remove(folder->Music("gone.mp3"));

    refresh = std::make_unique<TLibraryRefresh>();
    refresh->OnStatus = [this](const std::string& s) { status.push_back(s); };
    refresh->StartLibraryRefresh();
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
    EXPECT_EQ(CountRows("Song"), 3);

    ASSERT_EQ(status.size(), 3u);
    // The path as a person sees it: the native folder of drive C:.
    EXPECT_EQ(status[1], "New Audio:" + folder->Music("new.mp3"));
    EXPECT_EQ(status[2], "Refreshing audio is successful finished!");
}

TEST_F(LibraryRefreshTest, ClosingDuringTheWalkRemovesNothing) {
    std::filesystem::remove(folder->Music("gone.mp3"));
    folder->dir.write("music/new.mp3", Mp3Bytes(20, "Fresh"));
    refresh = std::make_unique<TLibraryRefresh>();
    refresh->OnStatus = [this](const std::string& s) { status.push_back(s); };
    refresh->StartLibraryRefresh();
    refresh->Stop(); // the program closes before the first report was served
    EXPECT_TRUE(refresh->RefreshThread()->Finished());
    EXPECT_FALSE(refresh->RefreshThread()->Completed());
    EXPECT_FALSE(refresh->Completed());
    EXPECT_TRUE(events.empty());
    EXPECT_EQ(CountRows("Song"), 3) << "nothing removed, nothing added";
    EXPECT_EQ(status.size(), 1u);

    // The next start's refresh completes and removes the missing song then.
    refresh = std::make_unique<TLibraryRefresh>();
    refresh->StartLibraryRefresh();
    ASSERT_TRUE(WaitEnd());
    EXPECT_TRUE(refresh->Completed());
    EXPECT_EQ(CountRows("Song"), 3); // gone removed, new added
}

TEST_F(LibraryRefreshTest, ARescanOnDemandRunsAgainOnlyOnceTheLastHasEnded) {
    refresh = std::make_unique<TLibraryRefresh>();
    refresh->OnStatus = [this](const std::string& s) { status.push_back(s); };
    refresh->StartLibraryRefresh();
    // Asked again while walking: refused, with the running refresh's status text.
    EXPECT_FALSE(refresh->Rescan());
    EXPECT_EQ(status.back(), "Now refreshing information of audios on disk...");
    ASSERT_TRUE(WaitEnd());
    ASSERT_TRUE(refresh->Completed());

    // A file added since is found by the rescan, and a deleted one goes.
    folder->dir.write("music/later.mp3", Mp3Bytes(20, "Later"));
    std::filesystem::remove(folder->Music("gone.mp3"));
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
    EXPECT_EQ(CountRows("Song"), 3);
    EXPECT_EQ(status.back(), "Refreshing audio is successful finished!");

    // Once the program is closing, nothing starts.
    refresh->Stop();
    EXPECT_FALSE(refresh->Rescan());
}
