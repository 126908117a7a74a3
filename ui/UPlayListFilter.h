#pragma once
// The play list's search: which rows match what the user typed in the search box,
// by title, artist, album and file name, ignoring letter case and accents, in either
// code page. The filter sees the rows only through TFilterSource, so it does not
// care how the play list stores them; TPlayListSearch is the box that drives it.
//
// Threading: GUI thread only.
#include <QLineEdit>
#include <QTimer>

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace tk {
class TListView;
}

struct TFilterSource {
    std::function<int()> RowCount;
    // The four searched texts of a row (title, artist, album, file name), in the ANSI code page.
    std::function<void(int row, std::string (&texts)[4])> RowTexts;
    // Optional: the row's title and file name as the source keeps them, without a copy (the
    // file's name is taken after the last '/' or '\\'). A row whose title and file's name are
    // plain ASCII and read the same as from RowTexts keeps no folded copy of them: it is searched
    // in these, letters of either case matching. Asked for many rows in a row, so that their
    // memory reads overlap: keep it free of work that depends on the texts.
    std::function<void(int row, std::string_view& title, std::string_view& file)> RowViews;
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
    // The words of a folded query, in order.
    static std::vector<std::string> Words(const std::string& folded);

  private:
    void EnsureFolded();
    void ClearFolded();
    // 0: the row does not match, 1: it does, 2: its own texts must be read from the source.
    int MatchStored(int row);
    bool MatchSource(int row, std::string_view title, std::string_view file);
    // Appends the rows of `rows` that match to `out`, a slice at a time.
    void MatchRows(const int* rows, size_t count, std::vector<int>& out);
    uint32_t Shared(const std::string& source);
    bool SharedHas(size_t word, uint32_t text);
    std::string_view SourceText(std::string_view title, std::string_view file);

    TFilterSource FSource;
    // Folded texts. The artist, the album and the file's folder repeat over many rows, so each
    // distinct one is folded and kept once (FShared); a row keeps the index of its trio of them
    // and its own folded file's name and title, joined by '\n', in one block (FRowText), unless
    // the source's own texts serve (an empty slice).
    struct TGroup {
        uint32_t Artist, Album, Folder;
        bool operator==(const TGroup&) const = default;
    };
    struct TGroupHash {
        size_t operator()(const TGroup& g) const;
    };
    std::vector<std::string> FShared;
    std::vector<TGroup> FGroups;
    // Per row: its trio, and a bit for each letter (and a few for other bytes) of its own texts,
    // so that most rows are turned down by a word without reading their texts.
    struct TRowInfo {
        uint32_t Group, Bytes;
    };
    std::vector<TRowInfo> FRowInfo;
    std::vector<uint32_t> FRowStart; // where each row's text starts in FRowText; one more at the end
    std::string FRowText;
    // Source texts to their folded index, only while rows are being folded.
    std::unordered_map<std::string, uint32_t> FSharedIndex;
    std::unordered_map<TGroup, uint32_t, TGroupHash> FGroupIndex;
    bool FFoldedValid = false; // every row folded
    std::string FQuery;        // folded
    std::vector<std::string> FWords;
    std::vector<uint32_t> FWordBytes; // each word's bits as for TRowInfo::Bytes
    size_t FFirstWord = 0;            // the words before it hold for every row of FRows
    // Per word and shared text: -1 not looked at yet, else whether the word occurs in it.
    std::vector<int8_t> FSharedHit;
    std::string FJoined;  // a folder and a file's name together, for a word holding a '/'
    std::string FLowered; // a row's texts from the source, in lower case
    std::vector<int> FRows;
};

// The search box over a list view: Ctrl+F or typing in the list starts it, Escape clears it,
// each change shows the matching rows at once.
class TPlayListSearch : public QLineEdit {
    Q_OBJECT
  public:
    explicit TPlayListSearch(QWidget* parent = nullptr);
    // The list it searches and filters (once).
    void Attach(tk::TListView* list, decltype(TFilterSource::RowViews) rowViews = {});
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
