#include "metadata/ID3v2Frames.h"

#include "metadata/ByteSource.h"
#include "metadata/Bytes.h"
#include "metadata/TagText.h"
#include "platform/CodePage.h"

#include <algorithm>
#include <cstring>
#include <type_traits>
#include <zlib.h>

namespace meta::id3 {

namespace {

uint32_t syncsafe32(const unsigned char* p) {
    return (uint32_t(p[0] & 0x7F) << 21) | (uint32_t(p[1] & 0x7F) << 14) | (uint32_t(p[2] & 0x7F) << 7) |
           uint32_t(p[3] & 0x7F);
}
std::string be32Bytes(uint32_t v) {
    return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
            static_cast<char>(v)};
}

bool idChar(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// Frame flag bits of 2.3 and 2.4.
constexpr uint8_t f23Compressed = 0x80, f23Encrypted = 0x40, f23Grouped = 0x20;
constexpr uint8_t f24Grouped = 0x40, f24Compressed = 0x08, f24Encrypted = 0x04, f24Unsync = 0x02,
                  f24DataLength = 0x01;

// Inflates zlib data; stops after `maxOut` bytes. Nothing when the data is broken
// before that many bytes (or its end) came out.
std::optional<std::string> inflateSome(std::string_view in, size_t maxOut) {
    z_stream z{};
    if (inflateInit(&z) != Z_OK) return std::nullopt;
    std::string out;
    char buf[16384];
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
    z.avail_in = static_cast<uInt>(std::min<size_t>(in.size(), 0x7FFFFFFF));
    int rc = Z_OK;
    while (out.size() < maxOut) {
        z.next_out = reinterpret_cast<Bytef*>(buf);
        z.avail_out = sizeof buf;
        rc = inflate(&z, Z_NO_FLUSH);
        out.append(buf, sizeof buf - z.avail_out);
        if (rc != Z_OK) break;
        if (z.avail_in == 0 && z.avail_out != 0) break; // input used up, stream unfinished
    }
    inflateEnd(&z);
    if (out.size() >= maxOut) {
        out.resize(maxOut);
        return out;
    }
    if (rc != Z_STREAM_END) return std::nullopt;
    return out;
}

// UTF-16 units of one string (no terminator) into `out` (room for half its bytes); a
// byte-order mark at its start decides the byte order, else `bigEndian`. Returns the count.
size_t utf16UnitsInto(std::string_view b, bool bigEndian, char16_t* out) {
    if (b.size() >= 2) {
        const auto b0 = static_cast<unsigned char>(b[0]), b1 = static_cast<unsigned char>(b[1]);
        if (b0 == 0xFF && b1 == 0xFE) {
            bigEndian = false;
            b.remove_prefix(2);
        } else if (b0 == 0xFE && b1 == 0xFF) {
            bigEndian = true;
            b.remove_prefix(2);
        }
    }
    size_t n = 0;
    for (size_t i = 0; i + 1 < b.size(); i += 2) {
        const auto x = static_cast<unsigned char>(b[i]), y = static_cast<unsigned char>(b[i + 1]);
        out[n++] = static_cast<char16_t>(bigEndian ? (x << 8) | y : (y << 8) | x);
    }
    return n;
}

std::u16string utf16Units(std::string_view b, bool bigEndian) {
    std::u16string u(b.size() / 2, u'\0');
    u.resize(utf16UnitsInto(b, bigEndian, u.data()));
    return u;
}

// UTF-8 as UTF-16 units; invalid bytes become U+FFFD, a sequence cut at the very
// end (a frame kept short) is dropped.
std::u16string utf8Units(std::string_view s) {
    std::u16string u;
    u.reserve(s.size());
    size_t i = 0;
    while (i < s.size()) {
        const auto c = static_cast<unsigned char>(s[i]);
        size_t n = 0;
        uint32_t cp = 0;
        if (c < 0x80) {
            u.push_back(c);
            ++i;
            continue;
        }
        if (c >= 0xC2 && c <= 0xDF) {
            n = 1;
            cp = c & 0x1F;
        } else if (c >= 0xE0 && c <= 0xEF) {
            n = 2;
            cp = c & 0x0F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            n = 3;
            cp = c & 0x07;
        } else {
            u.push_back(0xFFFD);
            ++i;
            continue;
        }
        if (i + n >= s.size()) {
            // Not all continuation bytes are there.
            bool allCont = true;
            for (size_t k = i + 1; k < s.size(); ++k)
                if ((static_cast<unsigned char>(s[k]) & 0xC0) != 0x80) allCont = false;
            if (allCont) break;
        }
        size_t k = 1;
        for (; k <= n && i + k < s.size(); ++k) {
            const auto d = static_cast<unsigned char>(s[i + k]);
            if ((d & 0xC0) != 0x80) break;
            cp = (cp << 6) | (d & 0x3F);
        }
        const bool overlong = (n == 2 && cp < 0x800) || (n == 3 && cp < 0x10000);
        if (k <= n || overlong || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
            u.push_back(0xFFFD);
            i += k;
            continue;
        }
        if (cp >= 0x10000) {
            cp -= 0x10000;
            u.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
            u.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
        } else {
            u.push_back(static_cast<char16_t>(cp));
        }
        i += n + 1;
    }
    return u;
}

// `s` without the controls and blanks at either end, as TrimControls makes it, but
// without a copy.
template <typename C> std::basic_string_view<C> trimmedView(std::basic_string_view<C> s) {
    size_t b = 0, e = s.size();
    while (b < e && static_cast<std::make_unsigned_t<C>>(s[b]) <= 0x20)
        ++b;
    while (e > b && static_cast<std::make_unsigned_t<C>>(s[e - 1]) <= 0x20)
        --e;
    return s.substr(b, e - b);
}

// One value of a Unicode encoding (1, 2 or 3) in the ANSI code page, trimmed.
std::string unicodeToAnsi(uint8_t enc, std::string_view v) {
    switch (enc) {
    case 3:
        if (plat::AnsiCodePage() == plat::CP_UTF8 && plat::IsValidUtf8(v)) return TrimControls(v);
        return Utf16TagToAnsi(trimmedView(std::u16string_view(utf8Units(v))));
    default: {
        // A tag's values are short: their units go to a local array rather than the heap.
        constexpr size_t LocalUnits = 256;
        if (v.size() / 2 <= LocalUnits) {
            char16_t units[LocalUnits];
            const size_t n = utf16UnitsInto(v, enc == 2, units);
            return Utf16TagToAnsi(trimmedView(std::u16string_view(units, n)));
        }
        return Utf16TagToAnsi(trimmedView(std::u16string_view(utf16Units(v, enc == 2))));
    }
    }
}

// Calls `each` with the strings of `bytes` in encoding `enc`, split at terminators
// (a terminator at the very end ends the last string, it starts no empty one).
template <typename F> void forEachValue(uint8_t enc, std::string_view bytes, F&& each) {
    const size_t t = TerminatorSize(enc);
    while (true) {
        const size_t at = FindTerminator(enc, bytes);
        if (at == std::string_view::npos) {
            each(bytes);
            return;
        }
        each(bytes.substr(0, at));
        bytes.remove_prefix(at + t);
        if (bytes.empty()) return;
    }
}

bool isAscii(std::string_view s) {
    unsigned char any = 0;
    for (char c : s)
        any |= static_cast<unsigned char>(c);
    return any < 0x80;
}

void appendValue(std::string& out, std::string_view a) {
    if (a.empty()) return;
    if (!out.empty()) out += "; ";
    out += a;
}

// TextsToAnsi over `n` texts, each text's values joined into out[i].
void textsToAnsi(const TText* texts, size_t n, std::string* const* out) {
    // The 8-bit values, trimmed, and the text each belongs to: decoded in one call at the end.
    // Plain ASCII reads the same in every code page and plays no part in the guess, so
    // it goes straight to its field unless a value before it in the same text waits.
    std::vector<std::string_view> legacy;
    std::vector<size_t> legacyOf;
    for (size_t i = 0; i < n; ++i) {
        const TText& t = texts[i];
        if (t.Bytes.empty()) continue;
        forEachValue(t.Enc, t.Bytes, [&](std::string_view v) {
            if (t.Enc == 0) {
                v = trimmedView(v);
                if (v.empty()) return;
                const bool waiting = !legacyOf.empty() && legacyOf.back() == i;
                if (!waiting && isAscii(v)) {
                    appendValue(*out[i], v);
                    return;
                }
                legacy.push_back(v);
                legacyOf.push_back(i);
            } else {
                appendValue(*out[i], unicodeToAnsi(t.Enc, v));
            }
        });
    }
    if (legacy.empty()) return;
    const std::vector<std::string> decoded = LegacyTagToAnsi(legacy);
    for (size_t k = 0; k < decoded.size(); ++k)
        appendValue(*out[legacyOf[k]], decoded[k]);
}

// The strings of `bytes` in encoding `enc`, split at terminators.
std::vector<std::string_view> splitValues(uint8_t enc, std::string_view bytes) {
    std::vector<std::string_view> out;
    const size_t t = TerminatorSize(enc);
    while (true) {
        const size_t at = FindTerminator(enc, bytes);
        if (at == std::string_view::npos) {
            out.push_back(bytes);
            break;
        }
        out.push_back(bytes.substr(0, at));
        bytes.remove_prefix(at + t);
        if (bytes.empty()) break;
    }
    return out;
}

// One string re-encoded as UTF-16 with a byte-order mark (little-endian), no terminator.
std::string asUtf16(uint8_t enc, std::string_view v) {
    std::u16string u;
    if (enc == 3)
        u = utf8Units(v);
    else if (enc == 0)
        for (char c : v)
            u.push_back(static_cast<unsigned char>(c));
    else
        u = utf16Units(v, enc == 2);
    std::string out = "\xFF\xFE";
    for (char16_t c : u) {
        out.push_back(static_cast<char>(c & 0xFF));
        out.push_back(static_cast<char>(c >> 8));
    }
    return out;
}

// Field layouts of the frames whose strings follow the encoding byte: 'e' the
// encoding byte, 'l' an ISO-8859-1 string with its terminator, 's' an encoded
// string with its terminator, 'S' encoded strings to the end, 'b' bytes to the
// end, 'y' synchronised text entries (string and time stamp) to the end, a digit
// that many fixed bytes.
const char* layoutOf(const std::string& id) {
    if (id == "TXXX") return "esS";
    if (id == "WXXX") return "esb";
    if (id == "COMM" || id == "USLT") return "e3sS";
    if (id == "USER") return "e3S";
    if (id == "APIC") return "el1sb";
    if (id == "GEOB") return "elssb";
    if (id == "SYLT") return "e311sy";
    if (id == "OWNE") return "el8S";
    if (id == "COMR") return "el8l1sslb";
    if (id == "IPLS" || (id.size() == 4 && id[0] == 'T')) return "eS";
    return nullptr;
}

// `content` (encoding byte first) with every encoded string as UTF-16 with a
// byte-order mark; unchanged when already in encoding 0 or 1, or its layout is unknown.
std::string reencodeForV23(const std::string& id, const std::string& content) {
    const char* layout = layoutOf(id);
    if (!layout || content.empty()) return content;
    const auto enc = static_cast<uint8_t>(content[0]);
    if (enc != 2 && enc != 3) return content;
    std::string_view in(content);
    in.remove_prefix(1);
    std::string out(1, '\1');
    auto takeString = [&](uint8_t e) {
        const size_t at = FindTerminator(e, in);
        std::string_view v = in.substr(0, at);
        in.remove_prefix(at == std::string_view::npos ? in.size() : at + TerminatorSize(e));
        return v;
    };
    for (const char* p = layout + 1; *p; ++p) {
        const char c = *p;
        if (c >= '1' && c <= '9') {
            const size_t n = std::min<size_t>(static_cast<size_t>(c - '0'), in.size());
            out.append(in.substr(0, n));
            in.remove_prefix(n);
        } else if (c == 'l') {
            out.append(takeString(0));
            out.push_back('\0');
        } else if (c == 's') {
            out += asUtf16(enc, takeString(enc));
            out.append(2, '\0');
        } else if (c == 'S') {
            const auto values = splitValues(enc, in);
            for (size_t i = 0; i < values.size(); ++i) {
                if (i) out.append(2, '\0');
                out += asUtf16(enc, values[i]);
            }
            in = {};
        } else if (c == 'b') {
            out.append(in);
            in = {};
        } else if (c == 'y') {
            while (!in.empty()) {
                out += asUtf16(enc, takeString(enc));
                out.append(2, '\0');
                const size_t n = std::min<size_t>(4, in.size());
                out.append(in.substr(0, n));
                in.remove_prefix(n);
            }
        }
    }
    return out;
}

bool digits(std::string_view s, size_t from, size_t n) {
    if (s.size() < from + n) return false;
    for (size_t i = from; i < from + n; ++i)
        if (s[i] < '0' || s[i] > '9') return false;
    return true;
}

// 2.2 frame IDs with a 2.3 counterpart of the same layout (PIC is converted apart).
const char* const V22Map[][2] = {
    {"BUF", "RBUF"}, {"CNT", "PCNT"}, {"COM", "COMM"}, {"CRA", "AENC"}, {"ETC", "ETCO"}, {"EQU", "EQUA"},
    {"GEO", "GEOB"}, {"IPL", "IPLS"}, {"MCI", "MCDI"}, {"MLL", "MLLT"}, {"POP", "POPM"}, {"REV", "RVRB"},
    {"RVA", "RVAD"}, {"SLT", "SYLT"}, {"STC", "SYTC"}, {"TAL", "TALB"}, {"TBP", "TBPM"}, {"TCM", "TCOM"},
    {"TCO", "TCON"}, {"TCR", "TCOP"}, {"TDA", "TDAT"}, {"TDY", "TDLY"}, {"TEN", "TENC"}, {"TFT", "TFLT"},
    {"TIM", "TIME"}, {"TKE", "TKEY"}, {"TLA", "TLAN"}, {"TLE", "TLEN"}, {"TMT", "TMED"}, {"TOA", "TOPE"},
    {"TOF", "TOFN"}, {"TOL", "TOLY"}, {"TOR", "TORY"}, {"TOT", "TOAL"}, {"TP1", "TPE1"}, {"TP2", "TPE2"},
    {"TP3", "TPE3"}, {"TP4", "TPE4"}, {"TPA", "TPOS"}, {"TPB", "TPUB"}, {"TRC", "TSRC"}, {"TRD", "TRDA"},
    {"TRK", "TRCK"}, {"TSI", "TSIZ"}, {"TSS", "TSSE"}, {"TT1", "TIT1"}, {"TT2", "TIT2"}, {"TT3", "TIT3"},
    {"TXT", "TEXT"}, {"TXX", "TXXX"}, {"TYE", "TYER"}, {"UFI", "UFID"}, {"ULT", "USLT"}, {"WAF", "WOAF"},
    {"WAR", "WOAR"}, {"WAS", "WOAS"}, {"WCM", "WCOM"}, {"WCP", "WCOP"}, {"WPB", "WPUB"}, {"WXX", "WXXX"},
};

} // namespace

TFrameWalker::TFrameWalker(TByteSource& src, uint8_t version, uint8_t tagFlags, int64_t start, int64_t end)
    : FSrc(src), FVersion(version), FPos(start), FEnd(end) {
    if (version < 3 || !(tagFlags & tfExtended)) return;
    unsigned char h[4];
    if (FSrc.ReadAt(FPos, h, 4) != 4) {
        FPos = FEnd;
        return;
    }
    // 2.3 counts the extended header without its size field, 2.4 with it.
    const int64_t n = version == 3 ? int64_t(BE32(h)) + 4 : int64_t(syncsafe32(h));
    if (n < 4 || n > FEnd - FPos)
        FPos = FEnd;
    else
        FPos += n;
}

bool TFrameWalker::ValidHeaderAt(int64_t pos) {
    if (pos >= FEnd) return pos == FEnd;
    unsigned char id[4];
    if (FSrc.ReadAt(pos, id, 4) != 4) return false;
    if (id[0] == 0) return true; // padding
    for (unsigned char c : id)
        if (!idChar(c)) return false;
    return true;
}

bool TFrameWalker::Next(TFrame& f) {
    const int64_t headerLen = FVersion == 2 ? 6 : 10;
    if (FPos >= FEnd || FEnd - FPos < headerLen) return false;
    unsigned char copy[10];
    const unsigned char* h = FSrc.Held(FPos, headerLen);
    if (!h) {
        if (FSrc.ReadAt(FPos, copy, headerLen) != headerLen) return false;
        h = copy;
    }
    if (h[0] < 'A' || h[0] > 'Z') return false; // padding or garbage
    uint32_t size = 0;
    if (FVersion == 2) {
        size = (uint32_t(h[3]) << 16) | (uint32_t(h[4]) << 8) | h[5];
    } else {
        size = BE32(h + 4);
        if (FVersion == 4 && !((h[4] | h[5] | h[6] | h[7]) & 0x80)) {
            // 2.4 sizes are 7-bit groups; some writers put plain numbers there. Take
            // the plain one only when the 7-bit reading lands on no frame and it does.
            const uint32_t safe = syncsafe32(h + 4);
            const bool plain =
                safe != size && !ValidHeaderAt(FPos + 10 + safe) && ValidHeaderAt(FPos + 10 + int64_t(size));
            if (!plain) size = safe;
        }
    }
    const int64_t payload = FPos + headerLen;
    if (int64_t(size) > FEnd - payload) {
        FPos = FEnd;
        return false; // runs past the tag's end
    }
    f.ID.assign(reinterpret_cast<const char*>(h), static_cast<size_t>(FVersion == 2 ? 3 : 4));
    f.Status = FVersion == 2 ? 0 : h[8];
    f.Format = FVersion == 2 ? 0 : h[9];
    f.Offset = payload;
    f.Size = size;
    FPos = payload + int64_t(size);
    return true;
}

std::string Resync(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        out.push_back(s[i]);
        if (static_cast<unsigned char>(s[i]) == 0xFF && i + 1 < s.size() && s[i + 1] == '\0') ++i;
    }
    return out;
}

std::optional<std::string> FrameContent(std::string_view stored, uint8_t version, const TFrame& f,
                                        bool tagUnsync, size_t maxOut) {
    if (version == 2) return std::string(stored.substr(0, maxOut));
    std::string buf;
    std::string_view s = stored;
    bool compressed = false;
    if (version == 3) {
        if (f.Format & f23Encrypted) return std::nullopt;
        compressed = (f.Format & f23Compressed) != 0;
        const size_t extra = (compressed ? 4 : 0) + ((f.Format & f23Grouped) ? 1 : 0);
        if (s.size() < extra) return std::nullopt;
        s.remove_prefix(extra);
    } else {
        if (f.Format & f24Encrypted) return std::nullopt;
        if ((f.Format & f24Unsync) || tagUnsync) {
            buf = Resync(s);
            s = buf;
        }
        compressed = (f.Format & f24Compressed) != 0;
        const size_t extra = ((f.Format & f24Grouped) ? 1 : 0) + ((f.Format & f24DataLength) ? 4 : 0);
        if (s.size() < extra) return std::nullopt;
        s.remove_prefix(extra);
    }
    if (compressed) return inflateSome(s, maxOut);
    return std::string(s.substr(0, maxOut));
}

size_t FindTerminator(uint8_t enc, std::string_view bytes) {
    if (TerminatorSize(enc) == 1) return bytes.find('\0');
    for (size_t i = 0; i + 1 < bytes.size(); i += 2)
        if (bytes[i] == '\0' && bytes[i + 1] == '\0') return i;
    return std::string_view::npos;
}

std::string TextToAnsi(uint8_t enc, std::string_view bytes) {
    const TText t{enc, bytes};
    std::string out;
    std::string* const to = &out;
    textsToAnsi(&t, 1, &to);
    return out;
}

void TextsToAnsi(const TText* texts, size_t n, std::string* const* out) {
    textsToAnsi(texts, n, out);
}

void AppendAsV23(const TFrame& f, std::string_view stored, uint8_t version, bool tagUnsync,
                 const std::vector<std::string>& existing, std::vector<TFrame23>& out) {
    if (version == 3) {
        out.push_back({f.ID, f.Status, f.Format, std::string(stored)});
        return;
    }
    if (version == 2) {
        TFrame23 g;
        std::string content(stored);
        if (f.ID == "PIC") {
            // Image format "JPG" -> MIME type "image/jpeg".
            if (content.size() < 4) return;
            std::string fmt = plat::LowerAscii(content.substr(1, 3));
            while (!fmt.empty() && fmt.back() == '\0')
                fmt.pop_back();
            if (fmt == "jpg") fmt = "jpeg";
            g.ID = "APIC";
            g.Payload = content.substr(0, 1) + "image/" + fmt + '\0' + content.substr(4);
            out.push_back(std::move(g));
            return;
        }
        for (const auto& m : V22Map)
            if (f.ID == m[0]) {
                out.push_back({m[1], 0, 0, std::move(content)});
                return;
            }
        return; // no 2.3 counterpart
    }

    // 2.4: status bits move one place left; the format byte is rebuilt.
    TFrame23 g;
    g.ID = f.ID;
    g.Status = static_cast<uint8_t>((f.Status & 0x70) << 1);
    if (f.Format & f24Encrypted) {
        // Kept as it is, in the 2.3 layout: decompressed size, method, group.
        std::string buf = ((f.Format & f24Unsync) || tagUnsync) ? Resync(stored) : std::string(stored);
        std::string_view s = buf;
        const bool grouped = (f.Format & f24Grouped) != 0, hasLength = (f.Format & f24DataLength) != 0;
        const bool compressed = (f.Format & f24Compressed) != 0;
        const size_t extra = (grouped ? 1 : 0) + 1 + (hasLength ? 4 : 0);
        if (s.size() < extra || (compressed && !hasLength)) return;
        const char group = grouped ? s[0] : '\0';
        const char method = s[grouped ? 1 : 0];
        const uint32_t length =
            hasLength ? syncsafe32(reinterpret_cast<const unsigned char*>(s.data()) + (grouped ? 2 : 1)) : 0;
        s.remove_prefix(extra);
        g.Format = static_cast<uint8_t>(f23Encrypted | (compressed ? f23Compressed : 0) |
                                        (grouped ? f23Grouped : 0));
        if (compressed) g.Payload += be32Bytes(length);
        g.Payload += method;
        if (grouped) g.Payload += group;
        g.Payload.append(s);
        out.push_back(std::move(g));
        return;
    }
    // Compressed frames are stored inflated, so their text can be converted.
    constexpr size_t MaxInflated = size_t(64) << 20;
    auto content = FrameContent(stored, version, f, tagUnsync, MaxInflated);
    if (!content) return;
    if (f.Format & f24Grouped) {
        const std::string group = Resync(stored.substr(0, 2));
        g.Format = f23Grouped;
        g.Payload += group.empty() ? '\0' : group[0];
    }
    std::string text = reencodeForV23(f.ID, *content);

    auto has = [&existing](const char* id) {
        return std::find(existing.begin(), existing.end(), id) != existing.end();
    };
    if ((f.ID == "TDRC" && !has("TYER")) || (f.ID == "TDOR" && !has("TORY"))) {
        // "yyyy[-MM[-dd[THH[:mm[:ss]]]]]" -> TYER "yyyy", TDAT "ddMM", TIME "HHmm".
        std::string date =
            text.empty() ? "" : TextToAnsi(static_cast<uint8_t>(text[0]), std::string_view(text).substr(1));
        const size_t semi = date.find(';');
        if (semi != std::string::npos) date.resize(semi);
        if (digits(date, 0, 4)) {
            out.push_back(
                {f.ID == "TDRC" ? "TYER" : "TORY", g.Status, 0, std::string(1, '\0') + date.substr(0, 4)});
            if (f.ID == "TDRC" && digits(date, 5, 2) && digits(date, 8, 2) && !has("TDAT"))
                out.push_back(
                    {"TDAT", g.Status, 0, std::string(1, '\0') + date.substr(8, 2) + date.substr(5, 2)});
            if (f.ID == "TDRC" && digits(date, 11, 2) && digits(date, 14, 2) && !has("TIME"))
                out.push_back(
                    {"TIME", g.Status, 0, std::string(1, '\0') + date.substr(11, 2) + date.substr(14, 2)});
            return;
        }
    }
    g.Payload += text;
    out.push_back(std::move(g));
}

std::string EncodeText(const std::string& prefix, bool terminated, const std::string& text) {
    bool ascii = true;
    for (char c : text)
        if (static_cast<unsigned char>(c) >= 0x80) ascii = false;
    // Code page 936 text goes out as it is held with encoding 0, as it always has.
    if (ascii || plat::AnsiCodePage() == plat::CP_GBK)
        return std::string(1, '\0') + prefix + (terminated ? std::string(1, '\0') : "") + text;
    // In UTF-8 mode encoding 0 would mislabel UTF-8 as ISO-8859-1: text beyond
    // Latin-1 goes out as UTF-16 with a byte-order mark.
    std::u16string units = plat::AnsiToUtf16(text);
    bool latin1 = true;
    for (char16_t u : units)
        if (u > 0xFF) latin1 = false;
    if (latin1) {
        std::string bytes;
        for (char16_t u : units)
            bytes.push_back(static_cast<char>(u));
        return std::string(1, '\0') + prefix + (terminated ? std::string(1, '\0') : "") + bytes;
    }
    std::string out(1, '\1');
    out += prefix;
    if (terminated) out += std::string("\xFF\xFE\0\0", 4); // empty description with its own mark
    out += "\xFF\xFE";
    for (char16_t u : units) {
        out.push_back(static_cast<char>(u & 0xFF));
        out.push_back(static_cast<char>(u >> 8));
    }
    return out;
}

} // namespace meta::id3
