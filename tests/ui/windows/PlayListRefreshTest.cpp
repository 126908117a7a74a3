// The start-up refresh seen from the open play-list window: new songs appear while
// the walk goes on, rows of deleted files go when it completes, changed rows are re-read.
#include "library/ULibraryRefresh.h"
#include "ui/UConfigControls.h"
#include "ui/UFrmConfig.h"
#include "ui/UFrmPlayList.h"

#include "library/UAudio.h"
#include "library/USearch.h"
#include "playback/UPlayList.h"
#include "playback/UPlayer.h"
#include "tests/ui/windows/LibraryHelpers.h"
#include "tests/ui/windows/ProgramFolder.h"

#include <QCheckBox>
#include <QPushButton>
#include <QSlider>
#include <QTest>
#include <algorithm>
#include <gtest/gtest.h>
#include <map>

TEST(PlayListFollowsRefresh, RowsAppearDuringTheWalkAndGoWhenItCompletes) {
    ProgramFolder folder("[CONFIG]\nFirstScaned=1\nSyncExpect=1\n[FILTER]\nAudioLen=0\nExt=MP3,WAV,WMA\n");
    folder.dir.write("music/keep.mp3", Mp3Bytes(20, "Keep", "Ann", "One"));
    folder.dir.write("music/gone.mp3", Mp3Bytes(20, "Gone", "Ann", "One"));
    folder.dir.write("music/change.mp3", Mp3Bytes(20, "Before", "Ann", "One"));
    for (auto f : {"keep.mp3", "gone.mp3", "change.mp3"})
        Age(folder.Music(f), 600);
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
    ASSERT_TRUE(QTest::qWaitFor([&] { return !frm.Loading(); }, 10000));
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

    refresh.StartLibraryRefresh();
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

// What the settings window stores at shutdown acts at the next start: the play list
// loads without the unchecked extension and the excluded folder, and the player gets
// the saved equaliser gains when the settings window is created.
TEST(SettingsTakeEffectAtNextStart, FiltersReachThePlayListAndGainsThePlayer) {
    ProgramFolder folder("[FILTER]\nAudioLen=0\nExt=WAV,WMA,MP3\n");
    folder.dir.write("music/Pop/a.mp3", Mp3Bytes(20, "PopSong"));
    folder.dir.write("music/Rock/b.mp3", Mp3Bytes(20, "RockSong"));
    folder.dir.write("music/Rock/c.wav", WavBytes(300));
    auto loadTitles = [] {
        TPlayList list(-1);
        list.Load();
        std::vector<std::string> titles;
        titles.reserve(static_cast<size_t>(list.Count()));
        for (int i = 0; i < list.Count(); ++i)
            titles.emplace_back(list.Entry(i).FileName());
        std::sort(titles.begin(), titles.end());
        return titles;
    };
    {
        OpenLibrary lib;
        ASSERT_TRUE(lib.ok);
        DB_RegisterMedia();
        for (auto f : {"C:\\Pop\\a.mp3", "C:\\Rock\\b.mp3", "C:\\Rock\\c.wav"})
            TAudio(f).Commit();
        ASSERT_EQ(loadTitles().size(), 3u);
    }

    TPlayer player(nullptr);
    ASSERT_TRUE(player.BASSPlayer().FXAvailable());
    TConfigHost host;
    host.SetEqualizer = [&player](const float* g) {
        TEQGains gains{};
        std::copy(g, g + gains.size(), gains.begin());
        player.SetEQGains(gains);
    };
    {
        TfrmConfig frm(host);
        frm.show();
        frm.ExtItems[0]->click(); // WAV off
        ASSERT_TRUE(frm.dtvDir->SelectPath("C:\\Pop"));
        frm.btnAddPath->click();
        frm.EqSliders[4]->setValue(9);
        TEQGains now{};
        player.GetEQGains(now);
        EXPECT_FLOAT_EQ(now[4], 9.f) << "the slider acts on the player at once";
        frm.close();
    } // FormDestroy stores the extensions and gains

    folder.Restart(); // Quelora.ini written and read again
    OpenLibrary lib;
    ASSERT_TRUE(lib.ok);
    EXPECT_EQ(loadTitles(), std::vector<std::string>{"C:\\Rock\\b.mp3"});

    TPlayer next(nullptr);
    host.SetEqualizer = [&next](const float* g) {
        TEQGains gains{};
        std::copy(g, g + gains.size(), gains.begin());
        next.SetEQGains(gains);
    };
    TfrmConfig frm(host);
    TEQGains gains{};
    next.GetEQGains(gains);
    EXPECT_FLOAT_EQ(gains[4], 9.f);
    EXPECT_FLOAT_EQ(Config->EQ[4], 9.f);
}
