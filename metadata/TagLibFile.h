#pragma once
// Tag readers for the formats TagLib parses for us: FLAC, Ogg Vorbis, Opus, MP4
// (AAC and ALAC in .m4a) and Monkey's-Audio-style .ape with APEv2 tags. They fill the
// same song record fields as the MP3 reader; writing tags to these files is not
// supported, so Write keeps the file as it is and WriteRefusal says so for the log.
//
// Threading: as every TTag, owned by one song record and used on its thread.
#include "metadata/UTag.h"

#include <string>

namespace meta {

enum class TTagLibFormat { FLAC, OggVorbis, Opus, MP4, APE };

// Reads one file with TagLib into `Item`; false (Item untouched) when TagLib cannot
// open or parse it. `NativePath` is the file system's path.
bool ReadTagLibFile(const std::string& NativePath, TTagLibFormat Format, TTagItem& Item);

// The channel-count names the song record shows ("Mono", "Stereo", "5.1Ch", ...).
std::string ChannelCountName(int Channels);

} // namespace meta

class TTagLibTag : public TTag {
  public:
    TTagLibTag(const std::string& AFileName, meta::TTagLibFormat AFormat)
        : TTag(AFileName), Format(AFormat) {}
    bool Read(TTagItem& Item) override;
    // Keeps the file unchanged.
    void Write(const TTagItem& Item) override;
    // The fields the format could carry (as for MP3), so that a change reaches the
    // caller, which logs WriteRefusal instead of writing.
    bool NeedsWrite(const TAudioChanges& Changes) const override;
    std::string WriteRefusal() const override;

    const meta::TTagLibFormat Format;
};

class TFLACTag : public TTagLibTag {
  public:
    explicit TFLACTag(const std::string& AFileName) : TTagLibTag(AFileName, meta::TTagLibFormat::FLAC) {}
};
class TOggTag : public TTagLibTag {
  public:
    explicit TOggTag(const std::string& AFileName) : TTagLibTag(AFileName, meta::TTagLibFormat::OggVorbis) {}
};
class TOpusTag : public TTagLibTag {
  public:
    explicit TOpusTag(const std::string& AFileName) : TTagLibTag(AFileName, meta::TTagLibFormat::Opus) {}
};
class TM4ATag : public TTagLibTag {
  public:
    explicit TM4ATag(const std::string& AFileName) : TTagLibTag(AFileName, meta::TTagLibFormat::MP4) {}
};
class TAPETag : public TTagLibTag {
  public:
    explicit TAPETag(const std::string& AFileName) : TTagLibTag(AFileName, meta::TTagLibFormat::APE) {}
};
