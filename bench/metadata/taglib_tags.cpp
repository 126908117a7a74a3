// The peer: TagLib reads every file given, tags and audio properties through
// FileRef, and prints one tab-separated line per file (as quelora-tags does).
// With --time first, the time spent reading goes to stderr.
#include <taglib/audioproperties.h>
#include <taglib/fileref.h>
#include <taglib/tag.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>

int main(int argc, char** argv) {
    // --time is recognised only as the very first argument; anywhere else it is treated as a file
    // name.
    const bool timed = argc > 1 && std::strcmp(argv[1], "--time") == 0;
    const int first = timed ? 2 : 1;
    const auto start = std::chrono::steady_clock::now();
    std::string out;
    for (int i = first; i < argc; ++i) {
        // Tags and audio properties are read, with the properties at TagLib's Average accuracy.
        TagLib::FileRef f(argv[i], true, TagLib::AudioProperties::Average);
        out += argv[i];
        // A file TagLib cannot open still produces a line, holding only its path.
        if (!f.isNull() && f.tag()) {
            const TagLib::Tag* t = f.tag();
            out += '\t' + t->title().to8Bit(true) + '\t' + t->artist().to8Bit(true) + '\t' +
                   t->album().to8Bit(true) + '\t' + std::to_string(t->year()) + '\t' +
                   t->genre().to8Bit(true) + '\t' + std::to_string(t->track()) + '\t' +
                   t->comment().to8Bit(true);
        }
        if (!f.isNull() && f.audioProperties()) {
            const TagLib::AudioProperties* p = f.audioProperties();
            out += '\t' + std::to_string(p->lengthInMilliseconds()) + '\t' + std::to_string(p->bitrate()) +
                   '\t' + std::to_string(p->sampleRate()) + '\t' + std::to_string(p->channels());
        }
        out += '\n';
        // Output is buffered and written once it passes 65 536 bytes, keeping the number of writes
        // small.
        if (out.size() > (1 << 16)) {
            std::fwrite(out.data(), 1, out.size(), stdout);
            out.clear();
        }
    }
    std::fwrite(out.data(), 1, out.size(), stdout);
    std::fflush(stdout);
    // The timing includes the writes to stdout, not only the reading.
    if (timed) {
        const auto us =
            std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start);
        std::fprintf(stderr, "read %d files in %lld us\n", argc - first, static_cast<long long>(us.count()));
    }
    return 0;
}
