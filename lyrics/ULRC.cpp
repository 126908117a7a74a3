/*
 * Turns LRC text into the display text and its timed lines, and finds the line current at a play
 * position. Content arrives through LoadText, either directly or from the lyrics lookup's OnLyric.
 * SplitLines splits it into Source, and ParseSource parses that into a TLRCParsed, which Apply
 * moves into the public fields in one step. Small content, or content loaded without a GUI event
 * loop, is parsed at once. Larger content is parsed on a detached worker whose result is queued
 * back to the GUI thread and dropped when the object is gone or a newer load has started.
 */
#include "lyrics/ULRC.h"

#include "core/UCommon.h"
#include "platform/CodePage.h"
#include "platform/GuiThread.h"

#include <QCoreApplication>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <system_error>
#include <thread>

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
        // Only two-character fields arrive from ParseTime, so v stays far below any overflow.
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
    // A sign or blanks with no digit after them, such as "-" or "  ", are rejected here, as is the
    // empty string.
    if (i == s.size()) return false;
    int64_t v = 0;
    for (; i < s.size(); ++i) {
        if (!isDigit(s[i])) return false;
        v = v * 10 + (s[i] - '0');
        // The bound is INT32_MAX + 1 so that "-2147483648" survives until the sign is applied; any
        // longer run of digits stops here before the int64 could overflow.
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

// LoadText becomes the lookup's delivery, so every answer it hands over, even an empty one,
// replaces the document.
TLRC::TLRC() : FLyric(std::make_unique<TLyric>()), FAlive(std::make_shared<TLRC*>(this)) {
    FLyric->OnLyric = [this](const std::string& content) { LoadText(content); };
}

// A worker result still queued reads a null pointer through its own copy of FAlive and does
// nothing.
TLRC::~TLRC() {
    *FAlive = nullptr;
}

int64_t TLRC::ParseTime(const std::string& tag) {
    // Only lengths 8 ("mm:ss.xx") and 5 ("mm:ss") are times, and the separators are not checked.
    // "01:23.45" gives 60000 + 23000 + 450 = 83450 ms, "01:23" gives 83000, and "01:23.4" gives
    // -1.
    if (tag.size() != 8 && tag.size() != 5) return -1;
    int64_t minutes = readField(tag.substr(0, 2));
    int64_t seconds = readField(tag.substr(3, 2));
    int64_t hundredths = tag.size() == 8 ? readField(tag.substr(6, 2)) : 0;
    return minutes * 60000 + seconds * 1000 + hundredths * 10;
}

namespace {

// Reads one tag into `doc`'s identification fields; the time, or -1.
int64_t readTagInto(TLRCParsed& doc, const std::string& tag) {
    if (tag.empty()) return -1;
    // A tag starting with a digit is judged as a time only by its length, and non-digit fields
    // read as 0, so "1x:yz" yields a line at 0 ms.
    if (isDigit(tag[0])) return TLRC::ParseTime(plat::LowerAscii(tag));
    // Only the first seven characters are lowered, which is enough for "offset:". The stored value
    // keeps its case, so "AR:Name" sets Artist to "Name".
    const std::string lower = plat::LowerAscii(tag.substr(0, 7));
    if (startsWith(lower, "ar:"))
        doc.Artist = tag.substr(3);
    else if (startsWith(lower, "ti:"))
        doc.Title = tag.substr(3);
    else if (startsWith(lower, "al:"))
        doc.Album = tag.substr(3);
    else if (startsWith(lower, "by:"))
        doc.Author = tag.substr(3);
    else if (startsWith(lower, "offset:")) {
        int32_t v = 0;
        // An unreadable value resets the offset to 0 instead of keeping an earlier one:
        // "offset:+250" gives 250, "offset:abc" gives 0.
        doc.Offset = readInt32(tag.substr(7), v) ? v : 0;
    }
    return -1;
}

} // namespace

int64_t TLRC::ReadTag(const std::string& tag) {
    // Applies the parser's own tag rules to this object by copying its fields into a scratch
    // TLRCParsed and moving the results back.
    TLRCParsed doc;
    doc.Artist = Artist;
    doc.Title = Title;
    doc.Album = Album;
    doc.Author = Author;
    doc.Offset = Offset;
    int64_t t = readTagInto(doc, tag);
    Artist = std::move(doc.Artist);
    Title = std::move(doc.Title);
    Album = std::move(doc.Album);
    Author = std::move(doc.Author);
    Offset = doc.Offset;
    return t;
}

TLRCParsed TLRC::ParseSource(const std::vector<std::string>& source) {
    TLRCParsed doc;
    size_t total = 0;
    // Each source line is fed with a CR LF pair after it, so this is exactly the most Text can
    // grow to.
    for (const auto& l : source)
        total += l.size() + 2;
    doc.Text.reserve(total);

    // Between is the state at the start and after each ']'. Any character but '[' there starts
    // text, so "[00:01][00:05]Hi" gives two timed lines sharing one Start.
    enum { Between, InTag, InText } state = Between;
    std::string tag;
    // Entries whose Length is still open form a suffix of Lines: closing them walks
    // back from the end only over open entries, so every entry is closed once.
    size_t firstOpen = 0;
    auto closeOpenLines = [&doc, &firstOpen] {
        for (size_t k = firstOpen; k < doc.Lines.size(); ++k)
            doc.Lines[k]->Length = static_cast<int32_t>(doc.Text.size()) - doc.Lines[k]->Start;
        firstOpen = doc.Lines.size();
    };
    auto feed = [&](char c) {
        switch (state) {
        case Between:
            if (c == '[') {
                state = InTag;
            } else {
                state = InText;
                doc.Text += c;
            }
            break;
        case InTag:
            if (c == ']') {
                state = Between;
                // Bytes up to 32 are trimmed from both ends: blanks, controls, and the CR LF fed
                // when a tag runs past a line end.
                size_t b = 0, e = tag.size();
                while (b < e && static_cast<unsigned char>(tag[b]) <= 32)
                    ++b;
                while (e > b && static_cast<unsigned char>(tag[e - 1]) <= 32)
                    --e;
                int64_t t = readTagInto(doc, tag.substr(b, e - b));
                // Only time tags create entries; identification tags fill doc's fields and add
                // neither an entry nor text.
                if (t != -1) {
                    auto entry = std::make_unique<TLRCOffset>();
                    entry->Time = static_cast<uint32_t>(t);
                    entry->Start = static_cast<int32_t>(doc.Text.size());
                    doc.Lines.push_back(std::move(entry));
                }
                tag.clear();
            } else {
                tag += c;
            }
            break;
        case InText:
            if (c == '[') {
                state = InTag;
                // Text ends at the next tag, so every open entry gets its Length here. With
                // "[00:01][00:05]Hi" then "[00:09]Yo", the first two entries get Start 0 and
                // Length 4 ("Hi" plus CR LF), and the third gets Start 4.
                closeOpenLines();
            } else {
                doc.Text += c;
            }
            break;
        }
    };
    for (const auto& line : source) {
        for (char c : line)
            feed(c);
        // Unless a tag is still open, the fed CR LF lands in Text, either after a line's text or
        // as its own text when a line ends right after a tag.
        feed('\r');
        feed('\n');
    }
    // Closes the entries of the last text; a tag never closed by ']' is dropped along with its
    // content.
    closeOpenLines();

    // Equal times keep the order of their tags.
    std::stable_sort(doc.Lines.begin(), doc.Lines.end(),
                     [](const std::unique_ptr<TLRCOffset>& a, const std::unique_ptr<TLRCOffset>& b) {
                         return a->Time < b->Time;
                     });
    return doc;
}

void TLRC::Apply(TLRCParsed&& parsed) {
    Artist = std::move(parsed.Artist);
    Title = std::move(parsed.Title);
    Album = std::move(parsed.Album);
    Author = std::move(parsed.Author);
    Offset = parsed.Offset;
    Lines = std::move(parsed.Lines);
    Text = std::move(parsed.Text);
}

void TLRC::Parse() {
    Apply(ParseSource(Source));
}

long TLRC::CurrentIndex(uint32_t position) const {
    // Offset shifts every time, computed in int64 so that a negative offset cannot wrap the
    // unsigned time.
    auto effective = [this](size_t k) { return int64_t(Lines[k]->Time) + Offset; };
    // Returns the first k whose span, from entry k-1 up to entry k, holds the position: times
    // 1000, 5000 and 9000 with position 6000 give k = 2. The result is -1 before the first time,
    // at or after the last one, or with fewer than two entries.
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

std::vector<std::string> TLRC::SplitLines(const std::string& content) {
    std::vector<std::string> out;
    // find returns npos when there is no NUL, so min keeps the whole size.
    const size_t n = std::min(content.size(), content.find('\0'));
    size_t i = 0;
    while (i < n) {
        // This is checked before each new line, so exactly MaxSourceLines lines are kept and the
        // log is written only when more content follows.
        if (out.size() == MaxSourceLines) {
            WriteLog("LRC: more than " + std::to_string(MaxSourceLines) + " lines, the rest is ignored");
            break;
        }
        size_t e = i;
        while (e < n && content[e] != '\r' && content[e] != '\n')
            ++e;
        out.emplace_back(content, i, e - i);
        if (e == n) break;
        // CR LF counts as one break and a lone CR or LF as one each, so "a\r\nb\rc\n\nd" gives
        // "a", "b", "c", "", "d". A final break adds no empty line.
        i = (content[e] == '\r' && e + 1 < n && content[e + 1] == '\n') ? e + 2 : e + 1;
    }
    return out;
}

void TLRC::LoadText(std::string content) {
    // Every load takes a new generation, and a worker's result is applied only while its
    // generation is still the newest. A later load, synchronous or not, therefore discards it.
    const uint64_t generation = ++FGeneration;
    // A worker's result comes back through the GUI thread's event loop, so without one
    // (tools, fuzzing) every document is parsed at once.
    if (content.size() <= AsyncParseBytes || !QCoreApplication::instance() || !plat::IsGuiThread()) {
        // Clearing the pending mark makes Parsing false even while an earlier worker still runs,
        // since that worker's result will be discarded by generation.
        FPendingParse = 0;
        Source = SplitLines(content);
        Parse();
        if (OnLoaded) OnLoaded();
        return;
    }
    // A large document: splitting and parsing it could hold the window for longer than a frame.
    FPendingParse = generation;
    auto alive = FAlive;
    // The content is shared so that both the worker and the fallback below can still reach it
    // after the move.
    auto text = std::make_shared<const std::string>(std::move(content));
    try {
        std::thread([text, alive, generation] {
            auto source = std::make_shared<std::vector<std::string>>(SplitLines(*text));
            auto parsed = std::make_shared<TLRCParsed>(ParseSource(*source));
            // The worker touches no member of the object; only its result crosses back to the GUI
            // thread.
            plat::Queue([alive, generation, source, parsed] {
                TLRC* self = *alive;
                // Since the worker started, the object may have been destroyed (null) or loaded
                // newer content.
                if (!self || self->FGeneration != generation) return;
                self->FPendingParse = 0;
                self->Source = std::move(*source);
                self->Apply(std::move(*parsed));
                if (self->OnLoaded) self->OnLoaded();
            });
        }).detach();
    } catch (const std::system_error&) {
        // A thread that could not be started falls back to parsing here, with the same result and
        // callback as a small document.
        FPendingParse = 0;
        Source = SplitLines(*text);
        Parse();
        if (OnLoaded) OnLoaded();
    }
}
