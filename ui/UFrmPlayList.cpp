#include "ui/UFrmPlayList.h"

#include "core/UCommon.h"
#include "core/UConfig.h"
#include "platform/CodePage.h"
#include "platform/Files.h"
#include "platform/System.h"
#include "playback/UPlayList.h"
#include "toolkit/UPageControl.h"
#include "toolkit/USkinData.h"
#include "toolkit/UWindowPlace.h"
#include "ui/UPlayListFilter.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QVBoxLayout>

#include <algorithm>

#include <cstdio>

TfrmPlayList* frmPlayList = nullptr;

namespace {
// Milliseconds as "nn:ss" (minutes of the hour, whole seconds).
std::string LengthText(int32_t ms) {
    const uint32_t s = ms > 0 ? uint32_t(ms) / 1000 : 0;
    char buf[8];
    std::snprintf(buf, sizeof buf, "%02u:%02u", (s / 60) % 60, s % 60);
    return buf;
}
} // namespace

TfrmPlayList::TfrmPlayList(TPlayListHost host, QWidget* mainWindow)
    : FHost(std::move(host)), FMainWindow(mainWindow), FSelfRef(std::make_shared<TfrmPlayList*>(this)) {
    frmPlayList = this; // the main window reaches the list while it is still being filled (AutoPlay)
    SetCaption(Caption);
    SetShowMinimize(false);
    OnCloseClick = [this] { hide(); };
    SetClientSize(560, 320);
    SetResizable(true, QSize(320, 200));
    if (const QRect r = tk::StoredPlace(1); !r.isNull()) resize(r.size().expandedTo(minimumSize()));

    edSearch = new TPlayListSearch(Client());
    pcList = new tk::TPageControl(Client());
    QWidget* page = pcList->AddPage("All");
    lvAllList = new tk::TListView(page);
    page->layout()->addWidget(lvAllList);
    auto* lay = new QVBoxLayout(Client());
    lay->setContentsMargins(4, 4, 4, 4);
    lay->addWidget(edSearch);
    lay->addWidget(pcList);
    edSearch->Attach(lvAllList);
    lvAllList->installEventFilter(this);
    lvAllList->OnColumnClick = [this](int c) { lvAllListColumnClick(c); };
    lvAllList->OnCompare = [this](const tk::TListItem& a, const tk::TListItem& b) {
        return lvAllListCompare(a, b);
    };
    lvAllList->OnDblClick = [this] { lvAllListDblClick(); };
    OnMoved = [this] {
        if (FSnapping || !FMainWindow || !FMainWindow->isVisible()) return;
        QRect m = FMainWindow->frameGeometry(), s = frameGeometry();
        TBounds w{s.left(), s.top(), s.width(), s.height()};
        if (!SnapToMainWindow(w, TBounds{m.left(), m.top(), m.width(), m.height()}, 20)) return;
        FSnapping = true;
        move(w.Left, w.Top);
        FSnapping = false;
    };

    // 1. Library changes; the handler outlives nothing: it checks the window still exists.
    std::weak_ptr<TfrmPlayList*> self = FSelfRef;
    AudioEvents->Add([self](int32_t id, uint8_t kind) {
        if (auto p = self.lock()) (*p)->OnLibraryChange(id, kind);
    });
    FSortAscending = true;
    BuildColumns();
    FNav.RepeatOne = Config->RepeatOne;
    FNav.SetShuffle(Config->Shuffle, 0, {}); // the flag only: the rows are not shuffled at start
    FPlayList = std::make_unique<TPlayList>(-1);
    FPlayList->Load();
    std::vector<tk::TListItem> rows;
    rows.reserve(FPlayList->Items.size());
    for (TPlayListItem& item : FPlayList->Items)
        rows.push_back(MakeRow(item.Audio.get()));
    lvAllList->AddItems(std::move(rows));
    FListView = lvAllList;
    if (FListView->Count() > 0) {
        // The song playing last time, wherever sorting or shuffling put it; else the row index.
        int row = Config->LastSongID > 0 ? FindRowById(Config->LastSongID) : -1;
        if (row < 0) row = TPlayNavigator::StartIndex(FListView->Count(), Config->LastAudio);
        FListView->SetSelectedIndex(row);
        FListView->FocusRow(row);
    }
    if (FListView->SelectedIndex() >= 0 && FHost.ShowCurrentSong) {
        if (TPlayListAudio* song = SelectedAudio()) FHost.ShowCurrentSong(*song);
    }
    if (Config->AutoPlay && FHost.PlaySelected) FHost.PlaySelected();
}

TfrmPlayList::~TfrmPlayList() {
    if (frmPlayList == this) frmPlayList = nullptr;
    tk::StorePlace(this, 1);
    SaveColumns();
    FSelfRef.reset(); // later library announcements find no window
    lvAllList->Clear();
}

void TfrmPlayList::BuildColumns() {
    lvAllList->ClearColumns();
    for (int i = 0; i < 5; ++i)
        if (Config->ColumnVisible[i]) lvAllList->AddColumn(ColumnNames[i], Config->ColumnWidth[i], i);
    // The order the user dragged the columns into last time (fields left to right).
    QHeaderView* h = lvAllList->header();
    int to = 0;
    for (int field : Config->ColumnOrder)
        for (int c = 0; c < lvAllList->ColumnCount(); ++c)
            if (lvAllList->Column(c).Field == field) h->moveSection(h->visualIndex(c), to++);
}

void TfrmPlayList::SaveColumns() const {
    const QHeaderView* h = lvAllList->header();
    std::vector<int> order;
    for (int v = 0; v < h->count(); ++v) {
        const int c = h->logicalIndex(v);
        const int field = lvAllList->Column(c).Field;
        order.push_back(field);
        if (h->sectionSize(c) > 0) Config->ColumnWidth[field] = h->sectionSize(c);
    }
    Config->ColumnOrder = order;
}

tk::TListItem TfrmPlayList::MakeRow(TPlayListAudio* song) {
    tk::TListItem item;
    item.Data = song;
    item.Caption = song->DisplayTitle();
    item.SubItems = {song->Artist, song->Album, LengthText(song->SongLen),
                     plat::Utf8ToAnsi(plat::DisplayPath(song->FileName))};
    return item;
}

void TfrmPlayList::FillRow(int row, TPlayListAudio* song) {
    lvAllList->SetItem(row, MakeRow(song));
}

int TfrmPlayList::FindRowById(int32_t ID) const {
    for (int i = 0; i < lvAllList->Count(); ++i) {
        auto* song = static_cast<TPlayListAudio*>(lvAllList->Item(i).Data);
        if (song && song->ID == ID) return i;
    }
    return -1;
}

TPlayListAudio* TfrmPlayList::SelectedAudio() {
    const int i = FListView ? FListView->SelectedIndex() : -1;
    if (i < 0) return nullptr;
    Config->LastAudio = i;
    return static_cast<TPlayListAudio*>(FListView->Item(i).Data);
}

int TfrmPlayList::SelectedIndex() const {
    return FListView ? FListView->SelectedIndex() : -1;
}

int TfrmPlayList::LastIndex() const {
    return (FListView ? FListView->Count() : 0) - 1;
}

void TfrmPlayList::SelectAndPlay(int row) {
    if (row >= 0) {
        FListView->SetSelectedIndex(row);
        FListView->FocusRow(row);
    }
    lvAllListDblClick();
}

// Next and previous step through the rows shown: all of them, or those of the search.
void TfrmPlayList::PlayNext() {
    const int n = FListView ? FListView->VisibleCount() : 0;
    if (n == 0) return;
    const int at = FListView->VisibleRowOfItem(FListView->SelectedIndex());
    SelectAndPlay(FListView->ItemOfVisibleRow(FNav.NextIndex(at, n)));
}

void TfrmPlayList::PlayPrev() {
    const int n = FListView ? FListView->VisibleCount() : 0;
    if (n == 0) return;
    const int at = FListView->VisibleRowOfItem(FListView->SelectedIndex());
    SelectAndPlay(FListView->ItemOfVisibleRow(FNav.PrevIndex(at, n)));
}

void TfrmPlayList::SetShuffle(bool on) {
    if (!on) {
        FNav.SetShuffle(false, lvAllList->Count(), {});
        // Back to the order of the last clicked column (none clicked: the order stays).
        lvAllList->SetSortType(tk::TListView::stText);
        return;
    }
    lvAllList->SetSortType(tk::TListView::stNone);
    lvAllList->BeginUpdate();
    // While searching, the rows shown trade places among themselves.
    FNav.SetShuffle(true, lvAllList->VisibleCount(), [this](int k, int j) {
        lvAllList->SwapItems(lvAllList->ItemOfVisibleRow(k), lvAllList->ItemOfVisibleRow(j));
    });
    lvAllList->EndUpdate();
}

void TfrmPlayList::lvAllListColumnClick(int column) {
    FSortColumn = column;
    lvAllList->AlphaSort();
    FSortAscending = !FSortAscending;
}

int TfrmPlayList::lvAllListCompare(const tk::TListItem& a, const tk::TListItem& b) const {
    if (FSortColumn < 0 || FSortColumn >= lvAllList->ColumnCount()) return 0;
    const int field = lvAllList->Column(FSortColumn).Field;
    const int c = a.Text(field).compare(b.Text(field)); // bytes, ordinal
    if (FSortAscending) return c > 0 ? 1 : 0;
    return c <= 0 ? 1 : 0;
}

void TfrmPlayList::lvAllListDblClick() {
    if (lvAllList->SelCount() > 0 && FHost.PlaySelected) FHost.PlaySelected();
}

void TfrmPlayList::OnLibraryChange(int32_t ID, uint8_t kind) {
    switch (kind) {
    case 0: {
        if (FPlayList->FindIndex(ID) >= 0) return; // already listed: nothing new to show
        auto entry = std::make_unique<TPlayListAudio>(ID);
        TPlayListAudio* song = entry.get();
        if (FPlayList->Add(std::move(entry))) lvAllList->AddItem(MakeRow(song));
        break;
    }
    case 1: {
        // Find the row while its song still exists; Remove frees it.
        const int row = FindRowById(ID);
        FPlayList->Remove(ID);
        if (row >= 0) lvAllList->DeleteItem(row);
        break;
    }
    case 2: {
        FPlayList->Refresh(ID);
        const int row = FindRowById(ID);
        if (row >= 0) FillRow(row, static_cast<TPlayListAudio*>(lvAllList->Item(row).Data));
        break;
    }
    default:
        break;
    }
}

bool TfrmPlayList::HandleKey(QKeyEvent* k) {
    if ((k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) && lvAllList->SelCount() > 0) {
        if (FHost.PlaySelected) FHost.PlaySelected();
        return true;
    }
    if (k->key() == Qt::Key_Delete && k->modifiers() == Qt::NoModifier) {
        DeleteSelected();
        return true;
    }
    // Up and Down stay the list's; the player takes the rest of its keys.
    if (k->key() == Qt::Key_Up || k->key() == Qt::Key_Down) return false;
    return FHost.PlayerKey && FHost.PlayerKey(k->key(), k->modifiers());
}

void TfrmPlayList::keyPressEvent(QKeyEvent* e) {
    if (HandleKey(e)) return;
    tk::TSkinForm::keyPressEvent(e);
}

bool TfrmPlayList::eventFilter(QObject* o, QEvent* e) {
    // The window sees keys before its list does.
    if (o == lvAllList && e->type() == QEvent::KeyPress && HandleKey(static_cast<QKeyEvent*>(e))) return true;
    return tk::TSkinForm::eventFilter(o, e);
}

void TfrmPlayList::DeleteSelected() {
    std::vector<int32_t> ids;
    for (int row : lvAllList->SelectedIndices())
        if (auto* song = static_cast<TPlayListAudio*>(lvAllList->Item(row).Data)) ids.push_back(song->ID);
    if (ids.empty()) return;
    const std::string what = ids.size() == 1
                                 ? "\"" + lvAllList->Item(lvAllList->SelectedIndices().front()).Caption + "\""
                                 : std::to_string(ids.size()) + " songs";
    const std::string question = QString(DeleteQuestion).arg(QString::fromStdString(what)).toStdString();
    if (plat::MessageBox(question, "Quelora", plat::MB_YESNO | plat::MB_ICONQUESTION) != plat::IDYES) return;
    const int first = lvAllList->SelectedIndices().front();
    // Announced as the library announces any removal, so every window hears of it; this
    // window's own handler drops the row and deletes the song's record.
    for (int32_t id : ids)
        AudioEvents->Notify(id, 1);
    if (lvAllList->VisibleCount() > 0) {
        const int at = std::min(lvAllList->VisibleRowOfItem(std::min(first, lvAllList->Count() - 1)) < 0
                                    ? 0
                                    : lvAllList->VisibleRowOfItem(std::min(first, lvAllList->Count() - 1)),
                                lvAllList->VisibleCount() - 1);
        lvAllList->SetSelectedIndex(lvAllList->ItemOfVisibleRow(at));
        lvAllList->FocusRow(lvAllList->ItemOfVisibleRow(at));
    }
}

TAudio* TfrmPlayList::SelectedSong() {
    return SelectedAudio();
}
