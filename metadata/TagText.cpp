/*
 * Helpers for tag readers: trimming blanks and controls, parsing integers as tag fields spell
 * them, turning legacy 8-bit and UTF-16 tag text into text the program shows, and clamped
 * rounding. LegacyTagToAnsi does the main work. It keeps ASCII fields as they are (every field
 * when the ANSI code page is GBK) and keeps fields that already are UTF-8. It decodes the rest
 * with one code page, guessed from all of them together when the setting is "auto". When a
 * converter throws, asciiOnly still returns text.
 */
#include "metadata/TagText.h"

#include "platform/CodePage.h"

#include <cfenv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <stdexcept>

namespace meta {

// Strips every byte up to 0x20 (controls and space) from both ends; a string of only such bytes
// gives an empty one.
std::string TrimControls(std::string_view s) {
    size_t b = 0, e = s.size();
    while (b < e && static_cast<unsigned char>(s[b]) <= 0x20)
        ++b;
    while (e > b && static_cast<unsigned char>(s[e - 1]) <= 0x20)
        --e;
    return std::string(s.substr(b, e - b));
}

// Same rule per UTF-16 unit; blanks above 0x20 are kept.
std::u16string TrimControls(std::u16string_view s) {
    size_t b = 0, e = s.size();
    while (b < e && s[b] <= 0x20)
        ++b;
    while (e > b && s[e - 1] <= 0x20)
        --e;
    return std::u16string(s.substr(b, e - b));
}

namespace {
// Gives -1 for a non-digit and for a digit not below `base`, so 'a' is rejected in base 10.
int digitValue(char c, int base) {
    int v = -1;
    if (c >= '0' && c <= '9')
        v = c - '0';
    else if (c >= 'a' && c <= 'f')
        v = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F')
        v = c - 'A' + 10;
    return v < base ? v : -1;
}
} // namespace

// Leading spaces, a sign, then "$" or "0x" for hexadecimal; any other character, trailing ones
// included, makes it false with `value` left 0.
bool StrToInt(std::string_view s, int32_t& value) {
    value = 0;
    size_t i = 0;
    while (i < s.size() && s[i] == ' ')
        ++i;
    bool neg = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) neg = s[i++] == '-';
    int base = 10;
    if (i < s.size() && s[i] == '$') {
        base = 16;
        ++i;
    } else if (i + 1 < s.size() && s[i] == '0' && (s[i + 1] == 'x' || s[i + 1] == 'X')) {
        base = 16;
        i += 2;
    }
    // An empty string, or a sign or prefix with no digits after it, fails.
    if (i >= s.size()) return false;
    int64_t v = 0;
    for (; i < s.size(); ++i) {
        int d = digitValue(s[i], base);
        if (d < 0) return false;
        v = v * base + d;
        // Hexadecimal may spell the full 32-bit pattern (as "$FFFFFFFF" = -1).
        if (v >
            (base == 16 ? int64_t(0xFFFFFFFF) : int64_t(std::numeric_limits<int32_t>::max()) + (neg ? 1 : 0)))
            return false;
    }
    // A hexadecimal value above INT32_MAX is taken as its 32-bit pattern: "$FFFFFFFF" gives -1,
    // and "-$FFFFFFFF" is then negated to 1.
    if (base == 16 && v > std::numeric_limits<int32_t>::max())
        v = static_cast<int32_t>(static_cast<uint32_t>(v));
    value = static_cast<int32_t>(neg ? -v : v);
    return true;
}

int32_t StrToIntDef(std::string_view s, int32_t def) {
    int32_t v = 0;
    return StrToInt(s, v) ? v : def;
}

// Never fails: it stops at the first non-digit, or before a digit that would pass INT32_MAX.
// "3/12" gives 3, "9999999999" gives 999999999, and text without digits gives 0.
int32_t LeadingInt(std::string_view s) {
    size_t i = 0;
    while (i < s.size() && s[i] == ' ')
        ++i;
    bool neg = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) neg = s[i++] == '-';
    int64_t v = 0;
    for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) {
        int64_t next = v * 10 + (s[i] - '0');
        if (next > std::numeric_limits<int32_t>::max()) break;
        v = next;
    }
    return static_cast<int32_t>(neg ? -v : v);
}

namespace {
// When no converter can be had, readers still return text: ASCII kept, the rest '?'.
template <class S> std::string asciiOnly(const S& s) {
    std::string out;
    for (auto c : s)
        out.push_back(static_cast<uint32_t>(c) < 0x80 ? static_cast<char>(c) : '?');
    return out;
}

bool isAscii(std::string_view s) {
    for (char c : s)
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    return true;
}
} // namespace

namespace {
// The field as UTF-8 when it is UTF-8 already: whole, or cut inside its last character
// by a fixed-width field when what comes before already holds UTF-8 beyond ASCII.
bool asUtf8(std::string_view s, std::string& out) {
    if (plat::IsValidUtf8(s)) {
        out.assign(s);
        return true;
    }
    // Looks back at most 3 bytes; a continuation byte (0x80–0xBF) moves on, an ASCII byte ends the
    // search, and a lead byte is where a cut character would start.
    for (size_t cut = 1; cut <= 3 && cut < s.size(); ++cut) {
        const auto b = static_cast<unsigned char>(s[s.size() - cut]);
        if (b < 0x80) break;
        if (b >= 0xC0) {
            const std::string_view head = s.substr(0, s.size() - cut);
            // A head of pure ASCII proves nothing about UTF-8, so the field goes to the code page
            // instead.
            if (!isAscii(head) && plat::IsValidUtf8(head)) {
                out.assign(head);
                return true;
            }
            break;
        }
    }
    return false;
}

std::string decodeWith(std::string_view s, const std::string& codePage) {
    try {
        return plat::TagCodePageToUtf8(s, codePage);
    } catch (const std::exception&) {
        return asciiOnly(s);
    }
}
} // namespace

void LegacyTagToAnsi(const std::string_view* fields, size_t n, std::string* out) {
    const bool keepBytes = plat::AnsiCodePage() == plat::CP_GBK;
    std::vector<size_t> legacy; // fields that need a code page
    for (size_t i = 0; i < n; ++i) {
        if (keepBytes || isAscii(fields[i]))
            out[i].assign(fields[i]);
        else if (!asUtf8(fields[i], out[i]))
            legacy.push_back(i);
    }
    if (legacy.empty()) return;
    std::string codePage = plat::TagCodePage();
    // The guess sees every legacy field of the tag, joined by spaces, so that one decision covers
    // them all.
    if (codePage == "auto") {
        std::string joined;
        for (size_t i : legacy) {
            if (!joined.empty()) joined += ' ';
            joined.append(fields[i]);
        }
        codePage = plat::GuessTagCodePage(joined);
    }
    for (size_t i : legacy)
        out[i] = decodeWith(fields[i], codePage);
}

std::vector<std::string> LegacyTagToAnsi(const std::vector<std::string_view>& fields) {
    std::vector<std::string> out(fields.size());
    LegacyTagToAnsi(fields.data(), fields.size(), out.data());
    return out;
}

std::string LegacyTextToAnsi(std::string_view s) {
    // The common case, plain ASCII, without the list of one.
    if (plat::AnsiCodePage() == plat::CP_GBK || isAscii(s)) return std::string(s);
    // Goes through the tag version with a single field, so the code-page guess sees only this
    // text.
    return std::move(LegacyTagToAnsi({s})[0]);
}

std::string Utf16TagToAnsi(std::u16string_view s) {
    char16_t any = 0;
    for (char16_t c : s)
        any |= c;
    // The OR of all units reaches 0x80 exactly when some unit is beyond ASCII.
    if (any >= 0x80) {
        try {
            return plat::Utf16ToAnsi(s);
        } catch (const std::exception&) {
            return asciiOnly(s);
        }
    }
    // ASCII (most tags): unit for byte, into a string sized once.
    std::string out(s.size(), '\0');
    for (size_t i = 0; i < s.size(); ++i)
        out[i] = static_cast<char>(s[i]);
    return out;
}

// NaN gives 0 and values out of range clamp to the int32 limits. Others round in the current
// rounding mode; under the default mode, 2.5 gives 2.
int32_t RoundToInt32(double v) {
    if (std::isnan(v)) return 0;
    if (v >= 2147483647.0) return std::numeric_limits<int32_t>::max();
    if (v <= -2147483648.0) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(std::nearbyint(v));
}

} // namespace meta
