/*
 * A read-only, centred text view that shows a byte string in the ANSI code page or UTF-8 and lets
 * callers address it by byte offsets. SetAnsiText converts the bytes to a QString and fills FFloor
 * and FCeil. These map each byte offset to the document position at the start and at the end of
 * the character it falls in. ColorBytes, PlaceCaret and TextOfBytes translate their offsets
 * through DocPos. LineCount, CaretLine and ScrollMax supply the visual geometry a caller needs to
 * scroll a line into view.
 */
#include "ui/ULyricView.h"

#include "platform/CodePage.h"

#include <QAbstractTextDocumentLayout>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextLayout>

#include <algorithm>

TLyricView::TLyricView(QWidget* parent) : QTextEdit(parent) {
    setReadOnly(true);
    setAcceptRichText(false);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    QTextOption opt = document()->defaultTextOption();
    opt.setAlignment(Qt::AlignHCenter);
    document()->setDefaultTextOption(opt);
    // One entry each, so DocPos on a view with no text reads index 0.
    FFloor = FCeil = {0};
}

void TLyricView::SetAnsiText(const std::string& ansi, const QColor& color) {
    FAnsi = ansi;
    const size_t n = ansi.size();
    // n+1 entries, so the end offset n maps to the end of the text.
    FFloor.assign(n + 1, 0);
    FCeil.assign(n + 1, 0);
    QString text;
    text.reserve(static_cast<qsizetype>(n));
    const bool utf8 = plat::AnsiCodePage() == plat::CP_UTF8;
    size_t i = 0;
    while (i < n) {
        const int pos = static_cast<int>(text.size());
        const auto c = static_cast<unsigned char>(ansi[i]);
        size_t len;
        // CR LF, a lone CR and a lone LF each become one '\n', so a two-byte break maps to a
        // single document position.
        if (c == '\r' && i + 1 < n && ansi[i + 1] == '\n') {
            len = 2;
            text += QChar('\n');
        } else if (c == '\r' || c == '\n') {
            len = 1;
            text += QChar('\n');
        } else if (c < 0x80) {
            len = 1;
            text += QChar(c);
        } else {
            // The character length comes from the code page, at least 1 and never past the end.
            // Invalid UTF-8, or a chunk the code page turns into "?", becomes U+FFFD.
            len = std::max<size_t>(1, std::min(plat::CharLenAt(ansi, i), n - i));
            std::string_view chunk(ansi.data() + i, len);
            QString q;
            if (utf8) {
                if (plat::IsValidUtf8(chunk))
                    q = QString::fromUtf8(chunk.data(), static_cast<qsizetype>(len));
            } else {
                std::u16string u = plat::AnsiToUtf16(chunk);
                if (!u.empty() && u != u"?") q = QString::fromStdU16String(u);
            }
            // A byte that is no character of the code page still takes one visible place.
            text += q.isEmpty() ? QString(QChar(0xFFFD)) : q;
        }
        const int end = static_cast<int>(text.size());
        // Example with UTF-8 bytes "a\xC3\xA9b": byte 0 maps to 0. The two-byte character at bytes
        // 1-2 gives floor 1,1 and ceil 1,2. Byte 3 maps to 2, and offset 4 to 3. An offset inside
        // a character therefore rounds down to its start or up past its end.
        FFloor[i] = FCeil[i] = pos;
        for (size_t k = 1; k < len; ++k) {
            FFloor[i + k] = pos;
            FCeil[i + k] = end;
        }
        i += len;
    }
    FFloor[n] = FCeil[n] = static_cast<int>(text.size());

    setPlainText(text);
    ColorAll(color);
    QTextCursor c(document());
    setTextCursor(c);
    // The caret and the scroll start at the top of the new text.
    verticalScrollBar()->setValue(0);
}

int TLyricView::DocPos(int byteOffset, bool roundUp) const {
    const int n = static_cast<int>(FAnsi.size());
    // Clamped, so offsets out of range land on the ends of the text.
    const int b = std::clamp(byteOffset, 0, n);
    return roundUp ? FCeil[b] : FFloor[b];
}

void TLyricView::ColorBytes(int start, int length, const QColor& color) {
    if (length < 0) return;
    // The start rounds down and the end rounds up, so a range that cuts into a multibyte character
    // covers it whole.
    const int from = DocPos(start, false);
    // Compute the end in 64 bits: Start + Length comes from parsed input.
    const long long endByte = static_cast<long long>(start) + length;
    const int to =
        DocPos(static_cast<int>(std::min<long long>(endByte, static_cast<long long>(FAnsi.size()))), true);
    if (to <= from) return;
    QTextCursor c(document());
    c.setPosition(from);
    c.setPosition(to, QTextCursor::KeepAnchor);
    QTextCharFormat f;
    f.setForeground(color);
    c.mergeCharFormat(f);
}

void TLyricView::ColorAll(const QColor& color) {
    // The palette colour covers text set later; the merged format recolours all present text, so
    // any earlier highlight is lost.
    QPalette p = palette();
    p.setColor(QPalette::Text, color);
    setPalette(p);
    QTextCursor c(document());
    c.select(QTextCursor::Document);
    QTextCharFormat f;
    f.setForeground(color);
    c.mergeCharFormat(f);
}

void TLyricView::PlaceCaret(int byteOffset) {
    QTextCursor c(document());
    c.setPosition(DocPos(byteOffset, false));
    setTextCursor(c);
}

void TLyricView::EnsureLayout() const {
    // The document lays itself out lazily; asking for its size finishes the layout.
    (void)document()->documentLayout()->documentSize();
}

int TLyricView::LineCount() const {
    EnsureLayout();
    int lines = 0;
    for (QTextBlock b = document()->begin(); b.isValid(); b = b.next())
        lines += std::max(1, b.layout() ? b.layout()->lineCount() : 1);
    return lines;
}

int TLyricView::CaretLine() const {
    EnsureLayout();
    const int pos = textCursor().position();
    int line = 0;
    for (QTextBlock b = document()->begin(); b.isValid(); b = b.next()) {
        QTextLayout* layout = b.layout();
        const int count = std::max(1, layout ? layout->lineCount() : 1);
        // A block's length includes its separator, so a position at the block's end belongs to
        // that block.
        if (pos >= b.position() && pos < b.position() + b.length()) {
            if (!layout || layout->lineCount() == 0) return line;
            QTextLine l = layout->lineForTextPosition(pos - b.position());
            return line + (l.isValid() ? l.lineNumber() : 0);
        }
        line += count;
    }
    // A position past every block falls on the last line.
    return std::max(0, line - 1);
}

int TLyricView::ScrollMax() const {
    EnsureLayout();
    // Maximum plus page step spans the whole document height in scroll units.
    return verticalScrollBar()->maximum() + verticalScrollBar()->pageStep();
}

int TLyricView::ClientHeight() const {
    return viewport()->height();
}

void TLyricView::SetScrollPos(int pos) {
    verticalScrollBar()->setValue(pos);
}

int TLyricView::ScrollPos() const {
    return verticalScrollBar()->value();
}

QString TLyricView::TextOfBytes(int start, int length) const {
    const int from = DocPos(start, false);
    const int to = DocPos(start + length, true);
    QTextCursor c(document());
    c.setPosition(from);
    c.setPosition(to, QTextCursor::KeepAnchor);
    // The document writes paragraph breaks as U+2029; show them as the '\n' they came from.
    return c.selectedText().replace(QChar(0x2029), QChar('\n'));
}
