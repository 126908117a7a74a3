// The ID3v2 reader over arbitrary bytes (the whole input is the file), in both
// code pages, and the tag the writer builds over the same bytes: every old frame
// walked, undone (unsynchronisation, data length, zlib) and turned into its 2.3
// form, with and without edited fields.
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
        const std::string same = tag.BuildTag(bytes, static_cast<int64_t>(size), rewrite);
        // What the writer builds is a tag the reader takes.
        TID3v2 back;
        meta::TMemorySource out(same);
        if (!back.ReadFromSource(out) || !back.Exists || back.VersionID != 3 ||
            back.Size != int32_t(same.size()))
            __builtin_trap();
        tag.SetTitle("Edited \xE4\xB8\xAD");
        tag.SetTrack(7);
        tag.SetComment("");
        tag.SetYear("1999");
        tag.BuildTag(bytes, static_cast<int64_t>(size), rewrite);
    }
    return 0;
}
