/*
 * Decodes JPEG bytes, from memory or from a file read whole, into the TJPEGImage's packed RGB
 * buffer with libjpeg. Decoder errors never return through libjpeg: onError formats the message
 * and longjmps back to the setjmp point in LoadFromBytes, which frees the decoder and leaves the
 * image empty with Error set.
 */
#include "platform/Jpeg.h"

#include "platform/Files.h"

#include <csetjmp>
#include <cstdio>
#include <jpeglib.h>

namespace plat {

namespace {
// pub must stay the first member, because libjpeg hands back the address of pub and onError casts
// it to the whole ErrorMgr to reach jump and message.
struct ErrorMgr {
    jpeg_error_mgr pub;
    jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

void onError(j_common_ptr cinfo) {
    auto* err = reinterpret_cast<ErrorMgr*>(cinfo->err);
    (*cinfo->err->format_message)(cinfo, err->message);
    longjmp(err->jump, 1);
}

void onMessage(j_common_ptr, int) {} // warnings are not worth a log line each

// Refuses pictures too large to be a cover before allocating for them.
constexpr long kMaxPixels = 64L * 1024 * 1024;
} // namespace

void TJPEGImage::Clear() {
    FWidth = FHeight = 0;
    FPixels.clear();
}

bool TJPEGImage::LoadFromFile(const std::string& path) {
    std::string bytes;
    if (!ReadFileBytes(path, bytes)) {
        Clear();
        FError = "cannot read " + path;
        return false;
    }
    return LoadFromBytes(bytes.data(), bytes.size());
}

bool TJPEGImage::LoadFromBytes(const void* data, size_t size) {
    Clear();
    FError.clear();
    // A JPEG begins with the marker bytes FF D8, and anything else is refused before libjpeg is
    // set up.
    if (size < 4 || static_cast<const unsigned char*>(data)[0] != 0xFF ||
        static_cast<const unsigned char*>(data)[1] != 0xD8) {
        FError = "not a JPEG file";
        return false;
    }
    jpeg_decompress_struct cinfo{};
    ErrorMgr err{};
    cinfo.err = jpeg_std_error(&err.pub);
    err.pub.error_exit = onError;
    err.pub.emit_message = onMessage;
    if (setjmp(err.jump)) {
        jpeg_destroy_decompress(&cinfo);
        FError = err.message;
        Clear();
        return false;
    }
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, static_cast<const unsigned char*>(data), static_cast<unsigned long>(size));
    jpeg_read_header(&cinfo, TRUE);
    cinfo.out_color_space = JCS_RGB;
    jpeg_start_decompress(&cinfo);
    // Checked after the header is read and before FPixels is allocated: 8192 x 8192 is exactly
    // kMaxPixels and passes, but 8193 x 8192 does not.
    if (static_cast<long>(cinfo.output_width) * static_cast<long>(cinfo.output_height) > kMaxPixels ||
        cinfo.output_components != 3) {
        jpeg_destroy_decompress(&cinfo);
        FError = "picture too large or not RGB";
        return false;
    }
    // Rows are packed, so a 600-pixel row takes 1800 bytes, and each scanline is decoded straight
    // into its place.
    size_t stride = static_cast<size_t>(cinfo.output_width) * 3;
    FPixels.resize(stride * cinfo.output_height);
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW row = FPixels.data() + stride * cinfo.output_scanline;
        jpeg_read_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_decompress(&cinfo);
    FWidth = static_cast<int>(cinfo.output_width);
    FHeight = static_cast<int>(cinfo.output_height);
    jpeg_destroy_decompress(&cinfo);
    return true;
}

} // namespace plat
