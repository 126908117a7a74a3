#include "platform/CodePage.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <clocale>
#include <cstdlib>
#include <iconv.h>
#include <iterator>
#include <langinfo.h>
#include <stdexcept>
#include <uchardet/uchardet.h>
#include <vector>

namespace plat {

namespace {
std::atomic<int> g_codePage{0};

int codePageFromCodeset(std::string cs) {
    cs = UpperAscii(cs);
    if (cs == "GBK" || cs == "GB2312" || cs == "GB18030" || cs == "EUC-CN" || cs == "CP936") return CP_GBK;
    return CP_UTF8;
}

} // namespace

int DetectAnsiCodePage() {
    std::string codeset;
    // Read the codeset of the environment's locale without changing the process's own locale.
    const char* vars[] = {"LC_ALL", "LC_CTYPE", "LANG"};
    for (const char* v : vars) {
        const char* val = std::getenv(v);
        if (val && *val) {
            std::string s = val;
            auto dot = s.find('.');
            if (dot != std::string::npos) {
                codeset = s.substr(dot + 1);
                auto at = codeset.find('@');
                if (at != std::string::npos) codeset.resize(at);
            } else if (s.rfind("zh_CN", 0) == 0) {
                codeset = "GB2312";
            }
            break;
        }
    }
    int cp = codePageFromCodeset(codeset);
    g_codePage = cp;
    return cp;
}

int AnsiCodePage() {
    int cp = g_codePage.load();
    return cp ? cp : DetectAnsiCodePage();
}

void SetAnsiCodePage(int cp) {
    g_codePage = (cp == CP_GBK) ? CP_GBK : CP_UTF8;
}

bool IsDBCSLeadByte(unsigned char b) {
    return AnsiCodePage() == CP_GBK && b >= 0x81 && b <= 0xFE;
}

bool IsValidUtf8(std::string_view s) {
    size_t i = 0, n = s.size();
    while (i < n) {
        auto c = static_cast<unsigned char>(s[i]);
        size_t len;
        uint32_t cp;
        if (c < 0x80) {
            ++i;
            continue;
        }
        if (c >= 0xC2 && c <= 0xDF) {
            len = 2;
            cp = c & 0x1F;
        } else if (c >= 0xE0 && c <= 0xEF) {
            len = 3;
            cp = c & 0x0F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            len = 4;
            cp = c & 0x07;
        } else
            return false;
        if (n - i < len) return false;
        for (size_t k = 1; k < len; ++k) {
            auto cc = static_cast<unsigned char>(s[i + k]);
            if ((cc & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (cc & 0x3F);
        }
        if ((len == 3 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) ||
            (len == 4 && (cp < 0x10000 || cp > 0x10FFFF)))
            return false;
        i += len;
    }
    return true;
}

namespace {
// Converters stay open for the life of the thread: glibc loads its converter modules
// on every iconv_open, which used to cost more than the tag reading itself.
class TConverterCache {
  public:
    TConverterCache() = default;
    TConverterCache(const TConverterCache&) = delete;
    TConverterCache& operator=(const TConverterCache&) = delete;
    ~TConverterCache() {
        for (auto& e : FEntries)
            iconv_close(e.cd);
    }
    iconv_t Get(const char* from, const char* to) {
        for (auto& e : FEntries)
            if (e.from == from && e.to == to) {
                iconv(e.cd, nullptr, nullptr, nullptr, nullptr); // back to the initial state
                return e.cd;
            }
        iconv_t cd = iconv_open(to, from);
        // iconv reports failure as (iconv_t)-1; the cast only builds that sentinel.
        if (cd == reinterpret_cast<iconv_t>(-1)) // NOLINT(performance-no-int-to-ptr)
            throw std::runtime_error(std::string("iconv: no conversion from ") + from + " to " + to);
        FEntries.push_back({from, to, cd});
        return cd;
    }

  private:
    struct Entry {
        std::string from, to;
        iconv_t cd;
    };
    std::vector<Entry> FEntries;
};

TConverterCache& converters() {
    thread_local TConverterCache cache;
    return cache;
}

void appendUtf8(std::string& out, uint32_t cp) {
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

// UTF-16 units to UTF-8 without iconv; an unpaired surrogate becomes '?', as iconv's
// replacement below would make it.
template <class Unit> std::string utf16ToUtf8(size_t n, Unit unit) {
    std::string out;
    out.reserve(n + n / 2);
    for (size_t i = 0; i < n; ++i) {
        const uint32_t u = unit(i);
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < n) {
            const uint32_t lo = unit(i + 1);
            if (lo >= 0xDC00 && lo <= 0xDFFF) {
                appendUtf8(out, 0x10000 + ((u - 0xD800) << 10) + (lo - 0xDC00));
                ++i;
                continue;
            }
        }
        if (u >= 0xD800 && u <= 0xDFFF)
            out.push_back('?');
        else
            appendUtf8(out, u);
    }
    return out;
}
} // namespace

std::string ConvertCodePage(std::string_view text, const char* from, const char* to) {
    if (text.empty()) return {};
    iconv_t cd = converters().Get(from, to);
    std::string out;
    out.resize(text.size() * 4 + 16);
    char* in = const_cast<char*>(text.data());
    size_t inLeft = text.size();
    size_t outPos = 0;
    const bool toUtf16 = std::string_view(to).rfind("UTF-16", 0) == 0;
    const bool fromUtf16 = std::string_view(from).rfind("UTF-16", 0) == 0;
    while (inLeft > 0) {
        char* op = out.data() + outPos;
        size_t outLeft = out.size() - outPos;
        size_t r = iconv(cd, &in, &inLeft, &op, &outLeft);
        outPos = out.size() - outLeft;
        if (r != static_cast<size_t>(-1)) break;
        if (errno == E2BIG) {
            out.resize(out.size() * 2);
        } else {
            // Invalid or incomplete sequence: keep a visible marker and go on with the next byte.
            if (out.size() - outPos < 8) out.resize(out.size() * 2);
            out[outPos++] = '?';
            if (toUtf16) out[outPos++] = 0;
            const size_t skip = std::min<size_t>(fromUtf16 && inLeft >= 2 ? 2 : 1, inLeft);
            in += skip;
            inLeft -= skip;
        }
    }
    // Flush any shift state.
    char* op = out.data() + outPos;
    size_t outLeft = out.size() - outPos;
    iconv(cd, nullptr, nullptr, &op, &outLeft);
    outPos = out.size() - outLeft;
    out.resize(outPos);
    return out;
}

std::string Utf16LEBytesToAnsi(std::string_view bytes) {
    if (AnsiCodePage() == CP_GBK) return ConvertCodePage(bytes, "UTF-16LE", "GBK");
    std::string out = utf16ToUtf8(bytes.size() / 2, [&](size_t i) {
        return uint32_t(static_cast<unsigned char>(bytes[2 * i])) |
               (uint32_t(static_cast<unsigned char>(bytes[2 * i + 1])) << 8);
    });
    if (bytes.size() % 2) out.push_back('?'); // half a unit
    return out;
}

std::string Utf16ToAnsi(std::u16string_view s) {
    if (AnsiCodePage() == CP_UTF8) return utf16ToUtf8(s.size(), [&](size_t i) { return uint32_t(s[i]); });
    std::string bytes;
    bytes.reserve(s.size() * 2);
    for (char16_t c : s) {
        bytes.push_back(static_cast<char>(c & 0xFF));
        bytes.push_back(static_cast<char>(c >> 8));
    }
    return ConvertCodePage(bytes, "UTF-16LE", "GBK");
}

std::u16string AnsiToUtf16(std::string_view s) {
    std::u16string out;
    if (AnsiCodePage() == CP_UTF8) {
        // Direct decoding; a byte that does not start a valid sequence becomes '?'.
        out.reserve(s.size());
        size_t i = 0;
        while (i < s.size()) {
            const size_t len = CharLenAt(s, i);
            const auto c = static_cast<unsigned char>(s[i]);
            if (len == 1 && c >= 0x80) {
                out.push_back(u'?');
            } else if (len == 1) {
                out.push_back(c);
            } else if (!IsValidUtf8(s.substr(i, len))) {
                out.push_back(u'?');
                ++i;
                continue;
            } else {
                uint32_t cp = c & (len == 2 ? 0x1F : len == 3 ? 0x0F : 0x07);
                for (size_t k = 1; k < len; ++k)
                    cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
                if (cp >= 0x10000) {
                    cp -= 0x10000;
                    out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
                    out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
                } else {
                    out.push_back(static_cast<char16_t>(cp));
                }
            }
            i += len;
        }
        return out;
    }
    std::string bytes = ConvertCodePage(s, "GBK", "UTF-16LE");
    out.reserve(bytes.size() / 2);
    for (size_t i = 0; i + 1 < bytes.size(); i += 2)
        out.push_back(static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                            (static_cast<unsigned char>(bytes[i + 1]) << 8)));
    return out;
}

std::string Latin1ToAnsi(std::string_view s) {
    if (AnsiCodePage() == CP_GBK) return std::string(s);
    std::string out;
    out.reserve(s.size() * 2);
    for (char c : s)
        appendUtf8(out, static_cast<unsigned char>(c));
    return out;
}

std::string Cp1252ToUtf8(std::string_view s) {
    // 0x80-0x9F as Windows-1252 has them (the five unassigned ones keep their Latin-1 value).
    static constexpr uint16_t high[32] = {0x20AC, 0x81,   0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                          0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x8D,   0x017D, 0x8F,
                                          0x90,   0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                          0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x9D,   0x017E, 0x0178};
    std::string out;
    out.reserve(s.size() * 2);
    for (char ch : s) {
        const auto c = static_cast<unsigned char>(ch);
        appendUtf8(out, c >= 0x80 && c < 0xA0 ? high[c - 0x80] : c);
    }
    return out;
}

std::string AnsiToUtf8(std::string_view s) {
    if (AnsiCodePage() == CP_UTF8) return std::string(s);
    return ConvertCodePage(s, "GBK", "UTF-8");
}

std::string Utf8ToAnsi(std::string_view s) {
    if (AnsiCodePage() == CP_UTF8) return std::string(s);
    return ConvertCodePage(s, "UTF-8", "GBK");
}

std::string AnsiToGB2312(std::string_view s) {
    if (AnsiCodePage() == CP_GBK) return std::string(s);
    return ConvertCodePage(s, "UTF-8", "GBK");
}

std::string GB2312ToAnsi(std::string_view s) {
    if (AnsiCodePage() == CP_GBK) return std::string(s);
    return ConvertCodePage(s, "GBK", "UTF-8");
}

size_t CharLenAt(std::string_view s, size_t i) {
    if (i >= s.size()) return 0;
    auto c = static_cast<unsigned char>(s[i]);
    size_t len = 1;
    if (AnsiCodePage() == CP_GBK) {
        len = (c >= 0x81 && c <= 0xFE) ? 2 : 1;
    } else if (c >= 0xF0 && c <= 0xF4) {
        len = 4;
    } else if (c >= 0xE0) {
        len = (c <= 0xEF) ? 3 : 1;
    } else if (c >= 0xC2 && c <= 0xDF) {
        len = 2;
    }
    if (len > 1 && AnsiCodePage() == CP_UTF8) {
        // A malformed sequence counts its bytes one by one.
        for (size_t k = 1; k < len; ++k)
            if (i + k >= s.size() || (static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return 1;
    }
    return std::min(len, s.size() - i);
}

size_t SafePrefixLen(std::string_view s, size_t maxBytes) {
    if (maxBytes >= s.size()) return s.size();
    size_t i = 0;
    while (i < maxBytes) {
        size_t l = CharLenAt(s, i);
        if (i + l > maxBytes) break;
        i += l;
    }
    return i;
}

std::string Trim(std::string_view s) {
    size_t b = 0, e = s.size();
    while (b < e && static_cast<unsigned char>(s[b]) <= 0x20)
        ++b;
    while (e > b && static_cast<unsigned char>(s[e - 1]) <= 0x20)
        --e;
    return std::string(s.substr(b, e - b));
}

std::string UpperAscii(std::string s) {
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return s;
}

std::string LowerAscii(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

} // namespace plat

// --- Legacy tag text --------------------------------------------------------------

namespace plat {

namespace {
struct TCodePageEntry {
    TTagCodePage page;
    const char* iconvName; // nullptr: converted here
};

// Supersets where Windows has one (CP936 -> GB18030, CP950, CP932, CP949), since
// that is what the tagging programs of those systems wrote.
const TCodePageEntry kCodePages[] = {
    {{"auto", "Automatic"}, nullptr},
    {{"latin1", "Western (Latin-1, Windows-1252)"}, nullptr},
    {{"windows-1250", "Central European (Windows-1250)"}, "CP1250"},
    {{"windows-1251", "Cyrillic (Windows-1251)"}, "CP1251"},
    {{"koi8-r", "Cyrillic (KOI8-R)"}, "KOI8-R"},
    {{"windows-1253", "Greek (Windows-1253)"}, "CP1253"},
    {{"gbk", "Chinese Simplified (GBK)"}, "GB18030"},
    {{"big5", "Chinese Traditional (Big5)"}, "CP950"},
    {{"shift_jis", "Japanese (Shift-JIS)"}, "CP932"},
    {{"euc-kr", "Korean (EUC-KR)"}, "CP949"},
};

std::atomic<int> g_tagCodePage{0}; // index into kCodePages

const TCodePageEntry* findCodePage(std::string_view name) {
    const std::string lower = LowerAscii(std::string(name));
    for (const auto& e : kCodePages)
        if (lower == e.page.Name) return &e;
    return nullptr;
}

class TDetector {
  public:
    TDetector() : FHandle(uchardet_new()) {}
    ~TDetector() { uchardet_delete(FHandle); }
    TDetector(const TDetector&) = delete;
    TDetector& operator=(const TDetector&) = delete;
    std::string Detect(std::string_view bytes) {
        uchardet_reset(FHandle);
        if (uchardet_handle_data(FHandle, bytes.data(), bytes.size()) != 0) return {};
        uchardet_data_end(FHandle);
        const char* cs = uchardet_get_charset(FHandle);
        return cs ? cs : "";
    }

  private:
    uchardet_t FHandle;
};

bool high(unsigned char c) {
    return c >= 0x80;
}

// Windows-1252 letters: what a high byte in Western text nearly always is.
bool westernLetter(unsigned char c) {
    return (c >= 0xC0 && c != 0xD7 && c != 0xF7) || c == 0x83 || c == 0x8A || c == 0x8C || c == 0x8E ||
           c == 0x9A || c == 0x9C || c == 0x9E || c == 0x9F;
}
// Signs that stand next to words in Western titles: quotes, dashes, ellipsis, inverted
// marks, no-break space.
bool westernPunctuation(unsigned char c) {
    return c == 0x85 || c == 0x8B || c == 0x9B || (c >= 0x91 && c <= 0x94) || c == 0x96 || c == 0x97 ||
           c == 0xA0 || c == 0xA1 || c == 0xAB || c == 0xBB || c == 0xBF;
}
bool asciiLetter(unsigned char c) {
    return (c | 0x20) >= 'a' && (c | 0x20) <= 'z';
}

// Whether the bytes read as ordinary Western text: high bytes alone or in pairs of
// letters (words like "Ærø", "Çà", "Björk", "Œuvre"); a sign glued to a letter only
// when it is punctuation. Double-byte and Cyrillic text makes longer runs of high
// bytes, or pairs of a sign and an ASCII letter (Big5 and Shift-JIS trail bytes).
bool looksWestern(std::string_view s) {
    auto at = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
    size_t i = 0;
    while (i < s.size()) {
        if (!high(at(i))) {
            ++i;
            continue;
        }
        size_t j = i;
        while (j < s.size() && high(at(j)))
            ++j;
        // Quotes and dashes around a word ("«Ça") are not part of it.
        size_t b = i, e = j;
        while (b < e && westernPunctuation(at(b)))
            ++b;
        while (e > b && westernPunctuation(at(e - 1)))
            --e;
        const size_t core = e - b;
        if (core > 2) return false;
        for (size_t k = b; k < e; ++k) {
            if (westernLetter(at(k))) continue;
            if (core == 2) return false;
            // A lone sign: fine beside a blank or digit ("20 °", "©2001"), not glued to letters.
            const bool glued = (j < s.size() && asciiLetter(at(j))) || (i > 0 && asciiLetter(at(i - 1)));
            if (glued) return false;
        }
        i = j;
    }
    return true;
}

// How well the bytes read in one code page: points per double-byte character, 4 for the
// characters that make up nearly all ordinary text (the first level of hanzi, kana,
// hangul), 2 or 1 for rarer ones, 0 for symbols; -1 when the bytes are not valid in it.
using Scorer = int (*)(std::string_view);

template <class Pair> int scoreDoubleByte(std::string_view s, Pair pair) {
    int score = 0;
    for (size_t i = 0; i < s.size();) {
        const auto c = static_cast<unsigned char>(s[i]);
        if (c < 0x80) {
            ++i;
            continue;
        }
        // Asked with no trail byte: the points of a one-byte character, -1 for a lead
        // byte, below -1 for a byte the code page does not use at all.
        const int single = pair(c, -1);
        if (single < -1) return -1;
        if (single >= 0) {
            score += single;
            ++i;
            continue;
        }
        if (i + 1 >= s.size()) return -1;
        const int p = pair(c, static_cast<unsigned char>(s[i + 1]));
        if (p < 0) return -1;
        score += p;
        i += 2;
    }
    return score;
}

int scoreGbk(std::string_view s) {
    return scoreDoubleByte(s, [](int c, int t) {
        if (t < 0) return c == 0x80 || c == 0xFF ? -100 : -1;
        if (c > 0xFE || t < 0x40 || t == 0x7F || t > 0xFE) return -100;
        if (c >= 0xB0 && c <= 0xD7 && t >= 0xA1) return 4; // GB2312 level 1
        if (c >= 0xD8 && c <= 0xF7 && t >= 0xA1) return 2;
        if (c >= 0xA1 && c <= 0xA3 && t >= 0xA1) return 2; // full-width punctuation
        return 0;
    });
}

int scoreBig5(std::string_view s) {
    return scoreDoubleByte(s, [](int c, int t) {
        if (t < 0) return c < 0xA1 || c > 0xF9 ? -100 : -1;
        if (!((t >= 0x40 && t <= 0x7E) || (t >= 0xA1 && t <= 0xFE))) return -100;
        const int code = (c << 8) | t;
        if (code >= 0xA440 && code <= 0xC67E) return 4; // frequently used characters
        if (code >= 0xC940 && code <= 0xF9D5) return 2;
        if (code >= 0xA140 && code <= 0xA3BF) return 2;
        return 0;
    });
}

int scoreShiftJis(std::string_view s) {
    return scoreDoubleByte(s, [](int c, int t) {
        if (t < 0) {
            if (c >= 0xA1 && c <= 0xDF) return 1; // half-width katakana
            return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC) ? -1 : -100;
        }
        if (t < 0x40 || t == 0x7F || t > 0xFC) return -100;
        const int code = (c << 8) | t;
        if ((code >= 0x829F && code <= 0x82F1) || (code >= 0x8340 && code <= 0x8396) ||
            (code >= 0x889F && code <= 0x9872) || code == 0x815B || code == 0x8145)
            return 4; // kana, level-1 kanji, long vowel mark, middle dot
        if (code >= 0x989F && code <= 0xEAA4) return 2;
        if (code >= 0x8140 && code <= 0x81FC) return 2;
        return 0;
    });
}

int scoreEucKr(std::string_view s) {
    return scoreDoubleByte(s, [](int c, int t) {
        if (t < 0) return c >= 0xA1 && c <= 0xFE ? -1 : -100;
        if (t < 0xA1 || t > 0xFE) return -100;
        if (c >= 0xB0 && c <= 0xC8) return 4; // hangul syllables
        if (c >= 0xCA && c <= 0xFD) return 1; // hanja
        return 0;
    });
}

// Cyrillic words are runs of high bytes, all letters, in one case or capitalised:
// 2 points a byte; letters in odd case or beside signs, 1.
int scoreCp1251(std::string_view s) {
    int score = 0;
    size_t i = 0;
    while (i < s.size()) {
        if (!high(static_cast<unsigned char>(s[i]))) {
            ++i;
            continue;
        }
        size_t j = i;
        int letters = 0;
        bool laterUpper = false, anyLower = false;
        for (; j < s.size() && high(static_cast<unsigned char>(s[j])); ++j) {
            const auto c = static_cast<unsigned char>(s[j]);
            const bool upper = (c >= 0xC0 && c <= 0xDF) || c == 0xA8;
            const bool lower = c >= 0xE0 || c == 0xB8;
            if (upper || lower) ++letters;
            if (upper && j > i) laterUpper = true;
            if (lower) anyLower = true;
        }
        const bool word = letters == static_cast<int>(j - i) && !(laterUpper && anyLower);
        score += word ? 2 * letters : letters;
        i = j;
    }
    return score;
}

struct TCandidate {
    const char* name;
    Scorer score;
};
// In order of preference when two read equally well: GBK first, the commonest legacy
// tag text of all.
const TCandidate kCandidates[] = {{"gbk", scoreGbk},
                                  {"big5", scoreBig5},
                                  {"shift_jis", scoreShiftJis},
                                  {"euc-kr", scoreEucKr},
                                  {"windows-1251", scoreCp1251}};

// uchardet's names for the candidates.
const char* candidateOf(const std::string& charset) {
    const std::string cs = UpperAscii(charset);
    if (cs == "GB18030" || cs == "GB2312" || cs == "GBK" || cs == "HZ-GB-2312") return "gbk";
    if (cs == "BIG5" || cs == "EUC-TW") return "big5";
    if (cs == "SHIFT_JIS" || cs == "EUC-JP") return "shift_jis";
    if (cs == "EUC-KR" || cs == "UHC") return "euc-kr";
    if (cs == "WINDOWS-1251") return "windows-1251";
    return nullptr;
}
} // namespace

const std::vector<TTagCodePage>& TagCodePages() {
    static const std::vector<TTagCodePage> pages = [] {
        std::vector<TTagCodePage> v;
        for (const auto& e : kCodePages)
            v.push_back(e.page);
        return v;
    }();
    return pages;
}

bool SetTagCodePage(std::string_view name) {
    const TCodePageEntry* e = findCodePage(name);
    g_tagCodePage = e ? static_cast<int>(e - kCodePages) : 0;
    return e != nullptr;
}

std::string TagCodePage() {
    return kCodePages[g_tagCodePage.load()].page.Name;
}

std::string DetectCharset(std::string_view bytes) {
    thread_local TDetector detector;
    return detector.Detect(bytes);
}

std::string GuessTagCodePage(std::string_view s) {
    // Short Western names ("Ærø", "Çà") are where every detector goes wrong (uchardet
    // calls them Thai, Central European or Chinese), so Western text is recognised by
    // its shape first and never handed to the detector.
    if (looksWestern(s)) return "latin1";
    size_t highBytes = 0;
    for (char c : s)
        if (high(static_cast<unsigned char>(c))) ++highBytes;
    // Points per high byte as a share of the best a code page can score (2 a byte);
    // -1 where the bytes are not valid in it.
    constexpr size_t n = std::size(kCandidates);
    double score[n];
    for (size_t i = 0; i < n; ++i) {
        const int points = kCandidates[i].score(s);
        score[i] = points < 0 ? -1 : double(points) / (2.0 * double(highBytes));
    }
    // uchardet's vote adds a quarter to one candidate. It needs more than a title to be
    // sure (the text repeated gives its statistics enough characters) and costs about
    // 0.1 ms, so it is asked only when a quarter could change the answer.
    constexpr double voteWeight = 0.25, enough = 0.5;
    size_t lead = n;
    for (size_t i = 0; i < n; ++i)
        if (score[i] >= 0 && (lead == n || score[i] > score[lead])) lead = i;
    bool settled = true;
    for (size_t i = 0; i < n; ++i) {
        if (score[i] < 0) continue;
        const double bar = lead < n && score[lead] >= enough ? score[lead] : enough;
        if (i != lead && score[i] + voteWeight >= bar) settled = false;
        if (i == lead && score[i] < enough && score[i] + voteWeight >= enough) settled = false;
    }
    const char* vote = nullptr;
    if (!settled) {
        std::string sample(s);
        while (sample.size() < 64)
            sample.append(" ").append(s);
        vote = candidateOf(DetectCharset(sample));
    }
    const char* best = nullptr;
    double bestScore = 0;
    for (size_t i = 0; i < n; ++i) {
        if (score[i] < 0) continue;
        const double v = score[i] + (vote && std::string_view(vote) == kCandidates[i].name ? voteWeight : 0);
        if (v > bestScore) {
            best = kCandidates[i].name;
            bestScore = v;
        }
    }
    // Less than half of the best score: not enough like any of them to leave Latin-1.
    return best && bestScore >= enough ? best : "latin1";
}

std::string TagCodePageToUtf8(std::string_view bytes, std::string_view codePage) {
    const TCodePageEntry* e = findCodePage(codePage);
    if (!e || !e->iconvName) return Cp1252ToUtf8(bytes);
    return ConvertCodePage(bytes, e->iconvName, "UTF-8");
}

} // namespace plat
