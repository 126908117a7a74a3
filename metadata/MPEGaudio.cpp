#include "metadata/MPEGaudio.h"

#include "metadata/ByteSource.h"
#include "metadata/Bytes.h"
#include "platform/Files.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace {

// [version][layer][index], kbit/s; MPEG 2.5 uses the MPEG 2 rows.
constexpr uint16_t BitRates[4][4][16] = {
    // MPEG 2.5
    {{0},
     {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0},
     {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0},
     {0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256, 0}},
    // reserved
    {{0}, {0}, {0}, {0}},
    // MPEG 2
    {{0},
     {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0},
     {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0},
     {0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256, 0}},
    // MPEG 1
    {{0},
     {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0},
     {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384, 0},
     {0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448, 0}},
};

constexpr uint16_t SampleRates[4][4] = {
    {11025, 12000, 8000, 0}, {0, 0, 0, 0}, {22050, 24000, 16000, 0}, {44100, 48000, 32000, 0}};

constexpr const char* ModeNames[5] = {"Stereo", "Joint Stereo", "Dual Channel", "Mono", "Unknown"};

uint16_t tableBitRate(const FrameInfo& f) {
    if (f.VersionID > 3 || f.LayerID > 3 || f.BitRateID > 15) return 0;
    return BitRates[f.VersionID][f.LayerID][f.BitRateID];
}

uint16_t tableSampleRate(const FrameInfo& f) {
    if (f.VersionID > 3 || f.SampleRateID > 3) return 0;
    return SampleRates[f.VersionID][f.SampleRateID];
}

int slotFactor(const FrameInfo& f) {
    if (f.VersionID == MPEG_VERSION_1) return f.LayerID == MPEG_LAYER_I ? 48 : 144;
    if (f.LayerID == MPEG_LAYER_I) return 24;
    return f.LayerID == MPEG_LAYER_II ? 144 : 72;
}

int paddingSize(const FrameInfo& f) {
    if (!f.PaddingBit) return 0;
    return f.LayerID == MPEG_LAYER_I ? 4 : 1;
}

FrameInfo decodeHeader(const unsigned char* h) {
    FrameInfo f;
    f.VersionID = (h[1] >> 3) & 3;
    f.LayerID = (h[1] >> 1) & 3;
    f.BitRateID = h[2] >> 4;
    f.SampleRateID = (h[2] >> 2) & 3;
    f.PaddingBit = (h[2] & 2) != 0;
    f.ModeID = h[3] >> 6;
    return f;
}

// The header's counts are signed fields of the record; larger ones are garbage.
int32_t count32(const unsigned char* p) {
    return static_cast<int32_t>(meta::BE32(p));
}

// A Xing or VBRI header at window position q; nothing when it would lie past the window.
VBRData readVBRHeader(const unsigned char* w, int size, int q) {
    VBRData v;
    if (q < 0 || q > size - 4) return v;
    // "Info" is the same header in a CBR file (LAME and FFmpeg write it).
    const bool xing = std::memcmp(w + q, "Xing", 4) == 0 || std::memcmp(w + q, "Info", 4) == 0;
    if (xing && size - q >= 16) {
        v.Found = true;
        std::memcpy(v.ID, w + q, 4);
        v.Frames = count32(w + q + 8);
        v.Bytes = count32(w + q + 12);
    } else if (std::memcmp(w + q, "VBRI", 4) == 0 && size - q >= 18) {
        v.Found = true;
        std::memcpy(v.ID, "VBRI", 4);
        v.Bytes = count32(w + q + 10);
        v.Frames = count32(w + q + 14);
    }
    return v;
}

int samplesPerFrame(const FrameInfo& f) {
    if (f.LayerID == MPEG_LAYER_I) return 384;
    if (f.LayerID == MPEG_LAYER_III && f.VersionID != MPEG_VERSION_1) return 576;
    return 1152;
}

// Where the Xing/Info header lies: after the 4-byte header and the side information,
// whose size follows the frame's own version and channel mode (17 or 32 bytes for
// MPEG-1, 9 or 17 for MPEG-2 and 2.5).
int vbrOffset(const FrameInfo& f) {
    const bool mono = f.ModeID == 3;
    if (f.VersionID == MPEG_VERSION_1) return mono ? 21 : 36;
    return mono ? 13 : 21;
}

// Size of the APEv2 tag whose footer ends at `end`, header included; 0 when there is
// none or it claims to start before `start`.
int64_t apeTagEndingAt(meta::TByteSource& src, int64_t start, int64_t end) {
    unsigned char footer[32];
    if (end - start < 32 || src.ReadAt(end - 32, footer, 32) != 32) return 0;
    if (std::memcmp(footer, "APETAGEX", 8) != 0) return 0;
    // The size counts the items and the footer; a flag tells whether a header precedes them.
    const uint32_t size = meta::LE32(footer + 12);
    const bool hasHeader = (meta::LE32(footer + 20) & 0x80000000u) != 0;
    const int64_t total = int64_t(size) + (hasHeader ? 32 : 0);
    return size >= 32 && total <= end - start ? total : 0;
}

// "APETAGEX" 32 bytes before the end, or before a last 128-byte block starting "TAG".
bool hasApeMark(meta::TByteSource& src, int64_t size) {
    unsigned char b[32];
    if (size >= 32 && src.ReadAt(size - 32, b, 8) == 8 && std::memcmp(b, "APETAGEX", 8) == 0) return true;
    if (size < 160 || src.ReadAt(size - 128, b, 3) != 3 || std::memcmp(b, "TAG", 3) != 0) return false;
    return src.ReadAt(size - 160, b, 8) == 8 && std::memcmp(b, "APETAGEX", 8) == 0;
}

} // namespace

bool TMPEGaudio::BitRateVaries(meta::TByteSource& src, int64_t first) {
    unsigned char h[4];
    int64_t pos = first;
    int bitRateID = -1;
    for (int i = 0; i < ProbedFrames; ++i) {
        if (src.ReadAt(pos, h, 4) != 4 || !IsFrameHeader(h)) return false;
        const FrameInfo f = decodeHeader(h);
        if (bitRateID >= 0 && f.BitRateID != bitRateID) return true;
        bitRateID = f.BitRateID;
        pos += FrameLength(f);
    }
    return false;
}

void TMPEGaudio::ResetData() {
    CountedFrames = 0;
    CountedBytes = 0;
    FileLength = 0;
    ApeTagSize = 0;
    ApeFooterMark = false;
    VBR = VBRData{};
    Frame = FrameInfo{};
    ID3v1.ResetData();
    ID3v2.ResetData();
}

bool TMPEGaudio::IsFrameHeader(const unsigned char* h) {
    return h[0] == 0xFF && (h[1] & 0xE0) == 0xE0 && ((h[1] >> 3) & 3) != 1 && ((h[1] >> 1) & 3) != 0 &&
           (h[2] >> 4) != 15 && (h[2] >> 4) != 0 && ((h[2] >> 2) & 3) != 3 && (h[3] & 3) != 2;
}

uint16_t TMPEGaudio::FrameLength(const FrameInfo& f) {
    const uint16_t sr = tableSampleRate(f);
    if (sr == 0) return 0;
    const auto slots = static_cast<uint32_t>(slotFactor(f)) * tableBitRate(f) * 1000 / sr;
    return static_cast<uint16_t>(slots + paddingSize(f));
}

FrameInfo TMPEGaudio::FindFrame(const unsigned char* w, int size, VBRData& vbr) {
    vbr = VBRData{};
    FrameInfo none{};
    none.VersionID = 0;
    none.SampleRateID = 0;
    none.ModeID = 0;
    // Positions run up to size - 1729 whatever the window holds; a header or a
    // successor that would reach past the window is not taken.
    const int last = size - 1729;
    for (int p = 0; p <= last; ++p) {
        if (p > size - 4) break;
        if (!IsFrameHeader(w + p)) continue;
        FrameInfo f = decodeHeader(w + p);
        const int len = FrameLength(f);
        if (len <= 0 || len > size - 4 - p) continue;
        if (!IsFrameHeader(w + p + len)) continue;
        f.Found = true;
        f.Position = p;
        f.Size = static_cast<uint16_t>(len);
        vbr = readVBRHeader(w, size, p + vbrOffset(f));
        vbr.NextBitRate = tableBitRate(decodeHeader(w + p + len));
        return f;
    }
    return none;
}

int64_t TMPEGaudio::CountFrames(meta::TByteSource& src, int64_t first, int64_t end, int64_t& bytes) {
    bytes = 0;
    int64_t frames = 0;
    std::vector<unsigned char> buf(1 << 16);
    int64_t bufStart = 0, bufLen = 0;
    int64_t pos = first;
    while (end - pos >= 4) {
        if (pos < bufStart || pos - bufStart > bufLen - 4) {
            bufStart = pos;
            bufLen = src.ReadAt(pos, buf.data(), std::min<int64_t>(int64_t(buf.size()), end - pos));
            if (bufLen < 4) break;
        }
        const unsigned char* h = buf.data() + (pos - bufStart);
        if (!IsFrameHeader(h)) break; // a tag or garbage after the audio
        const int len = FrameLength(decodeHeader(h));
        if (len < 4 || len > end - pos) break; // a frame cut by the end of the file is not counted
        ++frames;
        bytes += len;
        pos += len;
    }
    return frames;
}

bool TMPEGaudio::ReadFromSource(meta::TByteSource& src) {
    ResetData();
    bool ok = ID3v2.ReadFromSource(src) && ID3v1.ReadFromSource(src);
    if (ok) {
        const int64_t size = src.Size();
        FileLength = size > std::numeric_limits<int32_t>::max() ? std::numeric_limits<int32_t>::max()
                                                                : static_cast<int32_t>(size);
        const int64_t tagsEnd = size - (ID3v1.Exists ? 128 : 0);
        ApeTagSize = static_cast<int32_t>(apeTagEndingAt(src, ID3v2.Size, tagsEnd));
        ApeFooterMark = ApeTagSize > 0 || hasApeMark(src, size);
        // The window where the source holds it (the block read with the tag, usually);
        // else read, an unfilled tail staying zero, which no header test accepts.
        unsigned char window[WindowSize];
        const unsigned char* w = src.Load(ID3v2.Size, WindowSize);
        int64_t got = WindowSize;
        if (!w) {
            std::memset(window, 0, sizeof window);
            got = src.ReadAt(ID3v2.Size, window, WindowSize);
            w = window;
        }
        ok = got >= 0;
        int64_t windowStart = ID3v2.Size;
        if (ok) {
            Frame = FindFrame(w, WindowSize, VBR);
            if (!Frame.Found && got == WindowSize) {
                std::memset(window, 0, sizeof window);
                const int64_t half = (int64_t(FileLength) - ID3v2.Size) / 2;
                const int64_t got2 = half < 0 ? -1 : src.ReadAt(half, window, WindowSize);
                ok = got2 >= 0;
                windowStart = half;
                if (ok) Frame = FindFrame(window, WindowSize, VBR);
            }
        }
        if (ok && Frame.Found && !(VBR.Found && VBR.Frames > 0) &&
            BitRateVaries(src, windowStart + Frame.Position)) {
            // VBR without a header that counts its frames: the length from the first
            // frame's bit rate would be wrong, so count them (once, to the end of the audio).
            CountedFrames =
                CountFrames(src, windowStart + Frame.Position, tagsEnd - ApeTagSize, CountedBytes);
        }
    }
    // No frame, no tags: a file the search cannot place is not reported as an MP3.
    if (!Frame.Found) ResetData();
    return ok;
}

bool TMPEGaudio::ReadFromFile(const std::string& FileName) {
    ResetData();
    plat::TFileStream file;
    if (!file.Open(FileName, plat::TFileStream::fmOpenRead)) return false;
    meta::TFileSource src(file);
    return ReadFromSource(src);
}

uint16_t TMPEGaudio::BitRate() const {
    if (CountedFrames > 0) {
        const double seconds = double(CountedFrames) * samplesPerFrame(Frame) / tableSampleRate(Frame);
        return static_cast<uint16_t>(std::nearbyint(double(CountedBytes) * 8 / seconds / 1000));
    }
    // A CBR file's Info frame may be written at another rate than the audio (to hold
    // the header at low rates); the audio's own rate is that of the next frame.
    if (VBR.Found && std::memcmp(VBR.ID, "Info", 4) == 0 && VBR.NextBitRate > 0) return VBR.NextBitRate;
    if (VBR.Found && VBR.Frames > 0) {
        const double sr = tableSampleRate(Frame);
        const double v = std::nearbyint((double(VBR.Bytes) / VBR.Frames - paddingSize(Frame)) * sr /
                                        slotFactor(Frame) / 1000.0);
        // Garbage counts must not overflow the conversion; the low 16 bits are what the field keeps.
        if (!(v > -1e15 && v < 1e15)) return 0;
        return static_cast<uint16_t>(static_cast<int64_t>(v));
    }
    return tableBitRate(Frame);
}

uint16_t TMPEGaudio::SampleRate() const {
    return tableSampleRate(Frame);
}

std::string TMPEGaudio::ChannelMode() const {
    return Frame.ModeID <= 4 ? ModeNames[Frame.ModeID] : ModeNames[4];
}

double TMPEGaudio::Duration() const {
    if (!Frame.Found) return 0;
    const double sr = tableSampleRate(Frame);
    // What a decoder puts out: frames times samples, the encoder's delay and padding
    // included (as other players and probes report it).
    if (VBR.Found && VBR.Frames > 0) return double(samplesPerFrame(Frame)) * double(VBR.Frames) / sr;
    if (CountedFrames > 0) return double(samplesPerFrame(Frame)) * double(CountedFrames) / sr;
    const uint16_t br = tableBitRate(Frame);
    if (br == 0) return 0;
    double audio = double(FileLength) - ID3v2.Size - Frame.Position - ApeTagSize;
    if (ID3v1.Exists) audio -= 128;
    return audio / br / 1000 * 8;
}
