#include "platform/CodePage.h"

#include <atomic>
#include <cerrno>
#include <clocale>
#include <cstdlib>
#include <iconv.h>
#include <langinfo.h>
#include <stdexcept>

namespace plat {

namespace {
std::atomic<int> g_codePage{0};

int codePageFromCodeset(std::string cs) {
    cs = UpperAscii(cs);
    if (cs == "GBK" || cs == "GB2312" || cs == "GB18030" || cs == "EUC-CN" || cs == "CP936") return CP_GBK;
    return CP_UTF8;
}

const char* ansiName() { return AnsiCodePage() == CP_GBK ? "GBK" : "UTF-8"; }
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

void SetAnsiCodePage(int cp) { g_codePage = (cp == CP_GBK) ? CP_GBK : CP_UTF8; }

bool IsDBCSLeadByte(unsigned char b) { return AnsiCodePage() == CP_GBK && b >= 0x81 && b <= 0xFE; }

bool IsValidUtf8(std::string_view s) {
    size_t i = 0, n = s.size();
    while (i < n) {
        auto c = static_cast<unsigned char>(s[i]);
        size_t len;
        uint32_t cp;
        if (c < 0x80) { ++i; continue; }
        if (c >= 0xC2 && c <= 0xDF) { len = 2; cp = c & 0x1F; }
        else if (c >= 0xE0 && c <= 0xEF) { len = 3; cp = c & 0x0F; }
        else if (c >= 0xF0 && c <= 0xF4) { len = 4; cp = c & 0x07; }
        else return false;
        if (n - i < len) return false;
        for (size_t k = 1; k < len; ++k) {
            auto cc = static_cast<unsigned char>(s[i + k]);
            if ((cc & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (cc & 0x3F);
        }
        if ((len == 3 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) || (len == 4 && (cp < 0x10000 || cp > 0x10FFFF)))
            return false;
        i += len;
    }
    return true;
}

std::string ConvertCodePage(std::string_view text, const char* from, const char* to) {
    if (text.empty()) return {};
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1)) throw std::runtime_error(std::string("iconv: no conversion from ") + from + " to " + to);
    std::string out;
    out.resize(text.size() * 4 + 16);
    char* in = const_cast<char*>(text.data());
    size_t inLeft = text.size();
    size_t outPos = 0;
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
            std::string_view toName(to);
            if (toName.rfind("UTF-16", 0) == 0) {
                out[outPos++] = '?';
                out[outPos++] = 0;
            } else {
                out[outPos++] = '?';
            }
            size_t skip = 1;
            std::string_view fromName(from);
            if (fromName.rfind("UTF-16", 0) == 0 && inLeft >= 2) skip = 2;
            in += std::min(skip, inLeft);
            inLeft -= std::min(skip, inLeft);
        }
    }
    // Flush any shift state.
    char* op = out.data() + outPos;
    size_t outLeft = out.size() - outPos;
    iconv(cd, nullptr, nullptr, &op, &outLeft);
    outPos = out.size() - outLeft;
    iconv_close(cd);
    out.resize(outPos);
    return out;
}

std::string Utf16LEBytesToAnsi(std::string_view bytes) { return ConvertCodePage(bytes, "UTF-16LE", ansiName()); }

std::string Utf16ToAnsi(std::u16string_view s) {
    std::string bytes;
    bytes.reserve(s.size() * 2);
    for (char16_t c : s) {
        bytes.push_back(static_cast<char>(c & 0xFF));
        bytes.push_back(static_cast<char>(c >> 8));
    }
    return Utf16LEBytesToAnsi(bytes);
}

std::u16string AnsiToUtf16(std::string_view s) {
    std::string bytes = ConvertCodePage(s, ansiName(), "UTF-16LE");
    std::u16string out;
    out.reserve(bytes.size() / 2);
    for (size_t i = 0; i + 1 < bytes.size(); i += 2)
        out.push_back(static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) | (static_cast<unsigned char>(bytes[i + 1]) << 8)));
    return out;
}

std::string Latin1ToAnsi(std::string_view s) {
    if (AnsiCodePage() == CP_GBK) return std::string(s);
    return ConvertCodePage(s, "ISO-8859-1", "UTF-8");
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
    while (b < e && static_cast<unsigned char>(s[b]) <= 0x20) ++b;
    while (e > b && static_cast<unsigned char>(s[e - 1]) <= 0x20) --e;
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
