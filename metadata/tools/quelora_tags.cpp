// quelora-tags FILE...: prints, for each file, the tag record the library would
// store for it, as one tab-separated line of the 19 fields in order (after the
// song record's defaults: empty texts, -1 numbers). Tabs, line ends and
// backslashes inside texts are written as \t, \n, \r and \\.
// A file the factory refuses gives "FILE<TAB>invalid file type" and exit status 1.
// With --time first, the time spent reading (start-up excluded) goes to stderr.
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
} // namespace

int main(int argc, char** argv) {
    const bool timed = argc > 1 && std::strcmp(argv[1], "--time") == 0;
    const int first = timed ? 2 : 1;
    if (argc <= first) {
        std::fputs("usage: quelora-tags [--time] FILE...\n", stderr);
        return 2;
    }
    const auto start = std::chrono::steady_clock::now();
    int status = 0;
    std::string out;
    for (int i = first; i < argc; ++i) {
        TTagItem item;
        item.FileName = argv[i];
        std::unique_ptr<TTag> tag(TFactory::CreatTag(item));
        if (!tag) {
            out += escaped(item.FileName) + "\tinvalid file type\n";
            status = 1;
            continue;
        }
        tag->Read(item);
        out += line(item);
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
