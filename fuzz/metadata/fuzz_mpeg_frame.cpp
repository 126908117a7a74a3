// The MPEG frame search: the whole analyser (tags, two windows, VBR header) over
// the input as a file, and the search alone over a buffer exactly the input's size.
#include "metadata/ByteSource.h"
#include "metadata/MPEGaudio.h"

#include <cstdint>
#include <string_view>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TMPEGaudio mpeg;
    meta::TMemorySource src(std::string_view(reinterpret_cast<const char*>(data), size));
    mpeg.ReadFromSource(src);
    (void)mpeg.BitRate();
    (void)mpeg.SampleRate();
    (void)mpeg.ChannelMode();
    (void)mpeg.Duration();

    // A window of exactly this many bytes: any read past it is an ASan finding.
    std::vector<unsigned char> window(data, data + size);
    VBRData vbr;
    if (size <= 1u << 16) TMPEGaudio::FindFrame(window.data(), static_cast<int>(size), vbr);
    return 0;
}
