#pragma once
// The play list's search: which rows match what the user typed in the search box,
// by title, artist, album and file name, ignoring letter case and accents, in either
// code page. The filter sees the rows only through TFilterSource, so it does not
// care how the play list stores them; TPlayListSearch is the box that drives it.
//
// Threading: GUI thread only.
#include <QLineEdit>
#include <QTimer>

#include <functional>
#include <string>
#include <vector>

namespace tk {
class TListView;
}

struct TFilterSource {
    std::function<int()> RowCount;
    // The four searched texts of a row (title, artist, album, file name), in the ANSI code page.
    std::function<void(int row, std::string (&texts)[4])> RowTexts;
};

class TRowSearchFilter {
  public:
    explicit TRowSearchFilter(TFilterSource source) : FSource(std::move(source)) {}

    // Rows matching every word of `query` (ascending); an empty query matches nothing and
    // leaves the filter inactive. Typing on refines the last answer instead of starting over.
    void SetQuery(const QString& query);
    bool Active() const { return !FWords.empty(); }
    const std::vector<int>& Rows() const { return FRows; }
    // The rows changed (added, removed, rewritten, moved): folded texts are made again and,
    // when active, the query runs again over every row.
    void RowsChanged();

    // Folds up to `count` more rows ahead of the first query (idle time); true when all are.
    bool FoldAhead(int count);

    // Lower case without accents, as UTF-8 (the form both sides are compared in).
    static std::string Fold(const QString& text);
    static std::string FoldAnsi(const std::string& ansi);

  private:
    void EnsureFolded();
    bool Matches(int row) const;

    TFilterSource FSource;
    std::vector<std::string> FFolded; // per row: the four folded texts, separated by '\n'
    bool FFoldedValid = false;        // every row folded
    std::string FQuery;               // folded
    std::vector<std::string> FWords;
    std::vector<int> FRows;
};

// The search box over a list view: Ctrl+F or typing in the list starts it, Escape clears it,
// each change shows the matching rows at once.
class TPlayListSearch : public QLineEdit {
    Q_OBJECT
  public:
    explicit TPlayListSearch(QWidget* parent = nullptr);
    // The list it searches and filters (once).
    void Attach(tk::TListView* list);
    TRowSearchFilter& Filter() { return FFilter; }
    void Clear();

  protected:
    bool eventFilter(QObject* o, QEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;

  private:
    void Apply();
    void FoldAheadSlice();
    tk::TListView* FList = nullptr;
    TRowSearchFilter FFilter;
    // After the rows settle, folds them in slices so that the first keystroke finds them ready.
    QTimer FFoldTimer;
};
