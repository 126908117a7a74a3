/*
 * Maps a file name to a new tag reader by its extension, compared without regard to ASCII case.
 * Each row of the Classes table pairs an extension with a make<T> instance that builds that reader
 * type from the full file name. CreatTag lowers the extension into a stack buffer and returns the
 * first row that matches. When nothing matches, it logs the name and returns nullptr.
 */
#include "metadata/UFactory.h"

#include "core/UCommon.h"
#include "metadata/TagLibFile.h"

#include <string_view>

namespace {
template <class T> std::unique_ptr<TTag> make(const std::string& name) {
    return std::make_unique<T>(name);
}

struct TExtensionClass {
    std::string_view Extension;
    TTagClass Class;
};
constexpr TExtensionClass Classes[] = {{".mp3", &make<TMp3Tag>}, {".wav", &make<TWAVTag>},
                                       {".wma", &make<TWMATag>}, {".flac", &make<TFLACTag>},
                                       {".ogg", &make<TOggTag>}, {".opus", &make<TOpusTag>},
                                       {".m4a", &make<TM4ATag>}, {".ape", &make<TAPETag>}};
} // namespace

std::unique_ptr<TTag> TFactory::CreatTag(const std::string& FileName) {
    // The extension lowered in place: no extension in the table is longer than this.
    constexpr size_t MaxExtension = 8;
    const size_t dot = FileName.rfind('.');
    // The length counts the dot, so ".flac" is 5. A longer tail such as ".backup01" (9) skips the
    // lookup and goes straight to the log.
    if (dot != std::string::npos && FileName.size() - dot <= MaxExtension) {
        char lower[MaxExtension];
        const size_t n = FileName.size() - dot;
        for (size_t i = 0; i < n; ++i) {
            const char c = FileName[dot + i];
            // Only A to Z are lowered; any other byte is copied unchanged, so a non-ASCII
            // extension never matches a row.
            lower[i] = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
        }
        const std::string_view ext(lower, n);
        for (const auto& c : Classes)
            if (ext == c.Extension) return c.Class(FileName);
    }
    WriteLog("[TFactory.CreatTag] invalid file type: " + FileName);
    return nullptr;
}

std::unique_ptr<TTag> TFactory::CreatTag(const TTagItem& Item) {
    return CreatTag(Item.FileName);
}
