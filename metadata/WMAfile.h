#pragma once
// The header objects of an ASF (.wma) file: stream properties and text tags.
#include <cstdint>
#include <string>

namespace meta {
class TByteSource;
}

class TWMAfile {
  public:
    // UTF-16 strings longer than this are cut.
    static constexpr int MaxStringUnits = 250;

    // True when the walk of the header ran to its end without a read failure,
    // whether or not the values are valid.
    bool ReadFromFile(const std::string& FileName);
    bool ReadFromSource(meta::TByteSource& Source);
    void ResetData();

    std::string ChannelMode() const;

    bool Valid = false;
    int32_t FileSize = 0;
    uint8_t ChannelModeID = 0;
    int32_t SampleRate = 0;
    int32_t BitRate = 0; // kbit/s
    // Milliseconds, from the File Properties object: play duration minus preroll. Set
    // whenever the walk succeeds, valid or not; 0 when the header does not say.
    int32_t PlayTime = 0;
    std::u16string Title;
    std::u16string Artist;
    std::u16string Album;
    int32_t Track = 0;
    std::u16string Year;
    std::u16string Genre;
    std::u16string Comment;
};
