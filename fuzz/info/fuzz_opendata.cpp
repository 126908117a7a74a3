// The MusicBrainz, Wikipedia and ListenBrainz answer parsers and the picture sizer on
// arbitrary bytes; the first byte picks the parser.
#include "info/UOpenData.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    // The first byte only selects the parser; the rest of the input is what gets parsed.
    const std::string bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
    switch (data[0] % 6) {
    case 0: {
        TReleaseInfo r;
        // A release picked for "Sky Album" must carry an Id.
        if (PickRelease(bytes, "Sky Album", r) && r.Id.empty()) std::abort();
        break;
    }
    case 1: {
        TReleaseInfo r;
        if (ParseRelease(bytes, r) && r.Id.empty()) std::abort();
        break;
    }
    // PickArtistId has no checked result; this case only has to run without faults.
    case 2:
        PickArtistId(bytes, "Blue Sky");
        break;
    case 3: {
        std::string extract;
        // A summary classed as Standard must come with text.
        if (ParseSummary(bytes, extract) == TSummaryKind::Standard && extract.empty()) std::abort();
        break;
    }
    case 4:
        // Asking for five similar artists must never return more than five.
        if (ParseSimilarArtists(bytes, 5).size() > 5) std::abort();
        break;
    case 5: {
        int w = 0, h = 0;
        // A size reported as found must be positive in both dimensions.
        if (PictureSize(bytes, w, h) && (w <= 0 || h <= 0)) std::abort();
        break;
    }
    }
    return 0;
}
