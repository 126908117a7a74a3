#pragma once
// The ID3v1 / ID3v1.1 tag in the last 128 bytes of an MP3 file, and the table
// of the 148 genre names.
#include <cstdint>
#include <string>

namespace meta {
class TByteSource;
}

// Genre names by genre number 0..147.
extern const char* const GenreNames[148];
constexpr int GenreCount = 148;

class TID3v1 {
  public:
    TID3v1() { ResetData(); }

    // True when the last 128 bytes could be read, whether or not they hold a tag.
    bool ReadFromFile(const std::string& FileName);
    // The same over any byte source (a file already open, a buffer).
    bool ReadFromSource(meta::TByteSource& Source);
    // Decodes one 128-byte block.
    void ParseTag(const unsigned char* Block);

    void ResetData();
    // The genre name, or "" for a number without a name.
    std::string Genre() const;

    bool Exists = false;
    uint8_t VersionID = 1; // 1 = ID3v1.0, 2 = ID3v1.1
    std::string Title;
    std::string Artist;
    std::string Album;
    std::string Year;
    std::string Comment;
    uint8_t Track = 0;
    uint8_t GenreID = 255;
};
