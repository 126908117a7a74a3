#pragma once
#include <cstdint>
#include <string>

namespace engine {

// Play time of an audio file in milliseconds, measured without decoding; 0 when it cannot be opened.
int32_t GetPlayTimeMs(const std::string& nativePath);

} // namespace engine
