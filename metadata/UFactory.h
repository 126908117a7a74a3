#pragma once
// Picks the tag reader of a file by its extension.
#include "metadata/UTag.h"

#include <memory>
#include <string>

class TFactory {
  public:
    // A new reader for Item.FileName (.mp3, .wav, .wma, .flac, .ogg, .opus, .m4a, .ape; any case), or nullptr
    // after logging "[TFactory.CreatTag] invalid file type: <name>".
    static std::unique_ptr<TTag> CreatTag(const TTagItem& Item);
    static std::unique_ptr<TTag> CreatTag(const std::string& FileName);
};
