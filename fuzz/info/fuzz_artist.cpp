// The artist page scraping on arbitrary HTML.
#include "info/UArtist.h"

#include "core/UCommon.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Runs once per process, pointing the app path at a folder that does not exist before any page
    // is parsed.
    static bool once = [] {
        SetAppPath("/nonexistent-quelora-fuzz/"); // the log line goes nowhere
        return true;
    }();
    (void)once;
    TArtist artist;
    artist.Page.assign(reinterpret_cast<const char*>(data), size);
    artist.ParseSimilar();
    artist.ParseSummary();
    // Each similar artist's name must not contain '=', and its URL must contain the base address.
    for (size_t i = 0; i < artist.SimilarCount(); ++i) {
        std::string name = artist.SimilarName(i);
        if (name.find('=') != std::string::npos) std::abort();
        if (artist.SimilarURL(i).find(TArtist::BaseAddress()) == std::string::npos) std::abort();
    }
    (void)TArtist::StripTags(artist.Page);
    return 0;
}
