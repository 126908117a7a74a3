// The MPEG frame search: the whole analyser (tags, two windows, Xing/Info/VBRI header,
// the frame count of a VBR stream without one, an APEv2 tag at the end) over the input as a file, and the
// search alone over a buffer exactly the input's size. The last byte picks the tag
// code page and the ANSI code page for the ID3v1 text.
#include "metadata/ByteSource.h"
#include "metadata/MPEGaudio.h"
#include "platform/CodePage.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const auto& pages = plat::TagCodePages();
    const uint8_t pick = size ? data[size - 1] : 0;
    const size_t page = pick % (pages.size() + 4); // "auto" most often
    plat::SetTagCodePage(page < pages.size() ? pages[page].Name : "auto");
    plat::SetAnsiCodePage(pick >= 0xF0 ? plat::CP_GBK : plat::CP_UTF8);

    TMPEGaudio mpeg;
    meta::TMemorySource src(std::string_view(reinterpret_cast<const char*>(data), size));
    mpeg.ReadFromSource(src);
    (void)mpeg.BitRate();
    (void)mpeg.SampleRate();
    (void)mpeg.ChannelMode();
    (void)mpeg.Duration();
    // Counted frames are whole frames of the input.
    if (mpeg.CountedBytes > int64_t(size) || mpeg.CountedFrames * 4 > mpeg.CountedBytes + 3) std::abort();
    // An APEv2 tag taken off the audio lies inside the file, after the ID3v2 tag.
    if (mpeg.ApeTagSize < 0 || int64_t(mpeg.ApeTagSize) + mpeg.ID3v2.Size > int64_t(size)) std::abort();
    const TID3v1& v1 = mpeg.ID3v1;
    if (plat::AnsiCodePage() == plat::CP_UTF8)
        for (const std::string* s : {&v1.Title, &v1.Artist, &v1.Album, &v1.Year, &v1.Comment})
            if (!plat::IsValidUtf8(*s)) std::abort();

    // A window of exactly this many bytes: any read past it is an ASan finding.
    std::vector<unsigned char> window(data, data + size);
    VBRData vbr;
    if (size <= 1u << 16) TMPEGaudio::FindFrame(window.data(), static_cast<int>(size), vbr);
    return 0;
}
