#pragma once
// The first MPEG audio frame of an MP3 file, its Xing/Info/VBRI header and the stream
// properties derived from them. Reads the file's ID3v2 and ID3v1 tags first: the
// ID3v2 size tells where the audio starts; the ID3v1 tag and an APEv2 tag before it
// are left out of its length.
#include "metadata/ID3v1.h"
#include "metadata/ID3v2.h"

#include <cstdint>
#include <string>

namespace meta {
class TByteSource;
}

struct VBRData {
    bool Found = false;
    char ID[4] = {}; // "Xing", "Info" (the same in a CBR file) or "VBRI"
    int32_t Frames = 0;
    int32_t Bytes = 0;
    uint16_t NextBitRate = 0; // table bit rate of the frame after the one holding the header
};

struct FrameInfo {
    bool Found = false;
    int32_t Position = 0; // offset of the header inside the search window
    uint16_t Size = 0;    // FrameLength of the accepted frame
    uint8_t VersionID = 1;
    uint8_t LayerID = 0;
    uint16_t BitRateID = 0;
    uint16_t SampleRateID = 3;
    bool PaddingBit = false;
    uint8_t ModeID = 4;
};

// MPEG versions and layers as the header codes them.
constexpr uint8_t MPEG_VERSION_2_5 = 0, MPEG_VERSION_UNKNOWN = 1, MPEG_VERSION_2 = 2, MPEG_VERSION_1 = 3;
constexpr uint8_t MPEG_LAYER_UNKNOWN = 0, MPEG_LAYER_III = 1, MPEG_LAYER_II = 2, MPEG_LAYER_I = 3;

class TMPEGaudio {
  public:
    // Bytes searched per attempt; candidates are taken from the first half and one byte.
    static constexpr int WindowSize = 3458;

    TMPEGaudio() { ResetData(); }

    // Resets, reads both tags and the first frame. True when the file could be read;
    // Frame.Found tells whether a frame was found (if not, no tags are reported either).
    bool ReadFromFile(const std::string& FileName);
    bool ReadFromSource(meta::TByteSource& Source);
    void ResetData();

    uint16_t BitRate() const;    // kbit/s
    uint16_t SampleRate() const; // Hz
    std::string ChannelMode() const;
    double Duration() const; // seconds

    // Frame search over a window of `size` bytes (positions 0 .. size - 1729).
    static FrameInfo FindFrame(const unsigned char* window, int size, VBRData& vbr);
    static bool IsFrameHeader(const unsigned char* h);
    static uint16_t FrameLength(const FrameInfo& f);
    // Frames from `first` on, each followed by the next, up to `end`; `bytes` gets their total.
    static int64_t CountFrames(meta::TByteSource& Source, int64_t first, int64_t end, int64_t& bytes);

    // Frames whose bit rates are compared to tell a VBR stream without a header.
    static constexpr int ProbedFrames = 8;

    int32_t FileLength = 0;
    // Bytes of an APEv2 tag (header and footer included) at the end of the file or just
    // before its ID3v1 tag; 0 when there is none.
    int32_t ApeTagSize = 0;
    // An APEv2 footer's mark ("APETAGEX") ends the file or stands before a last 128-byte
    // block that starts "TAG", whatever its sizes say: where a full APEv2 reader looks.
    bool ApeFooterMark = false;
    VBRData VBR;
    FrameInfo Frame;
    TID3v1 ID3v1;
    TID3v2 ID3v2;
    // Frames and their bytes, counted when no header gives the count and the bit rate
    // changes between the first frames; 0 otherwise.
    int64_t CountedFrames = 0;
    int64_t CountedBytes = 0;

  private:
    static bool BitRateVaries(meta::TByteSource& Source, int64_t first);
};
