// The ID3v2 reader over arbitrary bytes (the whole input is the file), in both
// code pages, and the tag the writer would build over the same header.
#include "metadata/ByteSource.h"
#include "metadata/ID3v2.h"
#include "platform/CodePage.h"

#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    for (int cp : {plat::CP_UTF8, plat::CP_GBK}) {
        plat::SetAnsiCodePage(cp);
        TID3v2 tag;
        meta::TMemorySource src(bytes);
        tag.ReadFromSource(src);
        if (cp == plat::CP_UTF8 && !plat::IsValidUtf8(tag.Title + tag.Artist + tag.Album + tag.Comment +
                                                      tag.Genre + tag.Composer + tag.Link + tag.Year))
            __builtin_trap();
        bool rewrite = false;
        tag.BuildTag(bytes.substr(0, size >= 10 ? 10 : 0), static_cast<int64_t>(size), rewrite);
    }
    return 0;
}
