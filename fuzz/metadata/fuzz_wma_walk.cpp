// The ASF header walk over arbitrary bytes, and the texts it yields converted to
// the ANSI code page in both modes.
#include "metadata/ByteSource.h"
#include "metadata/TagText.h"
#include "metadata/WMAfile.h"
#include "platform/CodePage.h"

#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TWMAfile wma;
    meta::TMemorySource src(std::string_view(reinterpret_cast<const char*>(data), size));
    wma.ReadFromSource(src);
    (void)wma.ChannelMode();
    for (int cp : {plat::CP_UTF8, plat::CP_GBK}) {
        plat::SetAnsiCodePage(cp);
        std::string all;
        for (const auto* s : {&wma.Title, &wma.Artist, &wma.Album, &wma.Year, &wma.Genre, &wma.Comment})
            all += meta::Utf16TagToAnsi(*s);
        if (cp == plat::CP_UTF8 && !plat::IsValidUtf8(all)) __builtin_trap();
    }
    return 0;
}
