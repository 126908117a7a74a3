// The WAV header reader over arbitrary bytes.
#include "metadata/ByteSource.h"
#include "metadata/WAVfile.h"

#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TWAVfile wav;
    meta::TMemorySource src(std::string_view(reinterpret_cast<const char*>(data), size));
    wav.ReadFromSource(src);
    (void)wav.ChannelMode();
    (void)wav.Duration();
    return 0;
}
