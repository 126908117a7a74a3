// The album service's answer parsing on arbitrary text (the album looked up is
// "Wanted"), and the request escaping on the same bytes as a URL.
#include "info/UAlbum.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string in(reinterpret_cast<const char*>(data), size);
    TAmazonAWS client;
    TAlbumInfo info;
    client.Album = "Wanted";
    client.Info = &info;
    THttpStep step;
    step.Response = in;
    try {
        client.AlbumDone(step);
    } catch (const std::exception&) {
        // A malformed or incomplete answer ends the lookup.
    }
    std::string url = EncodeRequestURL(in);
    // Every byte becomes at most three.
    if (url.size() > 3 * in.size() + 3) std::abort();
    return 0;
}
