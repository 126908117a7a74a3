#include "ui/ULyricView.h"

#include "platform/CodePage.h"

#include <QApplication>
#include <QTextBlock>
#include <QTextCursor>
#include <gtest/gtest.h>

namespace {

// What a byte range of the ANSI text is, as a person reads it: line breaks as '\n'.
QString Expected(const std::string& ansi, int start, int length) {
    std::string part = ansi.substr(start, length);
    std::string out;
    for (size_t i = 0; i < part.size(); ++i) {
        if (part[i] == '\r' && i + 1 < part.size() && part[i + 1] == '\n') continue;
        out += part[i] == '\r' ? '\n' : part[i];
    }
    return QString::fromStdString(plat::AnsiToUtf8(out));
}

// The characters (line breaks left out) drawn in `color`.
QString CharsIn(const TLyricView& view, const QColor& color) {
    QString out;
    for (QTextBlock b = view.document()->begin(); b.isValid(); b = b.next())
        for (auto it = b.begin(); !it.atEnd(); ++it)
            if (it.fragment().charFormat().foreground().color() == color) out += it.fragment().text();
    return out;
}

struct Range {
    int start, length;
};

void CheckRanges(const std::string& ansi, std::initializer_list<Range> ranges) {
    TLyricView view;
    view.resize(400, 300);
    view.SetAnsiText(ansi, Qt::black);
    for (const auto& r : ranges) {
        SCOPED_TRACE(testing::Message() << "start " << r.start << " length " << r.length);
        QString want = Expected(ansi, r.start, r.length);
        EXPECT_EQ(view.TextOfBytes(r.start, r.length), want);
        view.ColorAll(Qt::black);
        view.ColorBytes(r.start, r.length, Qt::red);
        QString red = want;
        red.remove('\n');
        EXPECT_EQ(CharsIn(view, Qt::red), red);
    }
}

} // namespace

TEST(LyricView, ByteRangesSelectExactlyTheirCharactersInUtf8) {
    plat::SetAnsiCodePage(plat::CP_UTF8);
    // Hello CRLF, two 3-byte characters CRLF, a 4-byte character (two UTF-16 units) and x CRLF,
    // then lone LF and CR line ends.
    std::string text = "Hello\r\n\xE4\xBD\xA0\xE5\xA5\xBD\r\n\xF0\x9F\x98\x80x\r\nend\nz\rw";
    CheckRanges(text, {{0, 7}, {7, 8}, {15, 7}, {22, 4}, {26, 2}, {28, 1}, {0, 29}, {19, 1}, {7, 3}});
}

TEST(LyricView, ByteRangesSelectExactlyTheirCharactersInGbk) {
    plat::SetAnsiCodePage(plat::CP_GBK);
    // Double-byte characters, one whose trail byte is '[' (0x81 0x5B), and an ASCII line.
    std::string text = "[\xC4\xE3\xBA\xC3]\r\n\x81\x5B\xB0\xA1 ok\r\nabc\r\n";
    CheckRanges(text, {{0, 8}, {8, 9}, {17, 5}, {1, 4}, {0, 22}});
    // A range that starts or ends on a trail byte covers the whole character.
    TLyricView view;
    view.SetAnsiText(text, Qt::black);
    EXPECT_EQ(view.TextOfBytes(9, 1), QString(QChar(0x4E55)));
    EXPECT_EQ(view.TextOfBytes(8, 1), QString(QChar(0x4E55)));
    plat::SetAnsiCodePage(plat::CP_UTF8);
}

TEST(LyricView, OffsetsOutsideTheTextAreClamped) {
    plat::SetAnsiCodePage(plat::CP_UTF8);
    TLyricView view;
    view.SetAnsiText("ab\r\ncd\r\n", Qt::black);
    EXPECT_EQ(view.DocPos(-5, false), 0);
    EXPECT_EQ(view.DocPos(100, true), 6);
    view.ColorBytes(4, 2000000000, Qt::red); // start + length past the end
    EXPECT_EQ(CharsIn(view, Qt::red), "cd");
    view.ColorBytes(0, -1, Qt::blue);
    EXPECT_EQ(CharsIn(view, Qt::blue), "");
}

TEST(LyricView, CaretLineCountsWrappedLines) {
    plat::SetAnsiCodePage(plat::CP_UTF8);
    TLyricView view;
    view.resize(300, 200);
    view.show();
    view.SetAnsiText("one\r\ntwo\r\nthree\r\n", Qt::black);
    EXPECT_EQ(view.LineCount(), 4); // the text ends with a line break: an empty last line
    view.PlaceCaret(5);
    EXPECT_EQ(view.CaretLine(), 1);
    EXPECT_FALSE(view.textCursor().hasSelection());

    std::string longLine;
    for (int i = 0; i < 60; ++i)
        longLine += "word ";
    view.SetAnsiText(longLine + "\r\nlast\r\n", Qt::black);
    int lines = view.LineCount();
    EXPECT_GT(lines, 3);
    view.PlaceCaret(static_cast<int>(longLine.size()) + 2);
    EXPECT_EQ(view.CaretLine(), lines - 2);
    EXPECT_GT(view.ScrollMax(), view.ClientHeight() / 2);
}
