#pragma once
// The 44-byte RIFF/WAVE header of a .wav file.
#include <cstdint>
#include <string>

namespace meta {
class TByteSource;
}

class TWAVfile {
  public:
    static constexpr int HeaderSize = 44;

    // True when 44 bytes could be read, whether or not the header is valid.
    bool ReadFromFile(const std::string& FileName);
    bool ReadFromSource(meta::TByteSource& Source);
    // Decodes a header of `size` bytes; true when all 44 were there.
    bool ParseHeader(const unsigned char* data, int64_t size);
    void ResetData();

    std::string ChannelMode() const;
    double Duration() const; // seconds, from the header's size

    bool Valid = false;
    uint8_t Channels = 0;
    // Wide enough for 88.2/96/192 kHz files.
    uint32_t SampleRate = 0;
    uint8_t BitsPerSample = 0;
    int32_t FileSize = 0; // RIFF chunk size + 8, saturated at 2 GiB
    // The same without saturation, for the duration of files of 2 GiB and more.
    int64_t FileSize64 = 0;
};
