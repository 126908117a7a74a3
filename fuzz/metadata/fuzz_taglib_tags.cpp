// The song record of the TagLib formats over arbitrary bytes: the first byte picks the
// format, the rest is the file.
#include "metadata/TagLibFile.h"
#include "platform/CodePage.h"

#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const auto format = static_cast<meta::TTagLibFormat>(data[0] % 5);
    TTagItem item;
    if (!meta::ReadTagLibBytes(std::string_view(reinterpret_cast<const char*>(data) + 1, size - 1), format,
                               item))
        return 0;
    if (item.SampleRate <= 0 || item.SongLen < 0 || item.Bitrate < 0) __builtin_trap();
    const std::string texts = item.Title + item.Artist + item.Album + item.Author + item.Genre + item.Comment;
    if (plat::AnsiCodePage() == plat::CP_UTF8 && !plat::IsValidUtf8(texts)) __builtin_trap();
    return 0;
}
