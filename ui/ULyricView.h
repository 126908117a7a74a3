#pragma once
// Read-only, centred text view for lyrics whose line ranges are given as byte
// offsets into the ANSI text (a CR LF pair counts two bytes, a double-byte
// character two, a UTF-8 character one to four). It keeps a map from every
// byte offset to the document position, so a byte range selects exactly the
// characters it covers.
#include <QColor>
#include <QTextEdit>

#include <string>
#include <vector>

class TLyricView : public QTextEdit {
    Q_OBJECT
  public:
    explicit TLyricView(QWidget* parent = nullptr);

    // Shows `ansi` in `color`; every line break form (CR LF, LF, CR) is one paragraph break.
    void SetAnsiText(const std::string& ansi, const QColor& color);
    const std::string& AnsiText() const { return FAnsi; }

    // Document position of a byte offset; an offset inside a character goes to its
    // start (`roundUp` false) or past it (`roundUp` true). Offsets are clamped.
    int DocPos(int byteOffset, bool roundUp) const;
    // Colours the characters covered by the byte range [start, start + length).
    void ColorBytes(int start, int length, const QColor& color);
    // Recolours the whole text.
    void ColorAll(const QColor& color);
    // Caret to the byte offset, nothing selected.
    void PlaceCaret(int byteOffset);
    // Laid-out (wrapped) lines of the document, and the line of the caret, from 0.
    int LineCount() const;
    int CaretLine() const;
    // The vertical scroll range: the laid-out content height in pixels.
    int ScrollMax() const;
    int ClientHeight() const;
    void SetScrollPos(int pos);
    int ScrollPos() const;
    // The text of a byte range as the view shows it (tests compare it with the ANSI bytes).
    QString TextOfBytes(int start, int length) const;

  private:
    void EnsureLayout() const;

    std::string FAnsi;
    std::vector<int> FFloor; // byte offset -> position, for offsets 0..size
    std::vector<int> FCeil;
};
