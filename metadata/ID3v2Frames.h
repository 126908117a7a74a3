#pragma once
// The frames of an ID3v2 tag (versions 2.2, 2.3 and 2.4): walking the frame
// headers, undoing unsynchronisation, the frame flags (compression, encryption,
// grouping, data length), the four text encodings, and turning a frame of any
// version into the ID3v2.3 form the writer produces.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace meta {
class TByteSource;
}

namespace meta::id3 {

// Tag header flags.
constexpr uint8_t tfUnsync = 0x80;
constexpr uint8_t tfExtended = 0x40;
constexpr uint8_t tfFooter = 0x10;

// One frame header as stored.
struct TFrame {
    std::string ID;     // 3 characters (2.2) or 4
    uint8_t Status = 0; // first flag byte (0 in 2.2)
    uint8_t Format = 0; // second flag byte (0 in 2.2)
    int64_t Offset = 0; // of the payload in the byte source
    uint32_t Size = 0;  // of the payload as stored
};

// Walks the frames of a tag whose body (what follows the 10-byte header, the
// extended header included) lies in [start, end) of `src`.
class TFrameWalker {
  public:
    TFrameWalker(TByteSource& src, uint8_t version, uint8_t tagFlags, int64_t start, int64_t end);
    // The next frame; false at padding, garbage, the end, or a frame whose size
    // runs past the end of the tag (it and what follows are dropped).
    bool Next(TFrame& f);

  private:
    bool ValidHeaderAt(int64_t pos);
    TByteSource& FSrc;
    uint8_t FVersion;
    int64_t FPos;
    int64_t FEnd;
};

// Every FF 00 becomes FF.
std::string Resync(std::string_view s);

// What a frame holds once its flags are undone: unsynchronisation removed, the
// extra header bytes (group, encryption method, data length) skipped, compressed
// data inflated. At most `maxOut` bytes are produced. Nothing for an encrypted
// frame or one that cannot be inflated. `tagUnsync` is the 2.4 tag flag, which
// means every frame is unsynchronised (in 2.2 and 2.3 the caller resyncs the body).
std::optional<std::string> FrameContent(std::string_view stored, uint8_t version, const TFrame& f,
                                        bool tagUnsync, size_t maxOut);

// A text of encoding `enc` (0 ISO-8859-1, 1 UTF-16 with byte-order mark, 2
// UTF-16BE, 3 UTF-8) as its values, each in the ANSI code page, trimmed of
// controls and blanks, empty ones dropped, joined with "; ".
std::string TextToAnsi(uint8_t enc, std::string_view bytes);

// One stored text: its encoding byte and the bytes after it.
struct TText {
    uint8_t Enc = 0;
    std::string_view Bytes;
};
// The texts of one tag, each as TextToAnsi makes it, except that the 8-bit values
// (encoding 0, often a legacy code page rather than ISO-8859-1) of all of them are
// decoded together: the code page guess needs the whole tag's text, a short field
// alone is too little to tell GBK from Big5 or Shift-JIS.
// out[i] points to the string for texts[i], empty on entry.
void TextsToAnsi(const TText* texts, size_t n, std::string* const* out);
// Byte length of a string terminator in encoding `enc`.
inline size_t TerminatorSize(uint8_t enc) {
    return enc == 1 || enc == 2 ? 2 : 1;
}
// Offset of the first terminator of `enc` in `bytes` (aligned for UTF-16), or npos.
size_t FindTerminator(uint8_t enc, std::string_view bytes);

// A frame ready for an ID3v2.3 tag: its 4-character ID, both flag bytes in the
// 2.3 meaning, and the payload with whatever extra header bytes those flags call for.
struct TFrame23 {
    std::string ID;
    uint8_t Status = 0;
    uint8_t Format = 0;
    std::string Payload;
};

// The frame `f` (payload `stored`, read from a tag of `version`) in the 2.3 form,
// appended to `out`. A 2.3 frame is kept byte for byte; a 2.4 frame loses its
// unsynchronisation and data length, and its UTF-16BE and UTF-8 strings become
// UTF-16 with a byte-order mark; dates in TDRC and TDOR become TYER (TDAT, TIME)
// and TORY unless `existing` already holds those IDs; a 2.2 frame gets its 2.3 ID
// (a picture's image format becomes a MIME type). Frames without a 2.3 form
// (unknown 2.2 IDs, compressed frames that do not inflate) are dropped.
void AppendAsV23(const TFrame& f, std::string_view stored, uint8_t version, bool tagUnsync,
                 const std::vector<std::string>& existing, std::vector<TFrame23>& out);

// The text of a new frame of the writer: ISO-8859-1 when the ANSI text fits (or,
// in code page 936, as it is held), else UTF-16 with a byte-order mark. `prefix`
// (a language) follows the encoding byte; `terminated` adds an empty description.
std::string EncodeText(const std::string& prefix, bool terminated, const std::string& text);

} // namespace meta::id3
