#include "ui/UPlayListFilter.h"

#include "platform/CodePage.h"
#include "toolkit/UListView.h"

#include <QKeyEvent>

#include <algorithm>

std::string TPlayListFilter::Fold(const QString& text) {
    const QString decomposed = text.normalized(QString::NormalizationForm_KD);
    QString out;
    out.reserve(decomposed.size());
    for (QChar c : decomposed) {
        const QChar::Category cat = c.category();
        if (cat == QChar::Mark_NonSpacing || cat == QChar::Mark_SpacingCombining ||
            cat == QChar::Mark_Enclosing)
            continue;
        out.append(c);
    }
    return out.toCaseFolded().toStdString();
}

std::string TPlayListFilter::FoldAnsi(const std::string& ansi) {
    // Plain ASCII is the same in both code pages and needs no Unicode work: the fast path
    // that keeps a whole library's folding short.
    bool ascii = true;
    for (unsigned char c : ansi)
        if (c >= 0x80) {
            ascii = false;
            break;
        }
    if (!ascii) return Fold(QString::fromStdString(plat::AnsiToUtf8(ansi)));
    std::string out(ansi);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return out;
}

void TPlayListFilter::EnsureFolded() {
    if (FFoldedValid) return;
    const int n = FSource.RowCount ? FSource.RowCount() : 0;
    FFolded.assign(size_t(n), std::string());
    std::string texts[4];
    for (int r = 0; r < n; ++r) {
        FSource.RowTexts(r, texts);
        std::string& f = FFolded[size_t(r)];
        for (int k = 0; k < 4; ++k) {
            if (k) f += '\n'; // no word typed in the box spans two fields
            f += FoldAnsi(texts[k]);
        }
    }
    FFoldedValid = true;
}

bool TPlayListFilter::Matches(int row) const {
    const std::string& hay = FFolded[size_t(row)];
    for (const std::string& w : FWords)
        if (hay.find(w) == std::string::npos) return false;
    return true;
}

void TPlayListFilter::SetQuery(const QString& query) {
    const std::string folded = Fold(query.simplified());
    std::vector<std::string> words;
    for (size_t p = 0; p < folded.size();) {
        size_t e = folded.find(' ', p);
        if (e == std::string::npos) e = folded.size();
        if (e > p) words.push_back(folded.substr(p, e - p));
        p = e + 1;
    }
    // Each old word is part of a new one when the new query extends the old: only the
    // rows that matched before can match now.
    const bool refine = Active() && FFoldedValid && folded.starts_with(FQuery);
    FQuery = folded;
    FWords = std::move(words);
    if (FWords.empty()) {
        FRows.clear();
        return;
    }
    EnsureFolded();
    if (refine) {
        std::vector<int> kept;
        kept.reserve(FRows.size());
        for (int r : FRows)
            if (Matches(r)) kept.push_back(r);
        FRows.swap(kept);
        return;
    }
    FRows.clear();
    for (int r = 0; r < int(FFolded.size()); ++r)
        if (Matches(r)) FRows.push_back(r);
}

void TPlayListFilter::RowsChanged() {
    FFoldedValid = false;
    FFolded.clear();
    if (!Active()) return;
    const std::string query = FQuery;
    FQuery.clear(); // no refining over rows that moved
    FWords.clear();
    SetQuery(QString::fromStdString(query));
}

TPlayListSearch::TPlayListSearch(QWidget* parent) : QLineEdit(parent), FFilter(TFilterSource{}) {
    setPlaceholderText("Search (Ctrl+F)");
    setClearButtonEnabled(true);
    connect(this, &QLineEdit::textChanged, this, [this] { Apply(); });
}

void TPlayListSearch::Attach(tk::TListView* list) {
    FList = list;
    TFilterSource s;
    s.RowCount = [list] { return list->Count(); };
    s.RowTexts = [list](int row, std::string(&texts)[4]) {
        const tk::TListItem& item = list->Item(row);
        // The row's fields: 0 title, 1 artist, 2 album, 3 length, 4 file name.
        texts[0] = item.Text(0);
        texts[1] = item.Text(1);
        texts[2] = item.Text(2);
        texts[3] = item.Text(4);
    };
    FFilter = TPlayListFilter(std::move(s));
    list->installEventFilter(this);
    list->OnItemsChanged = [this] {
        FFilter.RowsChanged();
        if (FFilter.Active()) FList->SetVisibleRows(FFilter.Rows());
    };
}

void TPlayListSearch::Apply() {
    if (!FList) return;
    FFilter.SetQuery(text());
    if (FFilter.Active())
        FList->SetVisibleRows(FFilter.Rows());
    else
        FList->ShowAllRows();
}

void TPlayListSearch::Clear() {
    clear();
    if (FList) FList->setFocus();
}

void TPlayListSearch::keyPressEvent(QKeyEvent* e) {
    if (e->key() == Qt::Key_Escape) {
        Clear();
        return;
    }
    // Down moves into the list, where Enter plays the selected row.
    if (FList && (e->key() == Qt::Key_Down || e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter)) {
        if (FList->SelectedIndex() < 0 && FList->VisibleCount() > 0) {
            FList->SetSelectedIndex(FList->ItemOfVisibleRow(0));
            FList->FocusRow(FList->ItemOfVisibleRow(0));
        }
        FList->setFocus();
        if (e->key() == Qt::Key_Down) return;
    }
    QLineEdit::keyPressEvent(e);
}

bool TPlayListSearch::eventFilter(QObject* o, QEvent* e) {
    if (o == FList && e->type() == QEvent::KeyPress) {
        auto* k = static_cast<QKeyEvent*>(e);
        if (k->matches(QKeySequence::Find)) {
            setFocus();
            selectAll();
            return true;
        }
        if (k->key() == Qt::Key_Escape && !text().isEmpty()) {
            Clear();
            return true;
        }
        // Typing in the list starts a search; Space stays the list's (play and pause).
        const QString t = k->text();
        const bool plain = !(k->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
        if (plain && !t.isEmpty() && t.at(0).isPrint() && !t.at(0).isSpace()) {
            setFocus();
            insert(t);
            return true;
        }
    }
    return QLineEdit::eventFilter(o, e);
}
