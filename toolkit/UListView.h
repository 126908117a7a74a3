#pragma once
// A report-style list view: columns with header clicks, rows of one caption
// and sub-item texts (ANSI bytes, shown converted) with a reference to their
// data, whole-row single selection that stays visible without focus, and a
// sort driven by a caller's comparison. The rows live in a vector behind a
// light model; or, in owner-data mode (SetOwnerData), the owner keeps the rows
// and the model asks it for the texts of the rows on screen only, so a list of
// any size costs the view nothing per row.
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
    // Role FieldRole + k gives the text of field k (see TListItem::Text) whatever the
    // columns show: what a filter over the rows reads.
    static constexpr int FieldRole = Qt::UserRole + 16;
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

    // Owner data: the owner tells how many rows it holds and answers the text of (row, field)
    // on demand. Item() is not available then; the owner changes its rows only inside
    // InsertRows, RemoveRows or ResetRows and reports rewritten rows with RowsChanged.
    using TRowText = std::function<std::string(int row, int field)>;
    void SetOwnerData(std::function<int()> count, TRowText text);
    bool OwnerData() const { return bool(FRowText); }
    void InsertRows(int first, int count, const std::function<void()>& change);
    void RemoveRows(int first, int count, const std::function<void()>& change);
    // Any change of order or count at once; the selection goes to row `selected` (-1: none).
    void ResetRows(const std::function<void()>& change, int selected);
    void RowsChanged(int first, int last);
    std::string RowText(int row, int field) const;

    int Count() const { return FRowText ? FRowCount() : int(FItems.size()); }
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
    // Owner data is compared by row and put in the new order by its owner: Order[k]
    // is the old position of the row that goes to position k.
    std::function<int(int a, int b)> OnCompareRows;
    std::function<void(const std::vector<int>& Order)> OnReorder;
    // Sorts the rows with OnCompare (OnCompareRows for owner data): a stable merge sort
    // that keeps the first row of a pair first when the comparison gives 0 or less. The
    // selection follows its row.
    void AlphaSort();
    // That merge sort's order of n rows for a comparison of row positions.
    static std::vector<int> MergeOrder(int n, const std::function<int(int a, int b)>& compare);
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
    // An owner-data change while filtered: `move` maps an old row to its new one (-1: gone).
    void FilteredChange(const std::function<void()>& change, const std::function<int(int)>& move);
    TListModel* FModel;
    std::vector<int> FVisible;
    bool FFiltered = false;
    bool FChangePending = false; // items changed inside BeginUpdate/EndUpdate
    std::vector<TListColumn> FColumns;
    std::vector<TListItem> FItems;
    TRowText FRowText;
    std::function<int()> FRowCount;
    TSortType FSortType = stNone;
    int FUpdating = 0;
};

} // namespace tk
