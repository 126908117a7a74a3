#pragma once
// A report-style list view: columns with header clicks, rows of one caption
// and sub-item texts (ANSI bytes, shown converted) with a reference to their
// data, whole-row single selection that stays visible without focus, and a
// sort driven by a caller's comparison. The rows live in a vector behind a
// light model, so a list of 100 000 songs loads in a blink.
#include <QAbstractTableModel>
#include <QTreeView>

#include <functional>
#include <string>
#include <vector>

namespace tk {

struct TListItem {
    std::string Caption;
    std::vector<std::string> SubItems;
    void* Data = nullptr;
    // Column text by field: 0 the caption, k the sub-item k - 1 (empty when absent).
    const std::string& Text(int field) const;
};

struct TListColumn {
    std::string Caption;
    int Width = 50;
    int Field = 0; // which text of a row the column shows (see TListItem::Text)
};

class TListView;

class TListModel : public QAbstractTableModel {
    Q_OBJECT
  public:
    explicit TListModel(TListView* view);
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation o, int role) const override;
    using QAbstractTableModel::beginInsertRows;
    using QAbstractTableModel::beginRemoveRows;
    using QAbstractTableModel::beginResetModel;
    using QAbstractTableModel::endInsertRows;
    using QAbstractTableModel::endRemoveRows;
    using QAbstractTableModel::endResetModel;
    void RowChanged(int row);

  private:
    TListView* FView;
};

class TListView : public QTreeView {
    Q_OBJECT
  public:
    enum TSortType { stNone, stText };
    // The comparison: 1 when a goes after b; 0 (or less) keeps a first.
    using TCompare = std::function<int(const TListItem& a, const TListItem& b)>;

    explicit TListView(QWidget* parent = nullptr);

    void ClearColumns();
    void AddColumn(const std::string& caption, int width, int field);
    int ColumnCount() const { return int(FColumns.size()); }
    const TListColumn& Column(int i) const { return FColumns[size_t(i)]; }

    int Count() const { return int(FItems.size()); }
    // A filter shows only some rows: `rows` are item indices in ascending order. Indices
    // given to and returned by this class stay item indices; the view rows follow the filter.
    // Rows added, removed, rewritten or sorted meanwhile make the view ask again (OnItemsChanged).
    void SetVisibleRows(std::vector<int> rows);
    void ShowAllRows();
    bool Filtered() const { return FFiltered; }
    int VisibleCount() const { return FFiltered ? int(FVisible.size()) : Count(); }
    int ItemOfVisibleRow(int viewRow) const;
    int VisibleRowOfItem(int item) const; // -1 when filtered out
    std::function<void()> OnItemsChanged;
    const TListItem& Item(int i) const { return FItems[size_t(i)]; }
    int AddItem(TListItem item);
    // Appends many rows with one notification (a whole library at start-up).
    void AddItems(std::vector<TListItem> items);
    void SetItem(int i, TListItem item);
    void DeleteItem(int i);
    void Clear();
    // Swaps the contents of two rows; the selection stays where it was (by position).
    void SwapItems(int i, int j);
    // Suspends repainting of row changes until the matching EndUpdate.
    void BeginUpdate();
    void EndUpdate();

    // The selected row: the focused one when it is selected, else the first.
    int SelectedIndex() const;
    // Every selected row (item indices, ascending).
    std::vector<int> SelectedIndices() const;
    int SelCount() const { return SelectedIndex() >= 0 ? 1 : 0; }
    void SetSelectedIndex(int i);
    // Gives row i the focus and scrolls it into view.
    void FocusRow(int i);

    TCompare OnCompare;
    // Sorts the rows with OnCompare: a stable merge sort that keeps the first row
    // of a pair first when the comparison gives 0 or less. The selection follows its row.
    void AlphaSort();
    void SetSortType(TSortType t);
    TSortType SortType() const { return FSortType; }

    std::function<void(int column)> OnColumnClick;
    std::function<void()> OnDblClick;

  protected:
    void mouseDoubleClickEvent(QMouseEvent* e) override;

  private:
    friend class TListModel;
    void ApplyColumnWidths();
    // Called after the items changed in a way a filter must see; drops the row mapping first.
    void ItemsChanged();
    QModelIndex ViewIndex(int item) const;
    TListModel* FModel;
    std::vector<int> FVisible;
    bool FFiltered = false;
    bool FChangePending = false; // items changed inside BeginUpdate/EndUpdate
    std::vector<TListColumn> FColumns;
    std::vector<TListItem> FItems;
    TSortType FSortType = stNone;
    int FUpdating = 0;
};

} // namespace tk
