#include "lyrics/ULRC.h"

#include "platform/CodePage.h"

#include <cerrno>
#include <climits>
#include <cstdlib>

namespace {

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// A field of a time tag: its digits read as a number; anything else (a sign included,
// which would wrap the unsigned time) counts as 0.
int readField(const std::string& s) {
    if (s.empty()) return 0;
    int v = 0;
    for (char c : s) {
        if (!isDigit(c)) return 0;
        v = v * 10 + (c - '0');
    }
    return v;
}

// A signed 32-bit decimal with optional leading blanks and sign; false otherwise.
bool readInt32(const std::string& s, int32_t& out) {
    size_t i = 0;
    while (i < s.size() && s[i] == ' ')
        ++i;
    bool neg = false;
    if (i < s.size() && (s[i] == '-' || s[i] == '+')) neg = s[i++] == '-';
    if (i == s.size()) return false;
    int64_t v = 0;
    for (; i < s.size(); ++i) {
        if (!isDigit(s[i])) return false;
        v = v * 10 + (s[i] - '0');
        if (v > int64_t(INT32_MAX) + 1) return false;
    }
    if (neg) v = -v;
    if (v < INT32_MIN || v > INT32_MAX) return false;
    out = static_cast<int32_t>(v);
    return true;
}

bool startsWith(const std::string& s, const char* prefix) {
    return s.rfind(prefix, 0) == 0;
}

} // namespace

TLRC::TLRC() : FLyric(std::make_unique<TLyric>()) {
    FLyric->OnLyric = [this](const std::string& content) { LoadText(content); };
}

TLRC::~TLRC() = default;

int64_t TLRC::ParseTime(const std::string& tag) {
    if (tag.size() != 8 && tag.size() != 5) return -1;
    int64_t minutes = readField(tag.substr(0, 2));
    int64_t seconds = readField(tag.substr(3, 2));
    int64_t hundredths = tag.size() == 8 ? readField(tag.substr(6, 2)) : 0;
    return minutes * 60000 + seconds * 1000 + hundredths * 10;
}

int64_t TLRC::ReadTag(const std::string& tag) {
    if (tag.empty()) return -1;
    if (isDigit(tag[0])) return ParseTime(plat::LowerAscii(tag));
    const std::string lower = plat::LowerAscii(tag);
    if (startsWith(lower, "ar:"))
        Artist = tag.substr(3);
    else if (startsWith(lower, "ti:"))
        Title = tag.substr(3);
    else if (startsWith(lower, "al:"))
        Album = tag.substr(3);
    else if (startsWith(lower, "by:"))
        Author = tag.substr(3);
    else if (startsWith(lower, "offset:")) {
        int32_t v = 0;
        Offset = readInt32(tag.substr(7), v) ? v : 0;
    }
    return -1;
}

void TLRC::Parse() {
    Lines.clear();
    std::string all;
    for (const auto& l : Source) {
        all += l;
        all += "\r\n";
    }
    Artist.clear();
    Title.clear();
    Album.clear();
    Author.clear();
    Text.clear();
    Offset = 0;

    enum { Between, InTag, InText } state = Between;
    std::string tag;
    auto closeOpenLines = [this] {
        for (auto& e : Lines)
            if (e->Length == -1) e->Length = static_cast<int32_t>(Text.size()) - e->Start;
    };
    for (char c : all) {
        switch (state) {
        case Between:
            if (c == '[') {
                state = InTag;
            } else {
                state = InText;
                Text += c;
            }
            break;
        case InTag:
            if (c == ']') {
                state = Between;
                size_t b = 0, e = tag.size();
                while (b < e && static_cast<unsigned char>(tag[b]) <= 32)
                    ++b;
                while (e > b && static_cast<unsigned char>(tag[e - 1]) <= 32)
                    --e;
                int64_t t = ReadTag(tag.substr(b, e - b));
                if (t != -1) {
                    auto entry = std::make_unique<TLRCOffset>();
                    entry->Time = static_cast<uint32_t>(t);
                    entry->Start = static_cast<int32_t>(Text.size());
                    Lines.push_back(std::move(entry));
                }
                tag.clear();
            } else {
                tag += c;
            }
            break;
        case InText:
            if (c == '[') {
                state = InTag;
                closeOpenLines();
            } else {
                Text += c;
            }
            break;
        }
    }
    closeOpenLines();

    // Stable exchange sort by time: equal times keep the order of their tags.
    for (bool swapped = true; swapped;) {
        swapped = false;
        for (size_t i = 1; i < Lines.size(); ++i)
            if (Lines[i]->Time < Lines[i - 1]->Time) {
                std::swap(Lines[i], Lines[i - 1]);
                swapped = true;
            }
    }
}

long TLRC::CurrentIndex(uint32_t position) const {
    auto effective = [this](size_t k) { return int64_t(Lines[k]->Time) + Offset; };
    for (size_t k = 1; k < Lines.size(); ++k)
        if (effective(k - 1) <= int64_t(position) && int64_t(position) < effective(k))
            return static_cast<long>(k);
    return -1;
}

const TLRCOffset* TLRC::LineAt(uint32_t position) const {
    long k = CurrentIndex(position);
    return k < 0 ? nullptr : Lines[k - 1].get();
}

const TLRCOffset* TLRC::NextLineAt(uint32_t position) const {
    long k = CurrentIndex(position);
    return k < 0 ? nullptr : Lines[k].get();
}

void TLRC::Search(const std::string& title, const std::string& artist) {
    FLyric->Search(title, artist);
}

void TLRC::LoadText(const std::string& content) {
    Source.clear();
    std::string text = content.substr(0, content.find('\0'));
    size_t i = 0;
    while (i < text.size()) {
        size_t e = text.find_first_of("\r\n", i);
        if (e == std::string::npos) {
            Source.push_back(text.substr(i));
            break;
        }
        Source.push_back(text.substr(i, e - i));
        i = (text[e] == '\r' && e + 1 < text.size() && text[e + 1] == '\n') ? e + 2 : e + 1;
    }
    Parse();
    if (OnLoaded) OnLoaded();
}
