#include "metadata/UFactory.h"

#include "core/UCommon.h"
#include "metadata/TagLibFile.h"
#include "platform/CodePage.h"

namespace {
template <class T> std::unique_ptr<TTag> make(const std::string& name) {
    return std::make_unique<T>(name);
}

struct TExtensionClass {
    const char* Extension;
    TTagClass Class;
};
constexpr TExtensionClass Classes[] = {{".mp3", &make<TMp3Tag>}, {".wav", &make<TWAVTag>},
                                       {".wma", &make<TWMATag>}, {".flac", &make<TFLACTag>},
                                       {".ogg", &make<TOggTag>}, {".opus", &make<TOpusTag>},
                                       {".m4a", &make<TM4ATag>}, {".ape", &make<TAPETag>}};
} // namespace

std::unique_ptr<TTag> TFactory::CreatTag(const std::string& FileName) {
    const size_t dot = FileName.rfind('.');
    const std::string ext = dot == std::string::npos ? std::string() : plat::LowerAscii(FileName.substr(dot));
    for (const auto& c : Classes)
        if (ext == c.Extension) return c.Class(FileName);
    WriteLog("[TFactory.CreatTag] invalid file type: " + FileName);
    return nullptr;
}

std::unique_ptr<TTag> TFactory::CreatTag(const TTagItem& Item) {
    return CreatTag(Item.FileName);
}
