// The play-list window on a real library: columns, the start row, sorting by
// header clicks, shuffle and its interplay with the sort, library changes.
#include "PlayerFixture.h"

#include "library/UDB.h"
#include "toolkit/UListView.h"

#include <algorithm>

namespace {

std::vector<std::string> titles(const tk::TListView& v) {
    std::vector<std::string> out;
    for (int i = 0; i < v.Count(); ++i)
        out.push_back(v.RowText(i, 0));
    return out;
}

// What the view shows in a cell.
std::string cell(const tk::TListView& v, int row, int column) {
    return v.model()->data(v.model()->index(row, column)).toString().toStdString();
}

TEST_F(PlayerTest, RowsShowTitleArtistAlbumLengthAndTheNativePath) {
    Config->ColumnVisible[1] = false; // Artist hidden: Album keeps its own texts
    StartWindows();
    tk::TListView& v = *List->lvAllList;
    ASSERT_EQ(v.Count(), 4);
    ASSERT_EQ(v.ColumnCount(), 4);
    EXPECT_EQ(v.Column(1).Caption, "Album");
    EXPECT_EQ(v.Column(2).Caption, "Length");
    EXPECT_EQ(v.Column(1).Width, 90);
    for (int i = 0; i < v.Count(); ++i) {
        TPlayListAudio* song = List->PlayList().Audio(i);
        SCOPED_TRACE(song->FileName);
        EXPECT_EQ(cell(v, i, 0), song->DisplayTitle());
        EXPECT_EQ(cell(v, i, 1), song->Album);
        EXPECT_EQ(cell(v, i, 2), "00:01"); // 1.5 s
        EXPECT_EQ(cell(v, i, 3), Native(song->FileName.substr(song->FileName.find_last_of('\\') + 1)));
        EXPECT_EQ(v.RowText(i, 1), song->Artist); // hidden, yet there for sorting and filtering
    }
}

TEST_F(PlayerTest, StartSelectsLastAudioOrTheFirstRowWhenItIsOutOfRange) {
    struct Case {
        int lastAudio, selected;
    } cases[] = {{2, 2}, {5, 0}, {-1, 0}, {3, 3}, {4, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lastAudio);
        Config->LastAudio = c.lastAudio;
        StartWindows();
        EXPECT_EQ(List->SelectedIndex(), c.selected);
        // The main window shows the selected song at once.
        TPlayListAudio* song = List->PlayList().Audio(c.selected);
        EXPECT_EQ(Main->slTitle->Caption(), song->DisplayTitle());
        EXPECT_EQ(Player().State(), psNone); // no AutoPlay
        StopWindows();
    }
}

TEST_F(PlayerTest, AutoPlayStartsTheRememberedRow) {
    Config->AutoPlay = true;
    Config->LastAudio = 1;
    StartWindows();
    EXPECT_EQ(Player().State(), psPlaying);
    EXPECT_EQ(Player().FileName(), RowFile(1));
}

TEST_F(PlayerTest, HeaderClicksSortAscendingThenDescendingAndShuffleOffSortsAgain) {
    StartWindows();
    tk::TListView& v = *List->lvAllList;
    std::vector<std::string> asc = titles(v); // byte order: upper case before lower case
    std::sort(asc.begin(), asc.end());
    ASSERT_EQ(asc[0], "Bravo");
    ASSERT_EQ(asc[2], "alpha");
    const std::vector<std::string> desc(asc.rbegin(), asc.rend());
    List->lvAllListColumnClick(0);
    EXPECT_EQ(titles(v), asc);
    List->lvAllListColumnClick(0);
    EXPECT_EQ(titles(v), desc);
    EXPECT_TRUE(List->SortAscending()); // flipped after the second click
    // Shuffle on with a fixed draw: the single swap of a 4-row list (rows 0 and 3).
    List->Navigator().SetRandom([](int n) { return n; });
    List->SetShuffle(true);
    EXPECT_EQ(titles(v), (std::vector<std::string>{desc[3], desc[1], desc[2], desc[0]}));
    List->SetShuffle(false); // sorts by the last column in the current (ascending) direction
    EXPECT_EQ(titles(v), asc);
    // Another column: the direction flag is shared by all columns (it is ascending again now).
    List->lvAllListColumnClick(1);
    EXPECT_EQ(v.RowText(3, 1), "Zed");
}

TEST_F(PlayerTest, ShuffleKeepsTheSelectedIndexAndListsUnderFourRowsAreLeftAlone) {
    StartWindows();
    tk::TListView& v = *List->lvAllList;
    v.SetSelectedIndex(3);
    List->Navigator().SetRandom([](int) { return 1; });
    const auto before = titles(v);
    List->SetShuffle(true);
    EXPECT_EQ(List->SelectedIndex(), 3);
    EXPECT_EQ(titles(v)[0], before[1]);
    EXPECT_EQ(titles(v)[1], before[0]);
    // Three rows: nothing moves.
    List->OnLibraryChange(List->PlayList().Entry(3).ID, 1);
    ASSERT_EQ(v.Count(), 3);
    const auto three = titles(v);
    List->SetShuffle(false);
    List->SetShuffle(true);
    EXPECT_EQ(titles(v), three);
}

TEST_F(PlayerTest, LibraryChangesAddRemoveAndRewriteRows) {
    StartWindows();
    tk::TListView& v = *List->lvAllList;
    const int32_t id = List->PlayList().Entry(0).ID;
    const std::string file(List->PlayList().Entry(0).FileName());
    List->OnLibraryChange(id, 1);
    EXPECT_EQ(v.Count(), 3);
    EXPECT_EQ(List->FindRowById(id), -1);
    EXPECT_EQ(List->PlayList().FindIndex(id), -1);
    // The file comes back as a new song.
    TAudio again(file);
    again.Commit();
    List->OnLibraryChange(again.ID, 0);
    EXPECT_EQ(v.Count(), 4);
    EXPECT_EQ(List->FindRowById(again.ID), 3);
    List->OnLibraryChange(again.ID, 0); // announced twice: still one row
    EXPECT_EQ(v.Count(), 4);
    // A change rewrites the row's texts.
    again.SetTitle("Renamed");
    again.Commit();
    List->OnLibraryChange(again.ID, 2);
    EXPECT_EQ(v.RowText(3, 0), "Renamed");
    // Through AudioEvents, as the refresh announces them.
    AudioEvents->Notify(again.ID, 1);
    EXPECT_EQ(v.Count(), 3);
}

TEST_F(PlayerTest, EnterAndDoubleClickPlayTheSelectedRow) {
    StartWindows();
    List->lvAllList->SetSelectedIndex(3);
    QTest::keyClick(List->lvAllList, Qt::Key_Return);
    EXPECT_EQ(Player().FileName(), RowFile(3));
    List->lvAllList->SetSelectedIndex(1);
    List->lvAllListDblClick();
    EXPECT_EQ(Player().FileName(), RowFile(1));
    List->lvAllList->SetSelectedIndex(-1);
    Main->btnStop->Click();
    List->lvAllListDblClick();
    EXPECT_EQ(Player().State(), psNone);
}

} // namespace

namespace {

// A song the library refresh removes while it plays goes on playing; at its end the row that
// took its place plays, and when no row is left its texts leave the main window.
TEST_F(PlayerTest, ARemovedSongPlaysToItsEndAndLeavesNoStaleTitle) {
    StartWindows();
    TPlayList& list = List->PlayList();
    ASSERT_EQ(list.Count(), 4);
    List->lvAllList->SetSelectedIndex(1);
    Main->Controller().PlaySelected();
    const std::string playing = RowFile(1), following = RowFile(2);
    const std::string followingTitle(list.DisplayTitle(2));
    List->OnLibraryChange(list.Entry(1).ID, 1);
    EXPECT_EQ(list.Count(), 3);
    EXPECT_EQ(Player().State(), psPlaying);
    EXPECT_EQ(Player().FileName(), playing);
    ASSERT_TRUE(WaitFor([&] { return Player().FileName() == following; }, 6000));
    EXPECT_EQ(Main->slTitle->Caption(), followingTitle);
    EXPECT_EQ(List->SelectedIndex(), 1) << "the row that took the removed row's place";

    // The last song of the list removed while it plays: at its end nothing is shown.
    for (int32_t id : {list.Entry(0).ID, list.Entry(2).ID})
        List->OnLibraryChange(id, 1);
    ASSERT_EQ(list.Count(), 1);
    List->OnLibraryChange(list.Entry(0).ID, 1);
    EXPECT_EQ(Player().FileName(), following);
    EXPECT_FALSE(Main->slTitle->Caption().empty());
    ASSERT_TRUE(WaitFor([&] { return Main->slTitle->Caption().empty(); }, 6000));
    EXPECT_EQ(Main->ApplicationTitle(), TfrmMain::ProductTitle);
    EXPECT_TRUE(Main->slArtist->Caption().empty());
}

} // namespace
