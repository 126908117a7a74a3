#include "ui/UPlayListFilter.h"

#include "platform/CodePage.h"
#include "toolkit/UListView.h"

#include <QKeyEvent>

#include <algorithm>
#include <cstdint>
#include <string_view>

std::string TRowSearchFilter::Fold(const QString& text) {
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

namespace {

// Folded forms of the Latin letters U+0080..U+024F, made once by the full folding below, so
// the common accented names fold without Unicode normalisation per row.
struct TLatinFold {
    std::string Text[0x250 - 0x80];
    TLatinFold() {
        for (char32_t cp = 0x80; cp < 0x250; ++cp)
            Text[cp - 0x80] = TRowSearchFilter::Fold(QString::fromUcs4(&cp, 1));
    }
};

// Scripts without letter case or accents to drop (CJK, kana, hangul): kept as they are.
bool Caseless(char32_t cp) {
    return (cp >= 0x3040 && cp <= 0x30FF) || (cp >= 0x3400 && cp <= 0x4DBF) ||
           (cp >= 0x4E00 && cp <= 0x9FFF) || (cp >= 0xAC00 && cp <= 0xD7AF) || (cp >= 0x3000 && cp <= 0x303F);
}

// Folds UTF-8 by the tables above; false when a character needs the full folding.
bool FoldFast(const std::string& utf8, std::string& out) {
    static const TLatinFold latin;
    out.clear();
    out.reserve(utf8.size());
    const auto* p = reinterpret_cast<const unsigned char*>(utf8.data());
    const auto* end = p + utf8.size();
    while (p < end) {
        const unsigned char c = *p;
        if (c < 0x80) {
            out += char(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
            ++p;
            continue;
        }
        int len = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 0;
        if (len == 0 || end - p < len) return false;
        char32_t cp = len == 2 ? c & 0x1F : len == 3 ? c & 0x0F : c & 0x07;
        for (int k = 1; k < len; ++k) {
            if ((p[k] & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (p[k] & 0x3F);
        }
        if (cp >= 0x80 && cp < 0x250)
            out += latin.Text[cp - 0x80];
        else if (Caseless(cp))
            out.append(reinterpret_cast<const char*>(p), size_t(len));
        else
            return false;
        p += len;
    }
    return true;
}

bool PlainAscii(std::string_view s) {
    for (unsigned char c : s)
        if (c >= 0x80) return false;
    return true;
}

// One of 32 bits per byte: the letters their own, the other bytes sharing six. A text holds
// a word only when it has all of the word's bits.
uint32_t ByteBits(std::string_view s) {
    uint32_t bits = 0;
    for (unsigned char c : s)
        bits |= c >= 'a' && c <= 'z' ? 1U << (c - 'a') : 1U << (26 + c % 6);
    return bits;
}

// Plain ASCII folds to its lower case.
void LowerAscii(std::string_view s, char* out) {
    for (unsigned char c : s)
        *out++ = char(unsigned(c - 'A') < 26U ? c + ('a' - 'A') : c);
}

// A file name without its folder.
std::string_view FileNamePart(std::string_view file) {
    size_t p = file.size();
    while (p > 0 && file[p - 1] != '/' && file[p - 1] != '\\')
        --p;
    return file.substr(p);
}

// Whether plain ASCII `text` holds the folded `word`, its letters in either case.
bool HoldsFolded(std::string_view text, std::string_view word) {
    if (word.size() > text.size()) return false;
    const auto lower = [](char c) { return unsigned(c - 'A') < 26U ? char(c + ('a' - 'A')) : c; };
    const size_t last = text.size() - word.size();
    for (size_t i = 0; i <= last; ++i) {
        if (lower(text[i]) != word[0]) continue;
        size_t k = 1;
        while (k < word.size() && lower(text[i + k]) == word[k])
            ++k;
        if (k == word.size()) return true;
    }
    return false;
}

} // namespace

std::string TRowSearchFilter::FoldAnsi(const std::string& ansi) {
    std::string out;
    bool ascii = true;
    for (unsigned char c : ansi)
        if (c >= 0x80) {
            ascii = false;
            break;
        }
    // Plain ASCII is the same in both code pages.
    const std::string utf8 = ascii ? std::string() : plat::AnsiToUtf8(ansi);
    if (FoldFast(ascii ? ansi : utf8, out)) return out;
    return Fold(QString::fromStdString(utf8));
}

size_t TRowSearchFilter::TGroupHash::operator()(const TGroup& g) const {
    return std::hash<uint64_t>()((uint64_t(g.Artist) * 0x9E3779B97F4A7C15ULL) ^ (uint64_t(g.Album) << 32) ^
                                 g.Folder ^ (uint64_t(g.Folder) * 0xC2B2AE3D27D4EB4FULL));
}

uint32_t TRowSearchFilter::Shared(const std::string& source) {
    const auto [it, added] = FSharedIndex.try_emplace(source, uint32_t(FShared.size()));
    if (added) FShared.push_back(FoldAnsi(source));
    return it->second;
}

bool TRowSearchFilter::FoldAhead(int count) {
    if (FFoldedValid) return true;
    const int n = FSource.RowCount ? FSource.RowCount() : 0;
    if (FRowInfo.size() > size_t(n)) ClearFolded();
    if (FRowStart.empty()) {
        FRowInfo.reserve(size_t(n));
        FRowStart.reserve(size_t(n) + 1);
        FRowStart.push_back(0);
    }
    std::string texts[4];
    for (int r = int(FRowInfo.size()); r < n && count > 0; ++r, --count) {
        FSource.RowTexts(r, texts);
        // Folding works character by character, so a file name folds as its folder and its
        // name apart; '/' never occurs inside a character of either code page.
        const std::string& file = texts[3];
        const size_t slash = file.rfind('/');
        const size_t name = slash == std::string::npos ? 0 : slash + 1;
        const TGroup g{Shared(texts[1]), Shared(texts[2]), Shared(file.substr(0, name))};
        const auto [it, added] = FGroupIndex.try_emplace(g, uint32_t(FGroups.size()));
        if (added) FGroups.push_back(g);
        const std::string_view nameText = std::string_view(file).substr(name);
        if (FSource.RowViews && PlainAscii(texts[0]) && PlainAscii(nameText)) {
            std::string_view title, own;
            FSource.RowViews(r, title, own);
            if (title == texts[0] && FileNamePart(own) == nameText) {
                FRowInfo.push_back({it->second, ByteBits(SourceText(title, own))});
                FRowStart.push_back(FRowStart.back());
                continue;
            }
        }
        // The name first, so that its folder put before the row's text reads as the whole path.
        FRowText += FoldAnsi(std::string(nameText));
        FRowText += '\n'; // no word typed in the box spans two fields
        FRowText += FoldAnsi(texts[0]);
        FRowInfo.push_back({it->second, ByteBits(std::string_view(FRowText).substr(FRowStart.back()))});
        FRowStart.push_back(uint32_t(FRowText.size()));
    }
    FFoldedValid = FRowInfo.size() == size_t(n);
    if (FFoldedValid) {
        // Every row is in: the spare room and the lookups made for folding go.
        FRowText.shrink_to_fit();
        FShared.shrink_to_fit();
        FGroups.shrink_to_fit();
        FSharedIndex = {};
        FGroupIndex = {};
    }
    return FFoldedValid;
}

void TRowSearchFilter::ClearFolded() {
    FFoldedValid = false;
    FShared = {};
    FGroups = {};
    FRowInfo = {};
    FRowStart = {};
    FRowText = {};
    FSharedIndex = {};
    FGroupIndex = {};
    FSharedHit = {};
}

void TRowSearchFilter::EnsureFolded() {
    FoldAhead(INT32_MAX);
}

bool TRowSearchFilter::SharedHas(size_t word, uint32_t text) {
    int8_t& hit = FSharedHit[word * FShared.size() + text];
    if (hit < 0) hit = FShared[text].find(FWords[word]) != std::string::npos ? 1 : 0;
    return hit != 0;
}

std::string_view TRowSearchFilter::SourceText(std::string_view title, std::string_view file) {
    const std::string_view name = FileNamePart(file);
    FLowered.resize(name.size() + 1 + title.size());
    LowerAscii(name, FLowered.data());
    FLowered[name.size()] = '\n';
    LowerAscii(title, FLowered.data() + name.size() + 1);
    return FLowered;
}

int TRowSearchFilter::MatchStored(int row) {
    const TRowInfo info = FRowInfo[size_t(row)];
    const TGroup& g = FGroups[info.Group];
    const uint32_t start = FRowStart[size_t(row)];
    const std::string_view own(FRowText.data() + start, FRowStart[size_t(row) + 1] - start);
    for (size_t k = FFirstWord; k < FWords.size(); ++k) {
        if (SharedHas(k, g.Artist) || SharedHas(k, g.Album) || SharedHas(k, g.Folder)) continue;
        const std::string& w = FWords[k];
        const bool inOwn = (info.Bytes & FWordBytes[k]) == FWordBytes[k];
        const bool slash = w.find('/') != std::string::npos;
        if (!inOwn && !slash) return 0;
        if (own.empty()) return 2; // a folded slice holds at least its '\n'
        if (inOwn && own.find(w) != std::string_view::npos) continue;
        if (slash) {
            // The word may run from the folder into the file's name.
            FJoined.assign(FShared[g.Folder]).append(own);
            if (FJoined.find(w) != std::string::npos) continue;
        }
        return 0;
    }
    return 1;
}

bool TRowSearchFilter::MatchSource(int row, std::string_view title, std::string_view file) {
    const TRowInfo info = FRowInfo[size_t(row)];
    const TGroup& g = FGroups[info.Group];
    const std::string_view name = FileNamePart(file);
    for (size_t k = FFirstWord; k < FWords.size(); ++k) {
        if (SharedHas(k, g.Artist) || SharedHas(k, g.Album) || SharedHas(k, g.Folder)) continue;
        const std::string& w = FWords[k];
        const bool inOwn = (info.Bytes & FWordBytes[k]) == FWordBytes[k];
        if (inOwn && (HoldsFolded(title, w) || HoldsFolded(name, w))) continue;
        if (w.find('/') != std::string::npos) {
            FJoined.assign(FShared[g.Folder]).append(SourceText(title, file));
            if (FJoined.find(w) != std::string::npos) continue;
        }
        return false;
    }
    return true;
}

void TRowSearchFilter::MatchRows(const int* rows, size_t count, std::vector<int>& out) {
    // A slice at a time: first what the folded texts tell, then the source's texts of the rows
    // left, read together, then those rows.
    constexpr size_t Slice = 256;
    int8_t state[Slice];
    int pending[Slice];
    std::string_view titles[Slice], files[Slice];
    for (size_t base = 0; base < count; base += Slice) {
        const size_t n = std::min(Slice, count - base);
        size_t np = 0;
        for (size_t i = 0; i < n; ++i) {
            state[i] = int8_t(MatchStored(rows[base + i]));
            if (state[i] == 2) pending[np++] = rows[base + i];
        }
        for (size_t j = 0; j < np; ++j)
            FSource.RowViews(pending[j], titles[j], files[j]);
        size_t j = 0;
        for (size_t i = 0; i < n; ++i) {
            if (state[i] == 2) {
                state[i] = MatchSource(pending[j], titles[j], files[j]) ? 1 : 0;
                ++j;
            }
            if (state[i] == 1) out.push_back(rows[base + i]);
        }
    }
}

std::vector<std::string> TRowSearchFilter::Words(const std::string& folded) {
    std::vector<std::string> words;
    for (size_t p = 0; p < folded.size();) {
        size_t e = folded.find(' ', p);
        if (e == std::string::npos) e = folded.size();
        if (e > p) words.push_back(folded.substr(p, e - p));
        p = e + 1;
    }
    return words;
}

void TRowSearchFilter::SetQuery(const QString& query) {
    const std::string folded = Fold(query.simplified());
    std::vector<std::string> words = Words(folded);
    // Each old word is part of a new one when the new query extends the old: only the
    // rows that matched before can match now.
    const bool refine = Active() && FFoldedValid && folded.starts_with(FQuery);
    // The leading words that stay as they were hold for every row kept: only the others are tried.
    FFirstWord = 0;
    while (refine && FFirstWord < FWords.size() && FFirstWord < words.size() &&
           FWords[FFirstWord] == words[FFirstWord])
        ++FFirstWord;
    FQuery = folded;
    FWords = std::move(words);
    if (FWords.empty()) {
        FRows.clear();
        FSharedHit = {};
        return;
    }
    EnsureFolded();
    FSharedHit.assign(FWords.size() * FShared.size(), -1);
    FWordBytes.clear();
    for (const std::string& w : FWords)
        FWordBytes.push_back(ByteBits(w));
    std::vector<int> kept;
    if (refine) {
        kept.reserve(FRows.size());
        MatchRows(FRows.data(), FRows.size(), kept);
    } else {
        FFirstWord = 0;
        int all[1024];
        for (int first = 0; first < int(FRowInfo.size()); first += 1024) {
            const int n = std::min(1024, int(FRowInfo.size()) - first);
            for (int i = 0; i < n; ++i)
                all[i] = first + i;
            MatchRows(all, size_t(n), kept);
        }
    }
    FRows.swap(kept);
}

void TRowSearchFilter::RowsChanged() {
    ClearFolded();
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
    FFoldTimer.setSingleShot(true);
    connect(&FFoldTimer, &QTimer::timeout, this, &TPlayListSearch::FoldAheadSlice);
}

void TPlayListSearch::FoldAheadSlice() {
    // About 5 ms a slice: the window stays responsive while a big library is prepared.
    if (!FFilter.FoldAhead(10000)) FFoldTimer.start(0);
}

void TPlayListSearch::Attach(tk::TListView* list, decltype(TFilterSource::RowViews) rowViews) {
    FList = list;
    TFilterSource s;
    s.RowCount = [list] { return list->Count(); };
    s.RowTexts = [list](int row, std::string(&texts)[4]) {
        // The row's fields: 0 title, 1 artist, 2 album, 3 length, 4 file name.
        texts[0] = list->RowText(row, 0);
        texts[1] = list->RowText(row, 1);
        texts[2] = list->RowText(row, 2);
        texts[3] = list->RowText(row, 4);
    };
    s.RowViews = std::move(rowViews);
    FFilter = TRowSearchFilter(std::move(s));
    list->installEventFilter(this);
    list->OnItemsChanged = [this] {
        FFilter.RowsChanged();
        if (FFilter.Active())
            FList->SetVisibleRows(FFilter.Rows());
        else
            FFoldTimer.start(300); // once the changes have settled
    };
    FFoldTimer.start(300);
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
