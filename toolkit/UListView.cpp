#include "toolkit/UListView.h"

#include "toolkit/USkinData.h"

#include <QHeaderView>
#include <QMouseEvent>
#include <QStyledItemDelegate>

#include <algorithm>

namespace tk {

const std::string& TListItem::Text(int field) const {
    static const std::string empty;
    if (field <= 0) return Caption;
    return size_t(field - 1) < SubItems.size() ? SubItems[size_t(field - 1)] : empty;
}

// Owned by its view, so it goes with it.
TListModel::TListModel(TListView* view) : QAbstractTableModel(view), FView(view) {}

int TListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : FView->VisibleCount();
}
int TListModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : FView->ColumnCount();
}

QVariant TListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= FView->VisibleCount() || index.column() >= FView->ColumnCount())
        return {};
    if (role == Qt::DisplayRole || role == Qt::ToolTipRole)
        return ToQ(
            FView->Item(FView->ItemOfVisibleRow(index.row())).Text(FView->Column(index.column()).Field));
    return {};
}

QVariant TListModel::headerData(int section, Qt::Orientation o, int role) const {
    if (o == Qt::Horizontal && role == Qt::DisplayRole && section < FView->ColumnCount())
        return ToQ(FView->Column(section).Caption);
    return {};
}

void TListModel::RowChanged(int item) {
    const int row = FView->VisibleRowOfItem(item);
    if (row >= 0) emit dataChanged(index(row, 0), index(row, std::max(0, columnCount() - 1)));
}

int TListView::ItemOfVisibleRow(int viewRow) const {
    if (!FFiltered) return viewRow;
    return viewRow >= 0 && viewRow < int(FVisible.size()) ? FVisible[size_t(viewRow)] : -1;
}

int TListView::VisibleRowOfItem(int item) const {
    if (!FFiltered) return item >= 0 && item < Count() ? item : -1;
    auto it = std::lower_bound(FVisible.begin(), FVisible.end(), item);
    return it != FVisible.end() && *it == item ? int(it - FVisible.begin()) : -1;
}

QModelIndex TListView::ViewIndex(int item) const {
    const int row = VisibleRowOfItem(item);
    return row < 0 ? QModelIndex() : FModel->index(row, 0);
}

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

void TListView::AddColumn(const std::string& caption, int width, int field) {
    int sel = SelectedIndex();
    FModel->beginResetModel();
    FColumns.push_back({caption, width, field});
    FModel->endResetModel();
    ApplyColumnWidths();
    if (sel >= 0) SetSelectedIndex(sel);
}

void TListView::ApplyColumnWidths() {
    for (int i = 0; i < ColumnCount(); ++i)
        header()->resizeSection(i, std::max(0, FColumns[size_t(i)].Width));
}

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

void TListView::SetItem(int i, TListItem item) {
    if (i < 0 || i >= Count()) return;
    FItems[size_t(i)] = std::move(item);
    if (!FUpdating) FModel->RowChanged(i);
    ItemsChanged(); // the new texts may match or not
}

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

void TListView::Clear() {
    FModel->beginResetModel();
    FItems.clear();
    FVisible.clear();
    FModel->endResetModel();
    ApplyColumnWidths();
    ItemsChanged();
}

void TListView::SwapItems(int i, int j) {
    if (i < 0 || j < 0 || i >= Count() || j >= Count() || i == j) return;
    std::swap(FItems[size_t(i)], FItems[size_t(j)]);
    if (!FUpdating) {
        FModel->RowChanged(i);
        FModel->RowChanged(j);
    }
    ItemsChanged();
}

void TListView::BeginUpdate() {
    if (FUpdating++ == 0) setUpdatesEnabled(false);
}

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

std::vector<int> TListView::SelectedIndices() const {
    std::vector<int> out;
    if (!selectionModel()) return out;
    for (const QModelIndex& i : selectionModel()->selectedRows())
        out.push_back(ItemOfVisibleRow(i.row()));
    std::sort(out.begin(), out.end());
    return out;
}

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

void TListView::FocusRow(int i) {
    const QModelIndex at = ViewIndex(i);
    if (!at.isValid()) return;
    selectionModel()->setCurrentIndex(at, QItemSelectionModel::NoUpdate);
    scrollTo(at);
}

void TListView::AlphaSort() {
    if (!OnCompare || Count() < 2) return;
    const int n = Count();
    int sel = SelectedIndex();
    std::vector<int> a(static_cast<size_t>(n)), b(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        a[size_t(i)] = i;
    // Bottom-up merge: the right row goes first only when the comparison says 1 (or more).
    for (int width = 1; width < n; width *= 2) {
        for (int lo = 0; lo < n; lo += 2 * width) {
            int mid = std::min(lo + width, n), hi = std::min(lo + 2 * width, n);
            int i = lo, j = mid, k = lo;
            while (i < mid && j < hi) {
                if (OnCompare(FItems[size_t(a[size_t(i)])], FItems[size_t(a[size_t(j)])]) > 0)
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
    std::vector<TListItem> sorted;
    sorted.reserve(size_t(n));
    int newSel = -1;
    for (int k = 0; k < n; ++k) {
        if (a[size_t(k)] == sel) newSel = k;
        sorted.push_back(std::move(FItems[size_t(a[size_t(k)])]));
    }
    FModel->beginResetModel();
    FItems.swap(sorted);
    if (FFiltered) { // the same rows match, at their new places
        std::vector<int> place(static_cast<size_t>(n));
        for (int k = 0; k < n; ++k)
            place[size_t(a[size_t(k)])] = k;
        for (int& r : FVisible)
            r = place[size_t(r)];
        std::sort(FVisible.begin(), FVisible.end());
    }
    FModel->endResetModel();
    ApplyColumnWidths();
    if (newSel >= 0) {
        SetSelectedIndex(newSel);
        FocusRow(newSel);
    }
    ItemsChanged();
}

void TListView::SetSortType(TSortType t) {
    FSortType = t;
    if (t == stText) AlphaSort();
}

void TListView::mouseDoubleClickEvent(QMouseEvent* e) {
    QTreeView::mouseDoubleClickEvent(e);
    if (e->button() == Qt::LeftButton && OnDblClick) OnDblClick();
}

} // namespace tk
