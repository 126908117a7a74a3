#include "metadata/WAVfile.h"

#include "metadata/ByteSource.h"
#include "platform/Files.h"

#include <cstring>
#include <limits>

namespace {
uint32_t le32(const unsigned char* p) {
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
uint16_t le16(const unsigned char* p) {
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}
} // namespace

void TWAVfile::ResetData() {
    Valid = false;
    Channels = 0;
    SampleRate = 0;
    BitsPerSample = 0;
    FileSize = 0;
    FileSize64 = 0;
}

bool TWAVfile::ParseHeader(const unsigned char* h, int64_t size) {
    ResetData();
    if (size < HeaderSize) return false;
    const uint16_t channels = le16(h + 22);
    if (std::memcmp(h, "RIFF", 4) != 0 || std::memcmp(h + 8, "WAVE", 4) != 0 ||
        std::memcmp(h + 12, "fmt ", 4) != 0 || (channels != 1 && channels != 2))
        return true;
    Valid = true;
    Channels = static_cast<uint8_t>(channels);
    SampleRate = le32(h + 24);
    BitsPerSample = static_cast<uint8_t>(le16(h + 34));
    FileSize64 = int64_t(le32(h + 4)) + 8;
    FileSize = FileSize64 > std::numeric_limits<int32_t>::max() ? std::numeric_limits<int32_t>::max()
                                                                : static_cast<int32_t>(FileSize64);
    return true;
}

bool TWAVfile::ReadFromSource(meta::TByteSource& src) {
    ResetData();
    unsigned char h[HeaderSize];
    const int64_t got = src.ReadAt(0, h, HeaderSize);
    return ParseHeader(h, got);
}

bool TWAVfile::ReadFromFile(const std::string& FileName) {
    ResetData();
    plat::TFileStream f;
    if (!f.Open(FileName, plat::TFileStream::fmOpenRead)) return false;
    unsigned char h[HeaderSize];
    return ParseHeader(h, f.ReadAt(0, h, HeaderSize));
}

std::string TWAVfile::ChannelMode() const {
    static const char* const names[3] = {"Unknown", "Mono", "Stereo"};
    return Channels <= 2 ? names[Channels] : names[0];
}

double TWAVfile::Duration() const {
    if (!Valid || SampleRate == 0 || BitsPerSample == 0 || Channels == 0) return 0;
    // In 64 bits: a 32-bit bit count would wrap for files of 512 MiB and more.
    const int64_t bytes = FileSize64 - HeaderSize;
    if (bytes <= 0) return 0;
    return double(bytes) * 8 / SampleRate / BitsPerSample / Channels;
}
