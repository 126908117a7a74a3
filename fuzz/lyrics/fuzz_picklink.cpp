// The lyrics service's answer handling on arbitrary text. The first two lines of the
// input are the title and artist searched for, the rest is the answer.
#include "lyrics/ULyrics.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string in(reinterpret_cast<const char*>(data), size);
    TLyric lyric;
    size_t a = in.find('\n');
    size_t b = a == std::string::npos ? std::string::npos : in.find('\n', a + 1);
    if (b != std::string::npos) {
        lyric.Title = in.substr(0, a);
        lyric.Artist = in.substr(a + 1, b - a - 1);
        in = in.substr(b + 1);
    }
    try {
        std::string link = lyric.PickLink(in);
        // A link is one of the answer's attribute values, so it can never be longer than the answer.
        if (link.size() > in.size()) std::abort();
    } catch (const std::exception&) {
        // Malformed XML and non-numeric download counts end the search; nothing else may escape.
    }
    return 0;
}
