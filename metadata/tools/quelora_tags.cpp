// quelora-tags FILE...: prints, for each file, the tag record the library would
// store for it, as one tab-separated line of the 19 fields in order (after the
// song record's defaults: empty texts, -1 numbers). Tabs, line ends and
// backslashes inside texts are written as \t, \n, \r and \\.
// A file the factory refuses gives "FILE<TAB>invalid file type" and exit status 1.
// With --time, the time spent reading (start-up excluded) goes to stderr.
// With --pictures, each embedded picture follows its file's line as
//   "  picture<TAB>TYPE<TAB>MIME<TAB>SIZE"
// and with --lyrics the embedded lyrics as
//   "  lyrics<TAB>unsynchronised<TAB>LANGUAGE<TAB>FIRST LINE" and/or
//   "  lyrics<TAB>synchronised N lines<TAB>LANGUAGE<TAB>[mm:ss.xx]FIRST LINE".
#include "metadata/Embedded.h"
#include "metadata/UFactory.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

namespace {
// `s` with tabs, line ends and backslashes escaped, written from `p` on (room for twice
// its size); returns the end. Runs between the characters to escape are found by strcspn
// (vectorised in the C library) and copied whole; an embedded NUL stops strcspn early and
// is copied as it is.
char* putEscaped(char* p, const std::string& s) {
    const char* run = s.c_str();
    const char* const end = run + s.size();
    while (true) {
        const char* q = run + std::strcspn(run, "\t\n\r\\");
        std::memcpy(p, run, static_cast<size_t>(q - run));
        p += q - run;
        if (q == end) return p;
        switch (*q) {
        case '\t':
            *p++ = '\\';
            *p++ = 't';
            break;
        case '\n':
            *p++ = '\\';
            *p++ = 'n';
            break;
        case '\r':
            *p++ = '\\';
            *p++ = 'r';
            break;
        case '\\':
            *p++ = '\\';
            *p++ = '\\';
            break;
        default: // NUL
            *p++ = '\0';
            break;
        }
        run = q + 1;
    }
}

std::string escaped(const std::string& s) {
    std::string out(2 * s.size(), '\0');
    out.resize(static_cast<size_t>(putEscaped(out.data(), s) - out.data()));
    return out;
}

// The output, written to stdout whenever the next piece does not fit: the buffer is
// allocated once and its pages stay warm, where a growing string copies itself and
// touches fresh pages as it doubles.
class TOutput {
  public:
    static constexpr size_t Capacity = size_t(1) << 15;
    TOutput() : FBuf(new char[Capacity]), FCap(Capacity) {}
    TOutput(const TOutput&) = delete;
    TOutput& operator=(const TOutput&) = delete;
    ~TOutput() { Flush(); }
    // Room for `n` more bytes, written from the pointer returned; Commit takes their end.
    char* Room(size_t n) {
        if (FLen + n > FCap) {
            Flush();
            if (n > FCap) {
                FBuf.reset(new char[n]);
                FCap = n;
            }
        }
        return FBuf.get() + FLen;
    }
    void Commit(const char* end) { FLen = static_cast<size_t>(end - FBuf.get()); }
    void Append(const std::string& s) { Commit(std::copy(s.begin(), s.end(), Room(s.size()))); }
    void Flush() {
        std::fwrite(FBuf.get(), 1, FLen, stdout);
        FLen = 0;
    }

  private:
    std::unique_ptr<char[]> FBuf;
    size_t FCap;
    size_t FLen = 0;
};

// The number and the character after it.
char* putNumber(char* p, long long v, char after) {
    p = std::to_chars(p, p + 20, v).ptr;
    *p++ = after;
    return p;
}

// Written straight into the output: the loop times the reading more than the printing.
void appendLine(TOutput& out, const TTagItem& t) {
    const std::string* const texts[] = {&t.FileName, &t.Title, &t.Artist,  &t.Album,
                                        &t.Author,   &t.Genre, &t.Channel, &t.Comment};
    // Every text escaped at worst doubles; ten numbers of at most 20 characters, the VBR
    // flag, the tabs and the line end.
    size_t room = 10 * 21 + 2 + 8;
    for (const std::string* s : texts)
        room += 2 * s->size();
    char* p = out.Room(room);
    const auto text = [&p](const std::string& s) {
        p = putEscaped(p, s);
        *p++ = '\t';
    };
    const auto number = [&p](long long v) { p = putNumber(p, v, '\t'); };
    text(t.FileName);
    text(t.Title);
    text(t.Artist);
    text(t.Album);
    text(t.Author);
    number(t.Year);
    text(t.Genre);
    number(t.FileSize);
    number(t.SongLen);
    number(t.Rating);
    number(t.Bitrate);
    number(t.SampleRate);
    text(t.Channel);
    number(t.Original);
    number(t.Track);
    *p++ = t.VBR ? '1' : '0';
    *p++ = '\t';
    number(t.MaxSample);
    number(t.BPM);
    p = putEscaped(p, t.Comment);
    *p++ = '\n';
    out.Commit(p);
}

const char* pictureTypeName(uint8_t type) {
    static const char* const names[] = {
        "other",        "file icon",   "other file icon", "front cover", "back cover",  "leaflet",
        "media",        "lead artist", "artist",          "conductor",   "band",        "composer",
        "lyricist",     "location",    "recording",       "performance", "video still", "fish",
        "illustration", "band logo",   "publisher logo"};
    return type < sizeof names / sizeof *names ? names[type] : "unknown";
}

std::string firstLine(const std::string& text) {
    const size_t start = text.find_first_not_of("\r\n");
    if (start == std::string::npos) return {};
    return text.substr(start, text.find_first_of("\r\n", start) - start);
}

std::string embedded(const std::string& file, unsigned want) {
    const meta::TEmbedded e = meta::ReadEmbedded(file, want);
    std::string out;
    if (want & meta::ewPictures)
        for (const auto& p : e.Pictures)
            out += "  picture\t" + std::to_string(p.Type) + " (" + pictureTypeName(p.Type) + ")\t" +
                   escaped(p.MimeType) + "\t" + std::to_string(p.Data.size()) + "\n";
    if (want & meta::ewLyrics) {
        const auto& l = e.Lyrics;
        if (!l.Text.empty())
            out +=
                "  lyrics\tunsynchronised\t" + escaped(l.Language) + "\t" + escaped(firstLine(l.Text)) + "\n";
        if (!l.Synced.empty())
            out += "  lyrics\tsynchronised " + std::to_string(l.Synced.size()) + " lines\t" +
                   escaped(l.Language) + "\t" +
                   escaped(firstLine(meta::SyncedLinesToLRC({l.Synced.front()}))) + "\n";
    }
    return out;
}
} // namespace

int main(int argc, char** argv) {
    bool timed = false;
    unsigned want = 0;
    int first = 1;
    for (; first < argc && std::strncmp(argv[first], "--", 2) == 0; ++first) {
        if (std::strcmp(argv[first], "--time") == 0)
            timed = true;
        else if (std::strcmp(argv[first], "--pictures") == 0)
            want |= meta::ewPictures;
        else if (std::strcmp(argv[first], "--lyrics") == 0)
            want |= meta::ewLyrics;
        else if (std::strcmp(argv[first], "--") == 0) {
            ++first;
            break;
        } else {
            first = argc; // an unknown option: usage
            break;
        }
    }
    if (argc <= first) {
        std::fputs("usage: quelora-tags [--time] [--pictures] [--lyrics] FILE...\n", stderr);
        return 2;
    }
    const auto start = std::chrono::steady_clock::now();
    int status = 0;
    {
        TOutput out;
        for (int i = first; i < argc; ++i) {
            TTagItem item;
            item.FileName = argv[i];
            const std::unique_ptr<TTag> tag = TFactory::CreatTag(item);
            if (!tag) {
                out.Append(escaped(item.FileName) + "\tinvalid file type\n");
                status = 1;
                continue;
            }
            tag->Read(item);
            appendLine(out, item);
            if (want) out.Append(embedded(item.FileName, want));
        }
    }
    std::fflush(stdout);
    if (timed) {
        const auto us =
            std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start);
        std::fprintf(stderr, "read %d files in %lld us\n", argc - first, static_cast<long long>(us.count()));
    }
    return status;
}
