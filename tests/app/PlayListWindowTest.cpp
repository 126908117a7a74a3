// The play-list window on a real library: columns, the start row, sorting by
// header clicks, shuffle and its interplay with the sort, library changes.
#include "PlayerFixture.h"

#include "library/UDB.h"
#include "platform/Files.h"
#include "platform/System.h"
#include "toolkit/UListView.h"
#include "ui/UPlayListFilter.h"

#include <QApplication>
#include <QHeaderView>

#include <algorithm>
#include <map>

namespace {

std::vector<std::string> titles(const tk::TListView& v) {
    std::vector<std::string> out;
    out.reserve(static_cast<size_t>(v.Count()));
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

// Texts the test gives some rows' fields, by song ID and field, over what the library holds.
std::map<std::pair<int32_t, int>, std::string> rowTexts;

// The rows' file names made plain, so that a search sees only what the test gave them; the
// view asks the window for every other text.
void PlainFileNames(TfrmPlayList* l) {
    rowTexts.clear();
    for (int i = 0; i < l->PlayList().Count(); ++i)
        rowTexts[{l->PlayList().Entry(i).ID, 4}] = "f" + std::to_string(i) + ".mp3";
    l->lvAllList->SetOwnerData([l] { return l->PlayList().Count(); },
                               [l](int row, int field) {
                                   auto it = rowTexts.find({l->PlayList().Entry(row).ID, field});
                                   return it != rowTexts.end() ? it->second : l->RowText(row, field);
                               });
}

std::vector<std::string> shownTitles(const tk::TListView& v) {
    std::vector<std::string> out;
    out.reserve(static_cast<size_t>(v.VisibleCount()));
    for (int r = 0; r < v.VisibleCount(); ++r)
        out.push_back(v.RowText(v.ItemOfVisibleRow(r), 0));
    std::sort(out.begin(), out.end());
    return out;
}

TEST_F(PlayerTest, TypingInTheListFiltersTheRowsAndEscapeShowsThemAll) {
    StartWindows();
    List->show();
    tk::TListView* v = List->lvAllList;
    PlainFileNames(List.get());
    QTest::keyClicks(v, "ZO"); // typed in the list: goes to the search box
    EXPECT_EQ(List->edSearch->text(), "ZO");
    EXPECT_EQ(shownTitles(*v), (std::vector<std::string>{"alpha"})); // album "Zoo"
    QTest::keyClick(List->edSearch, Qt::Key_Backspace);
    EXPECT_EQ(shownTitles(*v), (std::vector<std::string>{"Charlie", "alpha"})); // "Zed", "Zoo"
    QTest::keyClick(List->edSearch, Qt::Key_Escape);
    EXPECT_TRUE(List->edSearch->text().isEmpty());
    EXPECT_EQ(v->VisibleCount(), v->Count());
    EXPECT_FALSE(v->Filtered());

    // Ctrl+F in the list goes to the box; a file name is searched too.
    QTest::keyClick(v, Qt::Key_F, Qt::ControlModifier);
    QTest::keyClicks(List->edSearch, "f2.");
    ASSERT_EQ(v->VisibleCount(), 1);
    EXPECT_EQ(v->ItemOfVisibleRow(0), 2);
}

TEST_F(PlayerTest, NextAndPreviousStepThroughTheRowsOfTheSearchOnly) {
    StartWindows();
    tk::TListView* v = List->lvAllList;
    PlainFileNames(List.get());
    List->edSearch->setText("z"); // "Zed" and "Zoo"
    ASSERT_EQ(v->VisibleCount(), 2);
    const int first = v->ItemOfVisibleRow(0), second = v->ItemOfVisibleRow(1);
    v->SetSelectedIndex(first);
    List->PlayNext();
    EXPECT_EQ(List->SelectedIndex(), second);
    EXPECT_EQ(Player().FileName(), RowFile(second));
    List->PlayNext(); // wraps within the search
    EXPECT_EQ(List->SelectedIndex(), first);
    List->PlayPrev();
    EXPECT_EQ(List->SelectedIndex(), second);
    // The song ends: the next one is also one of the search.
    ASSERT_TRUE(WaitFor([&] { return List->SelectedIndex() == first; }, 6000));

    // A row the library changes drops out of the search when it no longer matches.
    const int32_t firstID = List->PlayList().Entry(first).ID;
    rowTexts[{firstID, 1}] = "Nobody";
    rowTexts[{firstID, 2}] = "";
    v->RowsChanged(first, first);
    EXPECT_EQ(v->VisibleCount(), 1);
    // Sorting keeps the search.
    List->lvAllListColumnClick(0);
    EXPECT_EQ(shownTitles(*v), (std::vector<std::string>{v->RowText(v->ItemOfVisibleRow(0), 0)}));
    EXPECT_EQ(v->VisibleCount(), 1);
}

TEST_F(PlayerTest, TheSearchFollowsRowsTheLibraryRemovesAndRewrites) {
    StartWindows();
    tk::TListView* v = List->lvAllList;
    PlainFileNames(List.get());
    List->edSearch->setText("z"); // "Zed" and "Zoo"
    ASSERT_EQ(shownTitles(*v), (std::vector<std::string>{"Charlie", "alpha"}));
    std::vector<int32_t> hidden; // the songs the search does not show
    for (int i = 0; i < v->Count(); ++i)
        if (v->VisibleRowOfItem(i) < 0) hidden.push_back(List->PlayList().Entry(i).ID);
    ASSERT_EQ(hidden.size(), 2u);
    const int alpha = v->ItemOfVisibleRow(v->RowText(v->ItemOfVisibleRow(0), 0) == "alpha" ? 0 : 1);
    v->SetSelectedIndex(alpha);

    // A row not shown goes: the rows shown stay, the selection with its song.
    List->OnLibraryChange(hidden[0], 1);
    EXPECT_EQ(v->Count(), 3);
    EXPECT_EQ(shownTitles(*v), (std::vector<std::string>{"Charlie", "alpha"}));
    ASSERT_GE(v->SelectedIndex(), 0);
    EXPECT_EQ(v->RowText(v->SelectedIndex(), 0), "alpha");

    // Rewritten so that it matches, a row joins the search.
    const int row = List->FindRowById(hidden[1]);
    ASSERT_GE(row, 0);
    TPlayListAudio* song = List->PlayList().Audio(row);
    song->SetTitle("Zulu");
    song->Commit();
    List->OnLibraryChange(hidden[1], 2);
    EXPECT_EQ(shownTitles(*v), (std::vector<std::string>{"Charlie", "Zulu", "alpha"}));

    // A row shown goes: the others stay.
    int charlie = -1;
    for (int r = 0; r < v->VisibleCount(); ++r)
        if (v->RowText(v->ItemOfVisibleRow(r), 0) == "Charlie") charlie = v->ItemOfVisibleRow(r);
    ASSERT_GE(charlie, 0);
    AudioEvents->Notify(List->PlayList().Entry(charlie).ID, 1);
    EXPECT_EQ(shownTitles(*v), (std::vector<std::string>{"Zulu", "alpha"}));
    EXPECT_EQ(v->RowText(v->SelectedIndex(), 0), "alpha");

    // Escape shows every row left.
    QTest::keyClick(List->edSearch, Qt::Key_Escape);
    EXPECT_EQ(v->VisibleCount(), 2);
    EXPECT_EQ(titles(*v).size(), 2u);
}

TEST_F(PlayerTest, PlayerKeysWorkInTheMainAndThePlayListWindows) {
    StartWindows();
    Main->show();
    List->show();
    for (QWidget* target : {static_cast<QWidget*>(Main.get()), static_cast<QWidget*>(List->lvAllList)}) {
        SCOPED_TRACE(target == Main.get() ? "main window" : "play list");
        Main->btnStop->Click();
        List->lvAllList->SetSelectedIndex(1);
        QTest::keyClick(target, Qt::Key_Space);
        EXPECT_EQ(Player().State(), psPlaying);
        EXPECT_EQ(Player().FileName(), RowFile(1));
        QTest::keyClick(target, Qt::Key_Space);
        EXPECT_EQ(Player().State(), psPaused);
        QTest::keyClick(target, Qt::Key_Space);
        EXPECT_EQ(Player().State(), psPlaying);

        // The tracks are 1.5 s long: 5 s forward stops short of the end, back goes to the start.
        QTest::keyClick(target, Qt::Key_Right);
        EXPECT_GE(Player().GetPosition(), Player().GetLength() - 100);
        EXPECT_EQ(Player().State(), psPlaying);
        QTest::keyClick(target, Qt::Key_Left);
        EXPECT_LT(Player().GetPosition(), 300u);

        QTest::keyClick(target, Qt::Key_Right, Qt::ControlModifier);
        EXPECT_EQ(List->SelectedIndex(), 2);
        EXPECT_EQ(Player().FileName(), RowFile(2));
        QTest::keyClick(target, Qt::Key_Left, Qt::ControlModifier);
        EXPECT_EQ(List->SelectedIndex(), 1);
    }
    // Volume on the main window (Up and Down move the list's selection there).
    Main->sliderVolume->SetValue(100);
    QTest::keyClick(Main.get(), Qt::Key_Up);
    EXPECT_EQ(Config->Volume, 100 + TPlayerController::VolumeStep);
    QTest::keyClick(Main.get(), Qt::Key_Down);
    QTest::keyClick(Main.get(), Qt::Key_Down);
    EXPECT_EQ(Config->Volume, 100 - TPlayerController::VolumeStep);
    EXPECT_EQ(Player().Volume(), uint32_t(100 - TPlayerController::VolumeStep));
    List->lvAllList->SetSelectedIndex(0);
    QTest::keyClick(List->lvAllList, Qt::Key_Down);
    EXPECT_EQ(List->SelectedIndex(), 1);
}

TEST_F(PlayerTest, DeleteRemovesTheSelectedSongsFromTheLibraryOnlyAfterAYes) {
    StartWindows();
    std::vector<std::string> asked;
    int answer = plat::IDNO;
    plat::SetMessageBoxHandler([&](const std::string& text, const std::string&, int flags) {
        asked.push_back(text);
        EXPECT_EQ(flags & 0x0F, plat::MB_YESNO);
        return answer;
    });
    std::vector<std::pair<int32_t, uint8_t>> heard; // another window listening
    AudioEvents->Add([&](int32_t id, uint8_t kind) { heard.emplace_back(id, kind); });
    tk::TListView* v = List->lvAllList;
    const int before = v->Count();
    v->SetSelectedIndex(1);
    const std::string file = RowFile(1), kept = RowFile(0);
    const int32_t id = List->PlayList().Entry(1).ID;
    QTest::keyClick(v, Qt::Key_Delete);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_NE(asked[0].find(v->RowText(1, 0)), std::string::npos) << asked[0];
    EXPECT_EQ(v->Count(), before) << "No keeps it";
    EXPECT_TRUE(heard.empty());

    answer = plat::IDYES;
    v->selectionModel()->select(v->model()->index(0, 0),
                                QItemSelectionModel::Select | QItemSelectionModel::Rows);
    v->selectionModel()->select(v->model()->index(1, 0),
                                QItemSelectionModel::Select | QItemSelectionModel::Rows);
    QTest::keyClick(v, Qt::Key_Delete);
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_NE(asked[1].find("2 songs"), std::string::npos) << asked[1];
    EXPECT_EQ(v->Count(), before - 2);
    ASSERT_EQ(heard.size(), 2u);
    EXPECT_EQ(heard[1], std::make_pair(id, uint8_t(1)));
    EXPECT_TRUE(plat::FileExists(file)) << "never from the disk";
    EXPECT_TRUE(plat::FileExists(kept));
    TPlayList fresh(-1);
    fresh.Load();
    EXPECT_EQ(fresh.Count(), before - 2) << "gone from the library";
    EXPECT_EQ(fresh.FindIndex(id), -1);
    plat::SetMessageBoxHandler(nullptr);
}

TEST_F(PlayerTest, ThePlayListWindowResizesItsListDownToAMinimum) {
    StartWindows();
    List->show();
    QApplication::processEvents();
    tk::TListView* v = List->lvAllList;
    const QSize list0 = v->size();
    List->resize(List->width() + 300, List->height() + 200);
    QApplication::processEvents();
    EXPECT_EQ(v->width(), list0.width() + 300);
    EXPECT_EQ(v->height(), list0.height() + 200);
    // The last column reaches the list's right edge: the file name is not cut short.
    const int last = v->header()->logicalIndex(v->header()->count() - 1);
    EXPECT_GE(v->header()->sectionViewportPosition(last) + v->header()->sectionSize(last),
              v->viewport()->width() - 1);
    List->resize(50, 40);
    EXPECT_GE(List->width(), List->minimumWidth());
    EXPECT_GT(List->minimumWidth(), 200);
    EXPECT_GT(List->minimumHeight(), 150);
    EXPECT_TRUE(List->Resizable());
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
