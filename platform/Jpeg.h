#pragma once
// JPEG pictures decoded to 8-bit RGB (the fallback album picture and downloaded covers).
#include <cstdint>
#include <string>
#include <vector>

namespace plat {

class TJPEGImage {
  public:
    bool LoadFromFile(const std::string& path);
    // False (and empty) when the bytes are not a decodable JPEG; `Error` then says why.
    bool LoadFromBytes(const void* data, size_t size);
    void Clear();

    bool Empty() const { return FWidth == 0 || FHeight == 0; }
    int Width() const { return FWidth; }
    int Height() const { return FHeight; }
    // Rows top to bottom, 3 bytes per pixel (R, G, B), no padding.
    const std::vector<uint8_t>& Pixels() const { return FPixels; }
    const std::string& Error() const { return FError; }

  private:
    int FWidth = 0;
    int FHeight = 0;
    std::vector<uint8_t> FPixels;
    std::string FError;
};

} // namespace plat
