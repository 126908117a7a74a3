#pragma once
// A RIFF/WAVE file: its format, the length of its audio and its tags (a LIST/INFO
// chunk and an ID3v2 tag in an "id3 " chunk). Chunks are walked wherever they lie,
// before or after the audio; sizes that claim more than the file holds are cut to it
// (a WAV written to a pipe carries 0xFFFFFFFF).
#include <cstdint>
#include <string>

namespace meta {
class TByteSource;
}

class TWAVfile {
  public:
    static constexpr int HeaderSize = 44;
    // Chunks looked at before the walk gives up (real files have a handful).
    static constexpr int MaxChunks = 1024;

    // True when 44 bytes could be read, whether or not the header is valid.
    bool ReadFromFile(const std::string& FileName);
    bool ReadFromSource(meta::TByteSource& Source);
    // The same over `size` bytes in memory, taken as the whole file.
    bool ParseHeader(const unsigned char* data, int64_t size);
    void ResetData();

    std::string ChannelMode() const;
    double Duration() const; // seconds, from the audio's size

    bool Valid = false;
    uint8_t Channels = 0;
    // Wide enough for 88.2/96/192 kHz files.
    uint32_t SampleRate = 0;
    uint8_t BitsPerSample = 0;
    int32_t FileSize = 0; // RIFF chunk size + 8 (at most the file's size), saturated at 2 GiB
    // The same without saturation.
    int64_t FileSize64 = 0;
    // Bytes of audio: the data chunk (at most what the file holds after its start), or,
    // without one, what follows the 44-byte header.
    int64_t DataSize = 0;

    // Tags; texts in the ANSI code page. Where both carry a value, the ID3v2 tag wins.
    bool HasTags = false;
    std::string Title;
    std::string Artist;
    std::string Album;
    std::string Year;
    int32_t Track = 0;
    std::string Genre;
    std::string Comment;

  private:
    void ReadInfo(meta::TByteSource& src, int64_t offset, int64_t size);
    void ReadId3(meta::TByteSource& src, int64_t offset, int64_t size);
};
