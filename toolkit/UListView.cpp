#include "toolkit/UListView.h"

#include "toolkit/USkinData.h"

#include <QHeaderView>
#include <QMouseEvent>

namespace tk {

const std::string& TListItem::Text(int field) const {
    static const std::string empty;
    if (field <= 0) return Caption;
    return size_t(field - 1) < SubItems.size() ? SubItems[size_t(field - 1)] : empty;
}

// Owned by its view, so it goes with it.
TListModel::TListModel(TListView* view) : QAbstractTableModel(view), FView(view) {}

int TListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : FView->Count();
}
int TListModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : FView->ColumnCount();
}

QVariant TListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= FView->Count() || index.column() >= FView->ColumnCount())
        return {};
    if (role == Qt::DisplayRole || role == Qt::ToolTipRole)
        return ToQ(FView->Item(index.row()).Text(FView->Column(index.column()).Field));
    return {};
}

QVariant TListModel::headerData(int section, Qt::Orientation o, int role) const {
    if (o == Qt::Horizontal && role == Qt::DisplayRole && section < FView->ColumnCount())
        return ToQ(FView->Column(section).Caption);
    return {};
}

void TListModel::RowChanged(int row) {
    emit dataChanged(index(row, 0), index(row, std::max(0, columnCount() - 1)));
}

TListView::TListView(QWidget* parent) : QTreeView(parent), FModel(new TListModel(this)) {
    setModel(FModel);
    setRootIsDecorated(false);
    setItemsExpandable(false);
    setUniformRowHeights(true);
    setAlternatingRowColors(true);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setAllColumnsShowFocus(true);
    setSortingEnabled(false);
    header()->setSectionsClickable(true);
    header()->setSectionsMovable(false);
    header()->setStretchLastSection(false);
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
    FModel->beginInsertRows({}, row, row);
    FItems.push_back(std::move(item));
    FModel->endInsertRows();
    return row;
}

void TListView::AddItems(std::vector<TListItem> items) {
    if (items.empty()) return;
    const int first = Count();
    FModel->beginInsertRows({}, first, first + int(items.size()) - 1);
    FItems.reserve(FItems.size() + items.size());
    for (TListItem& i : items)
        FItems.push_back(std::move(i));
    FModel->endInsertRows();
}

void TListView::SetItem(int i, TListItem item) {
    if (i < 0 || i >= Count()) return;
    FItems[size_t(i)] = std::move(item);
    if (!FUpdating) FModel->RowChanged(i);
}

void TListView::DeleteItem(int i) {
    if (i < 0 || i >= Count()) return;
    FModel->beginRemoveRows({}, i, i);
    FItems.erase(FItems.begin() + i);
    FModel->endRemoveRows();
}

void TListView::Clear() {
    FModel->beginResetModel();
    FItems.clear();
    FModel->endResetModel();
    ApplyColumnWidths();
}

void TListView::SwapItems(int i, int j) {
    if (i < 0 || j < 0 || i >= Count() || j >= Count() || i == j) return;
    std::swap(FItems[size_t(i)], FItems[size_t(j)]);
    if (!FUpdating) {
        FModel->RowChanged(i);
        FModel->RowChanged(j);
    }
}

void TListView::BeginUpdate() {
    if (FUpdating++ == 0) setUpdatesEnabled(false);
}

void TListView::EndUpdate() {
    if (FUpdating == 0 || --FUpdating > 0) return;
    setUpdatesEnabled(true);
    if (Count() > 0)
        emit FModel->dataChanged(FModel->index(0, 0),
                                 FModel->index(Count() - 1, std::max(0, ColumnCount() - 1)));
    viewport()->update();
}

int TListView::SelectedIndex() const {
    if (!selectionModel()) return -1;
    const QModelIndexList rows = selectionModel()->selectedRows();
    return rows.isEmpty() ? -1 : rows.first().row();
}

void TListView::SetSelectedIndex(int i) {
    if (i < 0 || i >= Count()) {
        selectionModel()->clearSelection();
        return;
    }
    selectionModel()->select(FModel->index(i, 0),
                             QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

void TListView::FocusRow(int i) {
    if (i < 0 || i >= Count()) return;
    selectionModel()->setCurrentIndex(FModel->index(i, 0), QItemSelectionModel::NoUpdate);
    scrollTo(FModel->index(i, 0));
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
    FModel->endResetModel();
    ApplyColumnWidths();
    if (newSel >= 0) {
        SetSelectedIndex(newSel);
        FocusRow(newSel);
    }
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
