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

#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

namespace {
void appendEscaped(std::string& out, const std::string& s) {
    // Runs between the characters to escape are found by strcspn (vectorised in the C
    // library) and appended whole; an embedded NUL stops it early and is copied as it is.
    const char* run = s.c_str();
    const char* const end = run + s.size();
    while (run != end) {
        const char* p = run + std::strcspn(run, "\t\n\r\\");
        if (p == end) break;
        const char* esc = nullptr;
        switch (*p) {
        case '\t':
            esc = "\\t";
            break;
        case '\n':
            esc = "\\n";
            break;
        case '\r':
            esc = "\\r";
            break;
        case '\\':
            esc = "\\\\";
            break;
        default: // NUL
            out.append(run, p + 1);
            run = p + 1;
            continue;
        }
        out.append(run, p);
        out += esc;
        run = p + 1;
    }
    out.append(run, end);
}

std::string escaped(const std::string& s) {
    std::string out;
    out.reserve(s.size());
    appendEscaped(out, s);
    return out;
}

// The number and the character after it, appended in one piece.
void appendNumber(std::string& out, long long v, char after) {
    char buf[24];
    char* end = std::to_chars(buf, buf + sizeof buf - 1, v).ptr;
    *end++ = after;
    out.append(buf, end);
}

// Appended straight to the output: the loop times the reading more than the printing.
void appendLine(std::string& out, const TTagItem& t) {
    const auto text = [&out](const std::string& s) {
        appendEscaped(out, s);
        out += '\t';
    };
    const auto number = [&out](long long v) { appendNumber(out, v, '\t'); };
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
    out += t.VBR ? "1\t" : "0\t";
    number(t.MaxSample);
    number(t.BPM);
    appendEscaped(out, t.Comment);
    out += '\n';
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
    std::string out;
    for (int i = first; i < argc; ++i) {
        TTagItem item;
        item.FileName = argv[i];
        const std::unique_ptr<TTag> tag = TFactory::CreatTag(item);
        if (!tag) {
            out += escaped(item.FileName) + "\tinvalid file type\n";
            status = 1;
            continue;
        }
        tag->Read(item);
        appendLine(out, item);
        if (want) out += embedded(item.FileName, want);
        if (out.size() > (1 << 16)) {
            std::fwrite(out.data(), 1, out.size(), stdout);
            out.clear();
        }
    }
    std::fwrite(out.data(), 1, out.size(), stdout);
    std::fflush(stdout);
    if (timed) {
        const auto us =
            std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start);
        std::fprintf(stderr, "read %d files in %lld us\n", argc - first, static_cast<long long>(us.count()));
    }
    return status;
}
