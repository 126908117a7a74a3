#include "ui/UFrmPlayList.h"

#include "core/UCommon.h"
#include "core/UConfig.h"
#include "library/UDB.h"
#include "platform/CodePage.h"
#include "platform/Files.h"
#include "platform/System.h"
#include "playback/UPlayList.h"
#include "playback/UPlayListLoader.h"
#include "toolkit/UFirstPaint.h"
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
    // The title and file name as the entry keeps them: plain ASCII rows need no folded copy.
    // The stored title, not the shown one: a blank or padded title differs from the row's text
    // and is folded instead.
    edSearch->Attach(lvAllList, [this](int row, std::string_view& title, std::string_view& file) {
        const TPlayListEntry& e = FPlayList->Entry(row);
        title = e.Title();
        file = e.FileName();
    });
    lvAllList->installEventFilter(this);
    lvAllList->OnColumnClick = [this](int c) { lvAllListColumnClick(c); };
    lvAllList->OnCompareRows = [this](int a, int b) { return lvAllListCompare(a, b); };
    lvAllList->OnReorder = [this](const std::vector<int>& order) {
        FPlayList->Reorder(order);
        FRemovedAt = -1;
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
    lvAllList->SetOwnerData([this] { return FPlayList->Count(); },
                            [this](int row, int field) { return RowText(row, field); });
    FListView = lvAllList;
    StartLoading();
}

TfrmPlayList::~TfrmPlayList() {
    if (frmPlayList == this) frmPlayList = nullptr;
    tk::StorePlace(this, 1);
    SaveColumns();
    FSelfRef.reset(); // later library announcements find no window
    FLoader.reset();  // no batch arrives after this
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

// ---- loading ----

void TfrmPlayList::StartLoading() {
    FLoading = true;
    FStartPending = true;
    FAutoPlayPending = Config->AutoPlay;
    // The remembered song by itself, when its index in the list can be told without the
    // list (an excluded folder drops rows only after the statement; then it waits for its
    // row). Near the top it is read here, so the main window paints with it; further down
    // the statement has to pass over the rows before it, so the loader reads it first.
    const bool byItself = TExcludedPaths(FPlayList->Filter().ExcludedPaths).Empty();
    const int offset = std::max(0, Config->LastAudio);
    int loaderOffset = -1;
    TPlayListRow last;
    if (Config->LastSongID > 0 && FPlayList->ReadListed(Config->LastSongID, last)) {
        // The song playing last time, wherever sorting or shuffling put it; its row is met
        // by ID. The old index stands for its place until then.
        OnStartRow(last, offset);
    } else if (byItself && offset < StartRowReadHere) {
        TPlayListRow row;
        int index = Config->LastAudio;
        bool found = index >= 0 && FPlayList->ReadRowAt(index, row);
        if (!found) {
            index = 0;
            found = FPlayList->ReadRowAt(0, row);
        }
        if (found) OnStartRow(row, index);
    } else if (byItself) {
        loaderOffset = offset;
    }

    const std::string file = DB_Available() ? LibraryDB().DBConn.Database().FileName() : std::string();
    if (file.empty()) {
        // No library to read from a thread: Load logs the failure, and the list stays empty.
        FPlayList->Load();
        lvAllList->ResetRows({}, -1);
        OnLoaded();
        return;
    }
    FLoader = std::make_unique<TPlayListLoader>();
    FLoader->OnStartRow = [this](const TPlayListRow& row, int index) { OnStartRow(row, index); };
    FLoader->OnBatch = [this](TPlayListBatch&& batch) { OnBatch(std::move(batch)); };
    FLoader->OnDone = [this](bool) { OnLoaded(); };
    // The reading thread takes a core the main window needs for its first paint (two cores
    // and a busy machine are common): it starts after that paint, or at once when this
    // window is shown first.
    auto start = [this, file, loaderOffset] {
        if (FLoader && !FLoader->Started()) FLoader->Start(file, FPlayList->Filter(), loaderOffset);
    };
    if (FMainWindow && !FMainWindow->isVisible())
        FLoaderStart = new tk::TFirstPaintWatch(FMainWindow, this, start);
    else
        start();
}

bool TfrmPlayList::ReadingStarted() const {
    return FLoader && FLoader->Started();
}

void TfrmPlayList::showEvent(QShowEvent* e) {
    if (FLoaderStart) FLoaderStart->RunNow();
    tk::TSkinForm::showEvent(e);
}

void TfrmPlayList::OnStartRow(const TPlayListRow& row, int index) {
    // Too late when the rows came first or a row was chosen meanwhile.
    if (!FStartPending || FStartSong || FListView->SelectedIndex() >= 0) return;
    FStartIndex = index;
    FStartSong = FPlayList->MakeAudio(row);
    ShowStartSong();
}

void TfrmPlayList::ShowStartSong() {
    if (FHost.ShowCurrentSong) {
        if (TPlayListAudio* song = SelectedAudio()) FHost.ShowCurrentSong(*song);
    }
    if (FAutoPlayPending) {
        FAutoPlayPending = false;
        if (FHost.PlaySelected) FHost.PlaySelected();
    }
}

void TfrmPlayList::OnBatch(TPlayListBatch&& batch) {
    const int first = FPlayList->Count();
    const int n = static_cast<int>(batch.Entries.size());
    int startRow = -1;
    if (FStartPending) {
        // The remembered song's own row (by ID: a refresh may have moved rows meanwhile),
        // or, when it was not read by itself, the remembered index.
        for (int k = 0; k < n && startRow < 0; ++k) {
            if (FStartSong ? batch.Entries[size_t(k)].ID == FStartSong->ID : first + k == Config->LastAudio)
                startRow = first + k;
        }
    }
    lvAllList->InsertRows(first, n, [&] { FPlayList->Append(std::move(batch)); });
    if (startRow >= 0) ApplyStart(startRow);
}

void TfrmPlayList::ApplyStart(int row) {
    if (!FStartPending) return;
    FStartPending = false;
    const bool shown = FStartSong != nullptr;
    FStartSong.reset();
    // A row the user chose (or Next chose) while loading wins over the remembered one.
    if (FListView->SelectedIndex() >= 0 || row < 0 || row >= FListView->Count()) return;
    FListView->SetSelectedIndex(row);
    FListView->FocusRow(row);
    if (!shown) ShowStartSong();
}

void TfrmPlayList::OnLoaded() {
    if (!FLoading) return;
    FLoading = false;
    FPlayList->Compact();
    if (FStartPending) {
        // The remembered song was not met again (a refresh removed it meanwhile): the start rule.
        const bool shown = FStartSong != nullptr;
        FStartSong.reset();
        const int row = TPlayNavigator::StartIndex(FListView->Count(), Config->LastAudio);
        FStartPending = false;
        if (FListView->SelectedIndex() < 0 && row >= 0) {
            FListView->SetSelectedIndex(row);
            FListView->FocusRow(row);
            if (!shown) ShowStartSong();
        }
    }
    FAutoPlayPending = false;
    if (FHost.ListLoaded) FHost.ListLoaded();
    std::vector<std::function<void()>> deferred;
    deferred.swap(FDeferred);
    for (auto& action : deferred)
        action();
}

bool TfrmPlayList::Defer(std::function<void()> action) {
    if (!FLoading) return false;
    FDeferred.push_back(std::move(action));
    return true;
}

// ---- rows ----

std::string TfrmPlayList::RowText(int row, int field) const {
    if (row < 0 || row >= FPlayList->Count()) return {};
    switch (field) {
    case 0:
        return std::string(FPlayList->DisplayTitle(row));
    case 1:
        return std::string(FPlayList->Artist(row));
    case 2:
        return std::string(FPlayList->Album(row));
    case 3:
        return LengthText(FPlayList->Entry(row).SongLen);
    case 4:
        return plat::Utf8ToAnsi(plat::DisplayPath(std::string(FPlayList->Entry(row).FileName())));
    default:
        return {};
    }
}

int TfrmPlayList::FindRowById(int32_t ID) const {
    return FPlayList->FindIndex(ID);
}

TPlayListAudio* TfrmPlayList::SelectedAudio() {
    const int i = FListView ? FListView->SelectedIndex() : -1;
    if (i < 0) return FStartPending ? FStartSong.get() : nullptr;
    Config->LastAudio = i;
    return FPlayList->Audio(i);
}

int TfrmPlayList::SelectedIndex() const {
    const int i = FListView ? FListView->SelectedIndex() : -1;
    if (i < 0 && FStartPending && FStartSong) return FStartIndex;
    return i;
}

int TfrmPlayList::LastIndex() const {
    return (FListView ? FListView->Count() : 0) - 1;
}

// ---- stepping ----

void TfrmPlayList::SelectAndPlay(int row) {
    if (row >= 0) {
        FListView->SetSelectedIndex(row);
        FListView->FocusRow(row);
        FRemovedAt = -1;
    }
    lvAllListDblClick();
}

// Next and previous step through the rows shown: all of them, or those of the search.
void TfrmPlayList::PlayNext() {
    const int n = FListView ? FListView->VisibleCount() : 0;
    const int sel = FListView ? FListView->VisibleRowOfItem(FListView->SelectedIndex()) : -1;
    if (FLoading) {
        // The row after is known once it is loaded; the wrap to the first needs the whole list.
        if (sel >= 0 && sel < n && FNav.RepeatOne)
            SelectAndPlay(FListView->ItemOfVisibleRow(sel));
        else if (sel >= 0 && sel + 1 < n && !FNav.RepeatOne)
            SelectAndPlay(FListView->ItemOfVisibleRow(sel + 1));
        else
            Defer([this] { PlayNext(); });
        return;
    }
    if (!FListView || FListView->Count() == 0) {
        if (FRemovedAt >= 0 && FHost.ClearCurrentSong) FHost.ClearCurrentSong();
        FRemovedAt = -1;
        return;
    }
    if (n == 0) return; // the search shows no row
    if (sel < 0 && FRemovedAt >= 0) {
        // The current song's row went: the row that took its place comes next.
        const int at = VisibleRowFrom(FRemovedAt);
        SelectAndPlay(FListView->ItemOfVisibleRow(at >= 0 ? at : 0));
        return;
    }
    SelectAndPlay(FListView->ItemOfVisibleRow(FNav.NextIndex(sel, n)));
}

void TfrmPlayList::PlayPrev() {
    const int n = FListView ? FListView->VisibleCount() : 0;
    const int sel = FListView ? FListView->VisibleRowOfItem(FListView->SelectedIndex()) : -1;
    if (FLoading) {
        if (sel >= 0 && sel < n && FNav.RepeatOne)
            SelectAndPlay(FListView->ItemOfVisibleRow(sel));
        else if (sel > 0 && sel - 1 < n && !FNav.RepeatOne)
            SelectAndPlay(FListView->ItemOfVisibleRow(sel - 1));
        else
            Defer([this] { PlayPrev(); });
        return;
    }
    if (!FListView || FListView->Count() == 0) {
        if (FRemovedAt >= 0 && FHost.ClearCurrentSong) FHost.ClearCurrentSong();
        FRemovedAt = -1;
        return;
    }
    if (n == 0) return;
    if (sel < 0 && FRemovedAt >= 0) {
        const int at = VisibleRowFrom(FRemovedAt);
        SelectAndPlay(FListView->ItemOfVisibleRow(at > 0 ? at - 1 : n - 1));
        return;
    }
    SelectAndPlay(FListView->ItemOfVisibleRow(FNav.PrevIndex(sel, n)));
}

int TfrmPlayList::VisibleRowFrom(int row) const {
    const int n = FListView->VisibleCount();
    for (int v = 0; v < n; ++v)
        if (FListView->ItemOfVisibleRow(v) >= row) return v;
    return -1;
}

void TfrmPlayList::SetShuffle(bool on) {
    if (Defer([this, on] { SetShuffle(on); })) {
        FNav.SetShuffle(on, 0, {}); // the flag at once: the button shows it
        return;
    }
    FRemovedAt = -1;
    if (!on) {
        FNav.SetShuffle(false, lvAllList->Count(), {});
        // Back to the order of the last clicked column (none clicked: the order stays).
        SortRows(false);
        return;
    }
    lvAllList->SetSortType(tk::TListView::stNone);
    lvAllList->BeginUpdate();
    // While searching, the rows shown trade places among themselves.
    FNav.SetShuffle(true, lvAllList->VisibleCount(), [this](int k, int j) {
        const int a = lvAllList->ItemOfVisibleRow(k), b = lvAllList->ItemOfVisibleRow(j);
        FPlayList->Swap(a, b);
        lvAllList->RowsChanged(a, a);
        lvAllList->RowsChanged(b, b);
    });
    lvAllList->EndUpdate();
}

// ---- sorting ----

void TfrmPlayList::PrepareSortKeys() {
    FSortKeys.clear();
    if (FSortColumn < 0 || FSortColumn >= lvAllList->ColumnCount()) return;
    const int field = lvAllList->Column(FSortColumn).Field;
    const int n = FPlayList->Count();
    FSortKeys.reserve(size_t(n));
    for (int i = 0; i < n; ++i)
        FSortKeys.push_back(RowText(i, field));
}

void TfrmPlayList::SortRows(bool byClick) {
    PrepareSortKeys();
    if (byClick)
        lvAllList->AlphaSort();
    else
        lvAllList->SetSortType(tk::TListView::stText);
    std::vector<std::string>().swap(FSortKeys);
}

void TfrmPlayList::lvAllListColumnClick(int column) {
    if (Defer([this, column] { lvAllListColumnClick(column); })) return;
    FSortColumn = column;
    SortRows(true);
    FSortAscending = !FSortAscending;
}

int TfrmPlayList::lvAllListCompare(int a, int b) const {
    if (FSortColumn < 0 || FSortColumn >= lvAllList->ColumnCount()) return 0;
    if (size_t(a) >= FSortKeys.size() || size_t(b) >= FSortKeys.size()) return 0;
    const int c = FSortKeys[size_t(a)].compare(FSortKeys[size_t(b)]); // bytes, ordinal
    if (FSortAscending) return c > 0 ? 1 : 0;
    return c <= 0 ? 1 : 0;
}

void TfrmPlayList::lvAllListDblClick() {
    if (lvAllList->SelCount() > 0 && FHost.PlaySelected) FHost.PlaySelected();
}

// ---- library changes ----

void TfrmPlayList::OnLibraryChange(int32_t ID, uint8_t kind) {
    if (Defer([this, ID, kind] { OnLibraryChange(ID, kind); })) return;
    switch (kind) {
    case 0: {
        // Through the same filters as the list at start.
        TPlayListRow row;
        if (FPlayList->FindIndex(ID) >= 0 || !FPlayList->ReadListed(ID, row)) return;
        lvAllList->InsertRows(FPlayList->Count(), 1, [&] { FPlayList->AppendRow(row); });
        break;
    }
    case 1: {
        const int row = FindRowById(ID);
        if (row < 0) return;
        const bool selected = row == lvAllList->SelectedIndex();
        lvAllList->RemoveRows(row, 1, [&] { FPlayList->Remove(ID); });
        if (selected) FRemovedAt = row;
        break;
    }
    case 2: {
        const int row = FindRowById(ID);
        TPlayListRow fresh;
        if (row < 0) {
            // A song the filters kept out may pass them now.
            if (FPlayList->ReadListed(ID, fresh))
                lvAllList->InsertRows(FPlayList->Count(), 1, [&] { FPlayList->AppendRow(fresh); });
            return;
        }
        FPlayList->Audio(row)->Load();
        if (FPlayList->ReadListed(ID, fresh)) {
            FPlayList->Replace(row, fresh);
            lvAllList->RowsChanged(row, row);
        } else {
            const bool selected = row == lvAllList->SelectedIndex();
            lvAllList->RemoveRows(row, 1, [&] { FPlayList->Drop(row); });
            if (selected) FRemovedAt = row;
        }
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
        if (row >= 0 && row < FPlayList->Count()) ids.push_back(FPlayList->Entry(row).ID);
    if (ids.empty()) return;
    const std::string what = ids.size() == 1 ? "\"" + RowText(lvAllList->SelectedIndices().front(), 0) + "\""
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
