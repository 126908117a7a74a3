// The start-up refresh seen from the open play-list window: new songs appear while
// the walk goes on, rows of deleted files go when it completes, changed rows are re-read.
#include "ui/UFrmPlayList.h"
#include "ui/ULibraryRefresh.h"

#include "library/UAudio.h"
#include "library/USearch.h"
#include "tests/ui/windows/LibraryHelpers.h"
#include "tests/ui/windows/ProgramFolder.h"

#include <QTest>
#include <map>
#include <gtest/gtest.h>

TEST(PlayListFollowsRefresh, RowsAppearDuringTheWalkAndGoWhenItCompletes) {
    ProgramFolder folder("[CONFIG]\nFirstScaned=1\nSyncExpect=1\n[FILTER]\nAudioLen=0\nExt=MP3,WAV,WMA\n");
    folder.dir.write("music/keep.mp3", Mp3Bytes(20, "Keep", "Ann", "One"));
    folder.dir.write("music/gone.mp3", Mp3Bytes(20, "Gone", "Ann", "One"));
    folder.dir.write("music/change.mp3", Mp3Bytes(20, "Before", "Ann", "One"));
    for (auto f : {"keep.mp3", "gone.mp3", "change.mp3"}) Age(folder.Music(f), 600);
    OpenLibrary lib;
    ASSERT_TRUE(lib.ok);
    DB_RegisterMedia();
    std::map<std::string, int32_t> ids;
    for (auto f : {"keep.mp3", "gone.mp3", "change.mp3"}) {
        TAudio a(std::string("C:\\") + f);
        a.Commit();
        ids[f] = a.ID;
    }

    TPlayListHost host;
    host.ShowCurrentSong = [](const TAudio&) {};
    host.PlaySelected = [] {};
    TfrmPlayList frm(host);
    frm.show();
    ASSERT_EQ(frm.LastIndex(), 2);

    TLibraryRefresh refresh;
    int32_t newId = -1;
    bool rowDuringWalk = false;
    AudioEvents->Add([&](int32_t id, uint8_t kind) {
        // The play list registered first, so it has handled the announcement already.
        if (kind == 0) {
            newId = id;
            rowDuringWalk = frm.FindRowById(id) >= 0 && !refresh.Completed();
        }
    });
    folder.dir.write("music/new.mp3", Mp3Bytes(20, "Fresh", "Newcomer", "Debut"));
    folder.dir.write("music/change.mp3", Mp3Bytes(20, "After", "Ann", "One"));
    std::filesystem::remove(folder.Music("gone.mp3"));

    ASSERT_TRUE(StartupLibrary(nullptr, refresh));
    EXPECT_GE(frm.FindRowById(ids["gone.mp3"]), 0) << "nothing changes before the walk reports";
    ASSERT_TRUE(QTest::qWaitFor([&] { return refresh.Completed(); }, 10000));
    EXPECT_TRUE(rowDuringWalk);
    EXPECT_GE(frm.FindRowById(newId), 0);
    EXPECT_LT(frm.FindRowById(ids["gone.mp3"]), 0);
    EXPECT_EQ(frm.LastIndex(), 2);
    int changed = frm.FindRowById(ids["change.mp3"]);
    ASSERT_GE(changed, 0);
    GrabWindow(&frm, "playlist-after-refresh");
}
