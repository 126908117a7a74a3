// The LRCLIB answer parsers on arbitrary bytes: a record or a search list, and the
// chosen record must match the song it was chosen for.
#include "lyrics/ULrclib.h"
#include "net/ULookupCache.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    TLrclibRecord r;
    if (ParseLrclibRecord(bytes, r) && !r.HasLyrics()) std::abort();
    TLrclibRecord picked;
    if (PickLrclibRecord(bytes, "Rain", "Blue Sky", 233, picked)) {
        if (TLookupCache::Key("", picked.Track) != TLookupCache::Key("", "rain")) std::abort();
        if (!picked.HasLyrics()) std::abort();
    }
    PickLrclibRecord(bytes, "", "", 0, picked);
    return 0;
}
