/*
 * Shows a flat list whose rows come either from items stored in the view or from an owner through
 * count and text callbacks. An optional filter maps visible rows to item indices. TListModel holds
 * no data: it asks the view for counts and texts. The view wraps each change in the model's
 * begin/end calls so the tree view stays in step. While filtered, FVisible holds the shown item
 * indices in ascending order, and changes that shift items rebuild it under a model reset rather
 * than row inserts. BeginUpdate/EndUpdate nest and hold back repaints and OnItemsChanged until the
 * outermost EndUpdate; the selection is kept by item index across resets.
 */
#include "toolkit/UListView.h"

#include "toolkit/USkinData.h"

#include <QHeaderView>
#include <QMouseEvent>
#include <QStyledItemDelegate>

#include <algorithm>

namespace tk {

// Field 0 or below gives Caption and field n gives SubItems[n-1]; a field past the sub-items
// (field 3 with two sub-items) returns a static empty string, so the reference stays valid after
// the call.
const std::string& TListItem::Text(int field) const {
    static const std::string empty;
    if (field <= 0) return Caption;
    return size_t(field - 1) < SubItems.size() ? SubItems[size_t(field - 1)] : empty;
}

// Owned by its view, so it goes with it.
TListModel::TListModel(TListView* view) : QAbstractTableModel(view), FView(view) {}

// A valid parent gets no rows, which keeps the table flat with no children.
int TListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : FView->VisibleCount();
}
int TListModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : FView->ColumnCount();
}

// Display and tooltip roles read the field of the index's column; roles FieldRole to FieldRole+16
// read field role-FieldRole whatever the column, so FieldRole+3 gives SubItems[2]. The view row is
// first mapped to its item index.
QVariant TListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= FView->VisibleCount() || index.column() >= FView->ColumnCount())
        return {};
    if (role == Qt::DisplayRole || role == Qt::ToolTipRole)
        return ToQ(FView->RowText(FView->ItemOfVisibleRow(index.row()), FView->Column(index.column()).Field));
    if (role >= FieldRole && role <= FieldRole + 16)
        return ToQ(FView->RowText(FView->ItemOfVisibleRow(index.row()), role - FieldRole));
    return {};
}

QVariant TListModel::headerData(int section, Qt::Orientation o, int role) const {
    if (o == Qt::Horizontal && role == Qt::DisplayRole && section < FView->ColumnCount())
        return ToQ(FView->Column(section).Caption);
    return {};
}

// Takes an item index, not a view row; an item hidden by the filter emits nothing.
void TListModel::RowChanged(int item) {
    const int row = FView->VisibleRowOfItem(item);
    if (row >= 0) emit dataChanged(index(row, 0), index(row, std::max(0, columnCount() - 1)));
}

// Unfiltered, a view row is its item index; filtered, an out-of-range row gives -1.
int TListView::ItemOfVisibleRow(int viewRow) const {
    if (!FFiltered) return viewRow;
    return viewRow >= 0 && viewRow < int(FVisible.size()) ? FVisible[size_t(viewRow)] : -1;
}

// Binary search, so FVisible must stay sorted ascending: with {2,5,9}, item 5 gives row 1 and item
// 6 gives -1.
int TListView::VisibleRowOfItem(int item) const {
    if (!FFiltered) return item >= 0 && item < Count() ? item : -1;
    auto it = std::lower_bound(FVisible.begin(), FVisible.end(), item);
    return it != FVisible.end() && *it == item ? int(it - FVisible.begin()) : -1;
}

QModelIndex TListView::ViewIndex(int item) const {
    const int row = VisibleRowOfItem(item);
    return row < 0 ? QModelIndex() : FModel->index(row, 0);
}

// The selected item index is read before the reset and restored only if that item is still among
// the new rows; rows must come sorted ascending for VisibleRowOfItem.
void TListView::SetVisibleRows(std::vector<int> rows) {
    const int sel = SelectedIndex();
    FModel->beginResetModel();
    FVisible = std::move(rows);
    FFiltered = true;
    FModel->endResetModel();
    ApplyColumnWidths();
    if (sel >= 0 && VisibleRowOfItem(sel) >= 0) {
        SetSelectedIndex(sel);
        FocusRow(sel);
    }
}

// shrink_to_fit frees the memory a large filter held.
void TListView::ShowAllRows() {
    if (!FFiltered) return;
    const int sel = SelectedIndex();
    FModel->beginResetModel();
    FVisible.clear();
    FVisible.shrink_to_fit();
    FFiltered = false;
    FModel->endResetModel();
    ApplyColumnWidths();
    if (sel >= 0) {
        SetSelectedIndex(sel);
        FocusRow(sel);
    }
}

// Inside BeginUpdate the notice is only recorded; EndUpdate sends it once.
void TListView::ItemsChanged() {
    if (FUpdating) {
        FChangePending = true;
        return;
    }
    if (OnItemsChanged) OnItemsChanged();
}

namespace {
// Every row as tall as the tallest script it may show: the rows share one height (fast with
// a whole library), which would otherwise be the first row's, squeezing CJK rows under Latin.
class TRowDelegate : public QStyledItemDelegate {
  public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // Row height is the larger of the sample's bounding box and the font height, plus 4 pixels of
    // margin.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QSize s = QStyledItemDelegate::sizeHint(option, index);
        const QFontMetrics fm(option.font);
        const int tallest =
            std::max(fm.boundingRect(QString::fromUtf8("Ág国語한")).height(), fm.height()) + 4;
        s.setHeight(std::max(s.height(), tallest));
        return s;
    }
};
} // namespace

// With uniform row heights, TRowDelegate's height applies to every row; sorting stays off, so a
// header click only reaches OnColumnClick.
TListView::TListView(QWidget* parent) : QTreeView(parent), FModel(new TListModel(this)) {
    setModel(FModel);
    setItemDelegate(new TRowDelegate(this));
    setRootIsDecorated(false);
    setItemsExpandable(false);
    setUniformRowHeights(true);
    setAlternatingRowColors(true);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::ExtendedSelection); // Delete takes several songs at once
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setAllColumnsShowFocus(true);
    setSortingEnabled(false);
    header()->setSectionsClickable(true);
    header()->setSectionsMovable(true);
    header()->setStretchLastSection(true); // the last column takes what a wider window gives
    connect(header(), &QHeaderView::sectionClicked, this, [this](int col) {
        if (OnColumnClick) OnColumnClick(col);
    });
}

void TListView::ClearColumns() {
    FModel->beginResetModel();
    FColumns.clear();
    FModel->endResetModel();
}

// The selection is read before the reset and set again after it.
void TListView::AddColumn(const std::string& caption, int width, int field) {
    int sel = SelectedIndex();
    FModel->beginResetModel();
    FColumns.push_back({caption, width, field});
    FModel->endResetModel();
    ApplyColumnWidths();
    if (sel >= 0) SetSelectedIndex(sel);
}

// An out-of-range row gives an empty string; owner text, when set, is used instead of the stored
// items.
std::string TListView::RowText(int row, int field) const {
    if (row < 0 || row >= Count()) return {};
    if (FRowText) return FRowText(row, field);
    return FItems[size_t(row)].Text(field);
}

// Stored items are dropped; a null count also drops the text callback. A filter stays on with an
// empty list, so nothing shows until new visible rows are set.
void TListView::SetOwnerData(std::function<int()> count, TRowText text) {
    FModel->beginResetModel();
    FItems.clear();
    FRowCount = std::move(count);
    FRowText = FRowCount ? std::move(text) : nullptr;
    if (FFiltered) FVisible.clear();
    FModel->endResetModel();
    ApplyColumnWidths();
    ItemsChanged();
}

// `change` performs the insertion itself and runs even when count is 0. Filtered, with first 3 and
// count 2, visible {1,4} becomes {1,6}; the new rows stay hidden until the filter is applied
// again.
void TListView::InsertRows(int first, int count, const std::function<void()>& change) {
    if (count <= 0) {
        if (change) change();
        return;
    }
    if (FFiltered) {
        // Rows from `first` on move down; the filter then tells which of the new ones match.
        FilteredChange(change, [first, count](int r) { return r >= first ? r + count : r; });
        return;
    }
    FModel->beginInsertRows({}, first, first + count - 1);
    if (change) change();
    FModel->endInsertRows();
    ItemsChanged();
}

// An invalid range returns without running `change`. Filtered, with first 3 and count 2, visible
// {1,3,4,6} becomes {1,4}.
void TListView::RemoveRows(int first, int count, const std::function<void()>& change) {
    if (count <= 0 || first < 0 || first + count > Count()) return;
    if (FFiltered) {
        FilteredChange(change, [first, count](int r) {
            return r < first ? r : r >= first + count ? r - count : -1;
        });
        return;
    }
    FModel->beginRemoveRows({}, first, first + count - 1);
    if (change) change();
    FModel->endRemoveRows();
    ItemsChanged();
}

// `move` maps an old item index to its new one, or -1 for a removed item; it is applied to each
// visible entry and to the selection. Entries past the new count are dropped, and order holds
// because `move` keeps the kept indices in order.
void TListView::FilteredChange(const std::function<void()>& change, const std::function<int(int)>& move) {
    int sel = SelectedIndex();
    FModel->beginResetModel();
    if (change) change();
    std::vector<int> rows;
    rows.reserve(FVisible.size());
    for (int r : FVisible) {
        const int to = move(r);
        if (to >= 0 && to < Count()) rows.push_back(to);
    }
    FVisible.swap(rows);
    FModel->endResetModel();
    ApplyColumnWidths();
    sel = sel >= 0 ? move(sel) : -1;
    if (sel >= 0) {
        SetSelectedIndex(sel);
        FocusRow(sel);
    }
    ItemsChanged();
}

// `selected` is an item index after the change; filtered entries at or past the new count are
// removed.
void TListView::ResetRows(const std::function<void()>& change, int selected) {
    FModel->beginResetModel();
    if (change) change();
    if (FFiltered) { // rows past the end are gone; the filter runs again below
        const int n = Count();
        FVisible.erase(std::remove_if(FVisible.begin(), FVisible.end(), [n](int r) { return r >= n; }),
                       FVisible.end());
    }
    FModel->endResetModel();
    ApplyColumnWidths();
    if (selected >= 0 && selected < Count()) {
        SetSelectedIndex(selected);
        FocusRow(selected);
    }
    ItemsChanged();
}

// Filtered rows may not be contiguous in the view, so each item is reported on its own; during an
// update EndUpdate reports every row.
void TListView::RowsChanged(int first, int last) {
    if (first > last || first < 0 || last >= Count()) return;
    ItemsChanged(); // the new texts may match or not
    if (FUpdating) return;
    if (!FFiltered) {
        emit FModel->dataChanged(FModel->index(first, 0),
                                 FModel->index(last, std::max(0, ColumnCount() - 1)));
        return;
    }
    for (int r = first; r <= last; ++r)
        FModel->RowChanged(r);
}

// Negative widths are clamped to 0.
void TListView::ApplyColumnWidths() {
    for (int i = 0; i < ColumnCount(); ++i)
        header()->resizeSection(i, std::max(0, FColumns[size_t(i)].Width));
}

// Filtered, the new item is not in FVisible, so the view's rows do not change and no insert is
// signalled; returns the item index.
int TListView::AddItem(TListItem item) {
    int row = Count();
    if (FFiltered) {
        FItems.push_back(std::move(item));
        ItemsChanged();
        return row;
    }
    FModel->beginInsertRows({}, row, row);
    FItems.push_back(std::move(item));
    FModel->endInsertRows();
    ItemsChanged();
    return row;
}

void TListView::AddItems(std::vector<TListItem> items) {
    if (items.empty()) return;
    const int first = Count();
    if (!FFiltered) FModel->beginInsertRows({}, first, first + int(items.size()) - 1);
    FItems.reserve(FItems.size() + items.size());
    for (TListItem& i : items)
        FItems.push_back(std::move(i));
    if (!FFiltered) FModel->endInsertRows();
    ItemsChanged();
}

// During an update the row notice is left to EndUpdate's full dataChanged.
void TListView::SetItem(int i, TListItem item) {
    if (i < 0 || i >= Count()) return;
    FItems[size_t(i)] = std::move(item);
    if (!FUpdating) FModel->RowChanged(i);
    ItemsChanged(); // the new texts may match or not
}

// Filtered, with i=4, visible {2,4,7} becomes {2,6}.
void TListView::DeleteItem(int i) {
    if (i < 0 || i >= Count()) return;
    if (FFiltered) {
        // Item indices past i move down by one; the filter gives the new rows.
        FModel->beginResetModel();
        FItems.erase(FItems.begin() + i);
        std::vector<int> rows;
        rows.reserve(FVisible.size());
        for (int r : FVisible)
            if (r != i) rows.push_back(r > i ? r - 1 : r);
        FVisible.swap(rows);
        FModel->endResetModel();
        ApplyColumnWidths();
        ItemsChanged();
        return;
    }
    FModel->beginRemoveRows({}, i, i);
    FItems.erase(FItems.begin() + i);
    FModel->endRemoveRows();
    ItemsChanged();
}

// FFiltered is left as it is, so a filtered view stays empty after new items are added until the
// filter runs again.
void TListView::Clear() {
    FModel->beginResetModel();
    FItems.clear();
    FRowText = nullptr; // owner data: the view lets go of its owner
    FRowCount = nullptr;
    FVisible.clear();
    FModel->endResetModel();
    ApplyColumnWidths();
    ItemsChanged();
}

// Owner data is left alone, since its items live with the owner.
void TListView::SwapItems(int i, int j) {
    if (OwnerData() || i < 0 || j < 0 || i >= Count() || j >= Count() || i == j) return;
    std::swap(FItems[size_t(i)], FItems[size_t(j)]);
    if (!FUpdating) {
        FModel->RowChanged(i);
        FModel->RowChanged(j);
    }
    ItemsChanged();
}

// Nested calls only count; repaints stop at the first.
void TListView::BeginUpdate() {
    if (FUpdating++ == 0) setUpdatesEnabled(false);
}

// Calls without a matching BeginUpdate are ignored. At the outermost end the pending notice fires
// once, then all visible rows are reported changed, covering the row notices skipped meanwhile.
void TListView::EndUpdate() {
    if (FUpdating == 0 || --FUpdating > 0) return;
    setUpdatesEnabled(true);
    if (FChangePending) {
        FChangePending = false;
        ItemsChanged();
    }
    if (VisibleCount() > 0)
        emit FModel->dataChanged(FModel->index(0, 0),
                                 FModel->index(VisibleCount() - 1, std::max(0, ColumnCount() - 1)));
    viewport()->update();
}

// Prefers the current row if it is selected, else the lowest selected view row; returns an item
// index.
int TListView::SelectedIndex() const {
    if (!selectionModel()) return -1;
    const QModelIndex cur = selectionModel()->currentIndex();
    if (cur.isValid() && selectionModel()->isRowSelected(cur.row(), {})) return ItemOfVisibleRow(cur.row());
    const QModelIndexList rows = selectionModel()->selectedRows();
    if (rows.isEmpty()) return -1;
    int first = rows.first().row();
    for (const QModelIndex& i : rows)
        first = std::min(first, i.row());
    return ItemOfVisibleRow(first);
}

// Item indices, sorted ascending.
std::vector<int> TListView::SelectedIndices() const {
    std::vector<int> out;
    if (!selectionModel()) return out;
    for (const QModelIndex& i : selectionModel()->selectedRows())
        out.push_back(ItemOfVisibleRow(i.row()));
    std::sort(out.begin(), out.end());
    return out;
}

// An item that is hidden or out of range clears the selection.
void TListView::SetSelectedIndex(int i) {
    const QModelIndex at = ViewIndex(i);
    if (!at.isValid()) {
        selectionModel()->clearSelection();
        return;
    }
    selectionModel()->select(at, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    // The keyboard goes on from the selected row.
    selectionModel()->setCurrentIndex(at, QItemSelectionModel::NoUpdate);
}

// Moves the current row and scrolls to it without touching the selection.
void TListView::FocusRow(int i) {
    const QModelIndex at = ViewIndex(i);
    if (!at.isValid()) return;
    selectionModel()->setCurrentIndex(at, QItemSelectionModel::NoUpdate);
    scrollTo(at);
}

// Stable: on a tie (compare 0 or less) the left one goes first. order[k] is the old index placed
// at k: for keys {b,a,a} this gives {1,2,0}. n of 0 or less gives an empty vector.
std::vector<int> TListView::MergeOrder(int n, const std::function<int(int a, int b)>& compare) {
    std::vector<int> a(static_cast<size_t>(std::max(0, n))), b(a.size());
    for (int i = 0; i < n; ++i)
        a[size_t(i)] = i;
    // Bottom-up merge: the right row goes first only when the comparison says 1 (or more).
    for (int width = 1; width < n; width *= 2) {
        for (int lo = 0; lo < n; lo += 2 * width) {
            int mid = std::min(lo + width, n), hi = std::min(lo + 2 * width, n);
            int i = lo, j = mid, k = lo;
            while (i < mid && j < hi) {
                if (compare(a[size_t(i)], a[size_t(j)]) > 0)
                    b[size_t(k++)] = a[size_t(j++)];
                else
                    b[size_t(k++)] = a[size_t(i++)];
            }
            while (i < mid)
                b[size_t(k++)] = a[size_t(i++)];
            while (j < hi)
                b[size_t(k++)] = a[size_t(j++)];
        }
        a.swap(b);
    }
    return a;
}

// Owner data needs both OnCompareRows and OnReorder, stored items need OnCompare, or nothing
// happens. newSel is the position k whose order[k] is the old selection; with no selection it
// stays -1.
void TListView::AlphaSort() {
    const int n = Count();
    if (n < 2) return;
    if (OwnerData() ? !(OnCompareRows && OnReorder) : !OnCompare) return;
    const int sel = SelectedIndex();
    const std::vector<int> order =
        OwnerData()
            ? MergeOrder(n, OnCompareRows)
            : MergeOrder(n, [this](int x, int y) { return OnCompare(FItems[size_t(x)], FItems[size_t(y)]); });
    int newSel = -1;
    for (int k = 0; k < n; ++k)
        if (order[size_t(k)] == sel) newSel = k;
    ResetRows(
        [&] {
            // place inverts order: for {1,2,0}, place is {2,0,1}, so visible {0,2} becomes {2,1},
            // then sorted {1,2} for the binary search.
            if (FFiltered) { // the same rows match, at their new places
                std::vector<int> place(static_cast<size_t>(n));
                for (int k = 0; k < n; ++k)
                    place[size_t(order[size_t(k)])] = k;
                for (int& r : FVisible)
                    r = place[size_t(r)];
                std::sort(FVisible.begin(), FVisible.end());
            }
            if (OwnerData()) {
                OnReorder(order);
                return;
            }
            std::vector<TListItem> sorted;
            sorted.reserve(size_t(n));
            // order is a permutation, so each item is moved out exactly once.
            for (int k : order)
                sorted.push_back(std::move(FItems[size_t(k)]));
            FItems.swap(sorted);
        },
        newSel);
}

// Only stText sorts here, and at once.
void TListView::SetSortType(TSortType t) {
    FSortType = t;
    if (t == stText) AlphaSort();
}

// The base handler runs first; only a left-button double-click reaches OnDblClick.
void TListView::mouseDoubleClickEvent(QMouseEvent* e) {
    QTreeView::mouseDoubleClickEvent(e);
    if (e->button() == Qt::LeftButton && OnDblClick) OnDblClick();
}

} // namespace tk
