/*
 * Tests TJPEGImage decoding. A picture made by libjpeg in memory must come back as packed 8-bit
 * RGB of the right size and colours. Each malformed input must fail, leave the image empty and set
 * an error text.
 */
#include "platform/Jpeg.h"

#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>
#include <jpeglib.h>

namespace {
// A small picture encoded by libjpeg itself: left half red, right half blue.
std::string encode(int w, int h) {
    // Standard libjpeg compression into a heap buffer allocated through jpeg_mem_dest. The bytes
    // are copied into a string before the buffer is released with free.
    jpeg_compress_struct c{};
    jpeg_error_mgr err{};
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    unsigned char* out = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&c, &out, &size);
    c.image_width = static_cast<JDIMENSION>(w);
    c.image_height = static_cast<JDIMENSION>(h);
    c.input_components = 3;
    c.in_color_space = JCS_RGB;
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, 95, TRUE);
    jpeg_start_compress(&c, TRUE);
    // One row is built once and written for every scanline, since all lines of the picture are the
    // same.
    std::vector<unsigned char> row(static_cast<size_t>(w) * 3);
    for (int x = 0; x < w; ++x) {
        bool left = x < w / 2;
        const size_t i = static_cast<size_t>(x) * 3;
        row[i] = left ? 255 : 0;
        row[i + 1] = 0;
        row[i + 2] = left ? 0 : 255;
    }
    while (c.next_scanline < c.image_height) {
        JSAMPROW r = row.data();
        jpeg_write_scanlines(&c, &r, 1);
    }
    jpeg_finish_compress(&c);
    std::string bytes(reinterpret_cast<char*>(out), size);
    jpeg_destroy_compress(&c);
    std::free(out);
    return bytes;
}
} // namespace

TEST(Jpeg, DecodesToRgb) {
    std::string bytes = encode(32, 16);
    plat::TJPEGImage img;
    ASSERT_TRUE(img.LoadFromBytes(bytes.data(), bytes.size())) << img.Error();
    EXPECT_EQ(img.Width(), 32);
    EXPECT_EQ(img.Height(), 16);
    ASSERT_EQ(img.Pixels().size(), 32u * 16 * 3);
    const auto& px = img.Pixels();
    // Offsets into packed RGB: row 8 starts at 8*32*3 = 768. Pixel 2 adds 6 to reach its red byte,
    // and pixel 29 adds 87, plus 2 for its blue byte. JPEG is lossy, so only a lower bound of 200
    // is checked.
    EXPECT_GT(px[8 * 32 * 3 + 2 * 3], 200);      // red on the left
    EXPECT_GT(px[8 * 32 * 3 + 29 * 3 + 2], 200); // blue on the right
}

TEST(Jpeg, BadInputLeavesItEmpty) {
    std::string good = encode(16, 16);
    struct Case {
        const char* what;
        std::string bytes;
    } cases[] = {{"empty", ""},
                 {"not a jpeg", "GIF89a......"},
                 {"truncated header", good.substr(0, 20)},
                 {"garbage after the marker", "\xFF\xD8\xFF\xE0garbage"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        plat::TJPEGImage img;
        EXPECT_FALSE(img.LoadFromBytes(c.bytes.data(), c.bytes.size()));
        EXPECT_TRUE(img.Empty());
        EXPECT_FALSE(img.Error().empty());
    }
    plat::TJPEGImage img;
    EXPECT_FALSE(img.LoadFromFile("/nonexistent/NoAlbum.jpg"));
}
