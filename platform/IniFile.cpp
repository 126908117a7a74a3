/*
 * Reads and writes INI settings files as a list of lines, keeping the file's line ends and every
 * line a write does not touch. Each read searches a line list taken from the pending batch if
 * BeginUpdate opened one, else from a Snapshot if one was taken, else from a fresh read of the
 * file. A write edits one line in a copy. That copy then becomes the new pending batch, or is
 * stored at once, atomically, at the end of any symbolic-link chain; UpdateFile stores the batch.
 * Numbers use the environment's decimal separator, which is found once and cached.
 */
#include "platform/IniFile.h"

#include "platform/CodePage.h"
#include "platform/Files.h"

#include <atomic>
#include <cerrno>
#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <langinfo.h>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace plat {

namespace {
// 0 means not yet looked up. The first call to LocaleDecimalSeparator fills it, and
// SetLocaleDecimalSeparator may override it.
std::atomic<char> g_decimalSep{0};

// Longest value a read returns; longer stored values and defaults are cut.
constexpr size_t kMaxValue = 2047;

// Strips spaces and tabs at both ends, and a carriage return at the end only.
std::string trim(const std::string& s) {
    size_t b = 0, e = s.size();
    while (b < e && (s[b] == ' ' || s[b] == '\t'))
        ++b;
    while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t' || s[e - 1] == '\r'))
        --e;
    return s.substr(b, e - b);
}

// Section and key names compare ignoring ASCII case, so [Main] and [MAIN] are one section.
bool sameName(const std::string& a, const std::string& b) {
    return LowerAscii(a) == LowerAscii(b);
}

} // namespace

struct TIniFile::TLines {
    std::vector<std::string> lines; // without line ends
    // Line end used when storing: "\r\n" if the file contained any, else "\n".
    std::string eol = "\n";
    // Whether the last line ended with a line end; an appended line sets it again.
    bool finalEol = true;
    // Whether the file could be read. Storing a file that did not exist skips the write-permission
    // check.
    bool existed = false;
};

namespace {
// Splits on '\n' and drops a '\r' just before it. "a\r\nb" gives lines "a" and "b", eol "\r\n" and
// finalEol false, while an empty file gives no lines and keeps finalEol true. Returns false only
// when the file cannot be opened.
bool readLines(const std::string& native, TIniFile::TLines& out) {
    std::ifstream f(native, std::ios::binary);
    if (!f) return false;
    std::stringstream ss;
    ss << f.rdbuf();
    std::string data = ss.str();
    if (data.find("\r\n") != std::string::npos) out.eol = "\r\n";
    size_t pos = 0;
    while (pos < data.size()) {
        size_t nl = data.find('\n', pos);
        if (nl == std::string::npos) {
            out.lines.push_back(data.substr(pos));
            out.finalEol = false;
            break;
        }
        std::string line = data.substr(pos, nl - pos);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        out.lines.push_back(line);
        pos = nl + 1;
    }
    return true;
}

// Section header name of a line, or false.
bool sectionOf(const std::string& line, std::string& name) {
    std::string t = trim(line);
    // Text after the closing bracket is ignored, so "[ Main ] ;x" names "Main"; "[]" gives an
    // empty name.
    if (t.size() < 2 || t.front() != '[') return false;
    size_t close = t.find(']');
    if (close == std::string::npos) return false;
    name = trim(t.substr(1, close - 1));
    return true;
}

bool keyOf(const std::string& line, std::string& key, std::string& value) {
    std::string t = trim(line);
    // Lines whose first non-blank character is ';' are comments. The split is at the first '=', so
    // in "a = b=c" the key is "a" and the value "b=c". A line with an empty key is skipped.
    if (t.empty() || t[0] == ';') return false;
    size_t eq = line.find('=');
    if (eq == std::string::npos) return false;
    key = trim(line.substr(0, eq));
    value = trim(line.substr(eq + 1));
    return !key.empty();
}
} // namespace

char LocaleDecimalSeparator() {
    char c = g_decimalSep.load();
    if (c) return c;
    c = '.';
    // Asks the environment's numeric locale through a separate locale object, leaving the process
    // locale alone. Only a one-byte radix character is taken; anything else keeps '.'.
    if (locale_t loc = newlocale(LC_NUMERIC_MASK, "", static_cast<locale_t>(nullptr))) {
        const char* r = nl_langinfo_l(RADIXCHAR, loc);
        if (r && r[0] && !r[1]) c = r[0];
        freelocale(loc);
    }
    g_decimalSep = c;
    return c;
}

void SetLocaleDecimalSeparator(char c) {
    g_decimalSep = c;
}

TIniFile::TIniFile(std::string fileName) : FFileName(std::move(fileName)), FNative(ToNativePath(FFileName)) {}

std::string TIniFile::ReadString(const std::string& section, const std::string& key,
                                 const std::string& def) const {
    TLines scratch;
    const TLines& l = Lines(scratch);
    // The default is cut to the same limit as a stored value.
    if (!l.existed) return def.substr(0, kMaxValue);
    bool in = false;
    for (const auto& line : l.lines) {
        std::string name, k, v;
        // Every header switches `in`, so a section split over several headers is searched in each
        // part, and key lines before the first header never match. The first matching key in file
        // order wins.
        if (sectionOf(line, name)) {
            in = sameName(name, section);
            continue;
        }
        if (in && keyOf(line, k, v) && sameName(k, key)) return v.substr(0, SafePrefixLen(v, kMaxValue));
    }
    return def.substr(0, kMaxValue);
}

bool TIniFile::TryStrToInt(const std::string& raw, int& out) {
    std::string s = trim(raw);
    if (s.empty()) return false;
    bool neg = false;
    size_t i = 0;
    if (s[i] == '-' || s[i] == '+') {
        neg = s[i] == '-';
        ++i;
    }
    // from_chars accepts neither "0x" nor "$", so both prefixes are skipped here and the base is
    // set to 16.
    int base = 10;
    if (s.compare(i, 2, "0x") == 0 || s.compare(i, 2, "0X") == 0) {
        base = 16;
        i += 2;
    } else if (i < s.size() && s[i] == '$') {
        base = 16;
        i += 1;
    }
    if (i >= s.size()) return false;
    long long v = 0;
    auto r = std::from_chars(s.data() + i, s.data() + s.size(), v, base);
    if (r.ec != std::errc() || r.ptr != s.data() + s.size()) return false;
    if (neg) v = -v;
    // Hex values from 0x80000000 to 0xFFFFFFFF wrap to a negative int, so "$FFFFFFFF" reads as -1;
    // decimal text outside the int range fails instead.
    if (base == 16 && v >= 0 && v <= 0xFFFFFFFFLL) v = static_cast<int32_t>(static_cast<uint32_t>(v));
    if (v < INT32_MIN || v > INT32_MAX) return false;
    out = static_cast<int>(v);
    return true;
}

int TIniFile::ReadInteger(const std::string& section, const std::string& key, int def) const {
    int v;
    return TryStrToInt(ReadString(section, key, ""), v) ? v : def;
}

bool TIniFile::ReadBool(const std::string& section, const std::string& key, bool def) const {
    // Any nonzero integer reads as true; text that is not an integer gives the default.
    return ReadInteger(section, key, def ? 1 : 0) != 0;
}

std::string TIniFile::FloatToStr(double v) {
    char buf[64];
    // Shortest general form that reads back to the same single-precision value or better.
    for (int prec = 1; prec <= 17; ++prec) {
        std::snprintf(buf, sizeof buf, "%.*G", prec, v);
        // 1.5 stops at precision 2 as "1.5", while a value with no short form needs up to 17
        // digits. %G switches to exponent form for very large or small values, such as "1E+20".
        if (std::strtod(buf, nullptr) == v ||
            static_cast<float>(std::strtod(buf, nullptr)) == static_cast<float>(v))
            break;
    }
    std::string s = buf;
    // snprintf uses the C locale's point (the process never calls setlocale for numbers).
    char sep = LocaleDecimalSeparator();
    // With ',' as the separator, 1.5 is written "1,5".
    for (char& c : s)
        if (c == '.') c = sep;
    return s;
}

bool TIniFile::TryStrToFloat(const std::string& raw, double& out) {
    std::string s = trim(raw);
    if (s.empty()) return false;
    char sep = LocaleDecimalSeparator();
    if (sep != '.') {
        // With a separator other than '.', text holding a '.' is refused, so "1.5" fails where ','
        // is the separator. The separator is then turned into '.' for from_chars, which ignores
        // locales.
        if (s.find('.') != std::string::npos) return false;
        for (char& c : s)
            if (c == sep) c = '.';
    }
    double v = 0;
    auto r = std::from_chars(s.data(), s.data() + s.size(), v);
    if (r.ec != std::errc() || r.ptr != s.data() + s.size()) return false;
    out = v;
    return true;
}

double TIniFile::ReadFloat(const std::string& section, const std::string& key, double def) const {
    double v;
    return TryStrToFloat(ReadString(section, key, ""), v) ? v : def;
}

bool TIniFile::SectionExists(const std::string& section) const {
    TLines scratch;
    const TLines& l = Lines(scratch);
    if (!l.existed) return false;
    for (const auto& line : l.lines) {
        std::string name;
        if (sectionOf(line, name) && sameName(name, section)) return true;
    }
    return false;
}

std::vector<std::string> TIniFile::ReadSection(const std::string& section) const {
    std::vector<std::string> keys;
    TLines scratch;
    const TLines& l = Lines(scratch);
    if (!l.existed) return keys;
    bool in = false;
    for (const auto& line : l.lines) {
        std::string name, k, v;
        if (sectionOf(line, name)) {
            in = sameName(name, section);
            continue;
        }
        // Keys come in file order from every header of that name, duplicates included.
        if (in && keyOf(line, k, v)) keys.push_back(k);
    }
    return keys;
}

void TIniFile::WriteString(const std::string& section, const std::string& key, const std::string& value) {
    // A cached Snapshot would hide this change from later reads, so it is dropped.
    FSnapshot.reset();
    TLines l;
    // Load copies the pending batch when there is one, so the writes in a batch build on each
    // other.
    Load(l);

    const std::string newLine = key + "=" + value;
    int sectionStart = -1, lastInSection = -1;
    bool done = false;
    // Only the first header of that name is edited; the scan stops at the next header after it.
    for (size_t i = 0; i < l.lines.size() && !done; ++i) {
        std::string name, k, v;
        if (sectionOf(l.lines[i], name)) {
            if (sectionStart >= 0) break; // left our section
            if (sameName(name, section)) {
                sectionStart = static_cast<int>(i);
                lastInSection = static_cast<int>(i);
            }
            continue;
        }
        if (sectionStart < 0) continue;
        // The first line with that key is replaced. Otherwise the last non-blank line of the
        // section is remembered, and a new key goes right after it, so blank lines before the next
        // header stay there. In "[A]", "x=1", "", "[B]", writing y to A puts "y=..." between "x=1"
        // and the blank line.
        if (keyOf(l.lines[i], k, v) && sameName(k, key)) {
            l.lines[i] = newLine;
            done = true;
        } else if (!trim(l.lines[i]).empty()) {
            lastInSection = static_cast<int>(i);
        }
    }
    if (!done) {
        if (sectionStart >= 0) {
            l.lines.insert(l.lines.begin() + lastInSection + 1, newLine);
        } else {
            // A missing section is added, with the key, at the end of the file.
            l.lines.push_back("[" + section + "]");
            l.lines.push_back(newLine);
        }
    }

    if (!done) l.finalEol = true; // an appended line ends with a line end
    // Between BeginUpdate and UpdateFile, the edited copy becomes the batch and nothing reaches
    // the disk yet.
    if (FPending)
        *FPending = std::move(l);
    else
        Store(l);
}

bool TIniFile::Load(TLines& out) const {
    if (FPending) {
        out = *FPending;
        return out.existed;
    }
    out.existed = readLines(FNative, out);
    return out.existed;
}

const TIniFile::TLines& TIniFile::Lines(TLines& scratch) const {
    // Without a batch or snapshot, each read goes back to the file, reading into the caller's
    // scratch lines.
    if (FPending) return *FPending;
    if (FSnapshot) return *FSnapshot;
    scratch.existed = readLines(FNative, scratch);
    return scratch;
}

// Freezes reads on the file's present content until the next write drops the snapshot; a batch
// still takes precedence.
void TIniFile::Snapshot() {
    auto l = std::make_shared<TLines>();
    l->existed = readLines(FNative, *l);
    FSnapshot = std::move(l);
}

namespace {
// The file a chain of symbolic links ends at (the path itself when it is no link), so that
// writing replaces the target and the link stays a link.
std::string linkTarget(const std::string& path) {
    std::string p = path;
    // At most 40 links are followed, and a relative link is resolved against the folder of the
    // link that holds it. A dangling link or a missing path stops the walk and yields that path,
    // which the store then creates.
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st {};
        if (lstat(p.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) break;
        std::string buf(4096, '\0');
        ssize_t n = readlink(p.c_str(), buf.data(), buf.size());
        if (n <= 0) break;
        buf.resize(static_cast<size_t>(n));
        if (buf[0] != '/') {
            auto slash = p.find_last_of('/');
            if (slash != std::string::npos) buf.insert(0, p, 0, slash + 1);
        }
        p = buf;
    }
    return p;
}
} // namespace

void TIniFile::Store(const TLines& l) {
    const std::string target = linkTarget(FNative);
    // The write check applies to the link's target. A file that did not exist is not checked here,
    // so only the atomic write can fail for it.
    if (l.existed && access(target.c_str(), W_OK) != 0)
        throw EIniFileException("Unable to write to " + FFileName);
    std::string data;
    // Rejoins the lines with the file's own line end; the last line gets one only if finalEol is
    // set.
    for (size_t i = 0; i < l.lines.size(); ++i) {
        data += l.lines[i];
        if (i + 1 < l.lines.size() || l.finalEol) data += l.eol;
    }
    // Write a sibling and rename it over the file, so a failed write never truncates the settings.
    if (!WriteFileAtomic(target, data)) throw EIniFileException("Unable to write to " + FFileName);
}

void TIniFile::BeginUpdate() {
    auto l = std::make_shared<TLines>();
    l->existed = readLines(FNative, *l);
    FPending = std::move(l);
}

void TIniFile::UpdateFile() {
    if (!FPending) return;
    // FPending is emptied before storing, so if Store throws, the batch is dropped and later
    // writes go to the file one by one.
    auto l = std::move(FPending);
    Store(*l);
}

void TIniFile::WriteInteger(const std::string& section, const std::string& key, int value) {
    WriteString(section, key, std::to_string(value));
}

void TIniFile::WriteBool(const std::string& section, const std::string& key, bool value) {
    // Written as "1" or "0", which ReadBool reads back through ReadInteger.
    WriteString(section, key, value ? "1" : "0");
}

void TIniFile::WriteFloat(const std::string& section, const std::string& key, double value) {
    WriteString(section, key, FloatToStr(value));
}

} // namespace plat
