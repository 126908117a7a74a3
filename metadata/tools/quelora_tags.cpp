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

#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

namespace {
std::string escaped(const std::string& s) {
    std::string out;
    out.reserve(s.size());
    for (char c : s) {
        switch (c) {
        case '\t':
            out += "\\t";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\\':
            out += "\\\\";
            break;
        default:
            out += c;
        }
    }
    return out;
}

std::string line(const TTagItem& t) {
    const std::string fields[19] = {escaped(t.FileName),
                                    escaped(t.Title),
                                    escaped(t.Artist),
                                    escaped(t.Album),
                                    escaped(t.Author),
                                    std::to_string(t.Year),
                                    escaped(t.Genre),
                                    std::to_string(t.FileSize),
                                    std::to_string(t.SongLen),
                                    std::to_string(t.Rating),
                                    std::to_string(t.Bitrate),
                                    std::to_string(t.SampleRate),
                                    escaped(t.Channel),
                                    std::to_string(t.Original),
                                    std::to_string(t.Track),
                                    t.VBR ? "1" : "0",
                                    std::to_string(t.MaxSample),
                                    std::to_string(t.BPM),
                                    escaped(t.Comment)};
    std::string out;
    for (int i = 0; i < 19; ++i) {
        if (i) out += '\t';
        out += fields[i];
    }
    out += '\n';
    return out;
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
        out += line(item);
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
