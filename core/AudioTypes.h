#pragma once
// The audio file types the player knows: the disk searches look for them, the tag
// factory reads them, the engine plays them and the settings window offers them.
// One list, so that a new type is added in one place.
#include <array>
#include <string>
#include <vector>

// Upper case, without the dot; also the order of the default [FILTER] Ext.
inline constexpr std::array<const char*, 8> kAudioExtensions = {"MP3", "WAV",  "WMA", "FLAC",
                                                                "OGG", "OPUS", "M4A", "APE"};

// The extensions with their dot (".MP3"), as the disk searcher compares them.
inline std::vector<std::string> AudioExtensionsWithDot() {
    std::vector<std::string> out;
    out.reserve(kAudioExtensions.size());
    for (const char* e : kAudioExtensions)
        out.push_back(std::string(".") + e);
    return out;
}
