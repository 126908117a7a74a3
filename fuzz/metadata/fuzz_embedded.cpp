// Embedded pictures and lyrics over arbitrary bytes: the first byte picks the format,
// the rest is the file.
#include "metadata/Embedded.h"
#include "platform/CodePage.h"

#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    // Seven extensions, so data[0] % 7 reaches each of them.
    static const char* const exts[] = {".mp3", ".wav", ".flac", ".ogg", ".m4a", ".wma", ".ape"};
    const std::string_view file(reinterpret_cast<const char*>(data) + 1, size - 1);
    const meta::TEmbedded e = meta::ReadEmbeddedFromBytes(file, exts[data[0] % 7]);
    // No picture can hold more bytes than the file it came from.
    for (const auto& p : e.Pictures)
        if (p.Data.size() > file.size()) __builtin_trap();
    // Synced lyric lines must come out sorted by time; equal times are allowed.
    for (size_t i = 1; i < e.Lyrics.Synced.size(); ++i)
        if (e.Lyrics.Synced[i].TimeMs < e.Lyrics.Synced[i - 1].TimeMs) __builtin_trap();
    const std::string lrc = meta::SyncedLinesToLRC(e.Lyrics.Synced);
    // In UTF-8 mode the plain lyrics and the LRC text built from the synced lines must both be
    // valid UTF-8.
    if (plat::AnsiCodePage() == plat::CP_UTF8 && !plat::IsValidUtf8(e.Lyrics.Text + lrc)) __builtin_trap();
    (void)e.FrontCover();
    return 0;
}
