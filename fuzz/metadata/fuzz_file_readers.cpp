// The MP3, WAV and WMA readers over arbitrary bytes in a real file: the first byte picks the
// format, the rest is the file. Unlike the byte-buffer targets this goes through the file
// source, whose block grows as the readers ask and hands its bytes out in place.
#include "metadata/UFactory.h"
#include "metadata/UTag.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    static const char* const exts[] = {".mp3", ".wav", ".wma"};
    const std::string path = "/tmp/quelora-fuzz-" + std::to_string(::getpid()) + exts[data[0] % 3];
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return 0;
    std::fwrite(data + 1, 1, size - 1, f);
    std::fclose(f);
    TTagItem item;
    item.FileName = path;
    if (auto tag = TFactory::CreatTag(path)) {
        tag->Read(item);
        if (item.FileSize > int64_t(size)) __builtin_trap();
    }
    std::remove(path.c_str());
    return 0;
}
