#pragma once
// Picks the tag reader of a file by its extension.
#include "metadata/UTag.h"

#include <string>

class TFactory {
  public:
    // A new reader for Item.FileName (.mp3, .wav, .wma, .flac, .ogg, .opus, .m4a, .ape; any case), or nullptr
    // after logging "[TFactory.CreatTag] invalid file type: <name>". The caller owns it.
    static TTag* CreatTag(const TTagItem& Item);
    static TTag* CreatTag(const std::string& FileName);
};
