// The RIFF/WAVE reader over arbitrary bytes: the chunk walk, INFO and id3 chunk tags
// and the decoding of their legacy text. The last byte picks the tag code page and
// the ANSI code page, so every decoding path is reached.
#include "metadata/ByteSource.h"
#include "metadata/WAVfile.h"
#include "platform/CodePage.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const auto& pages = plat::TagCodePages();
    const uint8_t pick = size ? data[size - 1] : 0;
    const size_t page = pick % (pages.size() + 4); // "auto" most often
    plat::SetTagCodePage(page < pages.size() ? pages[page].Name : "auto");
    plat::SetAnsiCodePage(pick >= 0xF0 ? plat::CP_GBK : plat::CP_UTF8);

    TWAVfile wav;
    meta::TMemorySource src(std::string_view(reinterpret_cast<const char*>(data), size));
    wav.ReadFromSource(src);
    (void)wav.ChannelMode();
    (void)wav.Duration();
    // Sizes are never more than the file; texts in UTF-8 mode are always UTF-8.
    if (wav.FileSize64 > int64_t(size) || wav.DataSize > int64_t(size) || wav.DataSize < 0) std::abort();
    if (plat::AnsiCodePage() == plat::CP_UTF8)
        for (const std::string* s :
             {&wav.Title, &wav.Artist, &wav.Album, &wav.Year, &wav.Genre, &wav.Comment})
            if (!plat::IsValidUtf8(*s)) std::abort();
    return 0;
}
