#include "metadata/TagLibFile.h"

#include "metadata/TagText.h"
#include "platform/CodePage.h"
#include "platform/Files.h"

#include <taglib/apefile.h>
#include <taglib/flacfile.h>
#include <taglib/id3v2framefactory.h>
#include <taglib/mp4file.h>
#include <taglib/mp4properties.h>
#include <taglib/oggflacfile.h>
#include <taglib/opusfile.h>
#include <taglib/tfilestream.h>
#include <taglib/tpropertymap.h>
#include <taglib/vorbisfile.h>
#include <taglib/vorbisproperties.h>

#include <memory>

namespace meta {

namespace {

std::string Text(const TagLib::PropertyMap& map, const char* key) {
    const auto it = map.find(key);
    if (it == map.end() || it->second.isEmpty()) return {};
    // Several values of one field (Vorbis comments allow any number) read as one text.
    std::string joined;
    for (const auto& value : it->second) {
        const std::string v = TrimControls(value.to8Bit(true));
        if (v.empty()) continue;
        if (!joined.empty()) joined += "; ";
        joined += v;
    }
    return plat::Utf8ToAnsi(joined);
}

std::unique_ptr<TagLib::File> Open(TagLib::IOStream* stream, TTagLibFormat format) {
    const auto style = TagLib::AudioProperties::Average;
    std::unique_ptr<TagLib::File> f;
    switch (format) {
    case TTagLibFormat::FLAC:
        f = std::make_unique<TagLib::FLAC::File>(stream, TagLib::ID3v2::FrameFactory::instance(), true,
                                                 style);
        break;
    case TTagLibFormat::OggVorbis:
        // ".ogg" is the container's name: Vorbis mostly, but Opus and FLAC in Ogg exist too.
        f = std::make_unique<TagLib::Ogg::Vorbis::File>(stream, true, style);
        if (!f->isValid()) {
            stream->seek(0);
            f = std::make_unique<TagLib::Ogg::Opus::File>(stream, true, style);
        }
        if (!f->isValid()) {
            stream->seek(0);
            f = std::make_unique<TagLib::Ogg::FLAC::File>(stream, true, style);
        }
        break;
    case TTagLibFormat::Opus:
        f = std::make_unique<TagLib::Ogg::Opus::File>(stream, true, style);
        break;
    case TTagLibFormat::MP4:
        f = std::make_unique<TagLib::MP4::File>(stream, true, style);
        break;
    case TTagLibFormat::APE:
        f = std::make_unique<TagLib::APE::File>(stream, true, style);
        break;
    }
    if (!f || !f->isValid() || !f->audioProperties()) return nullptr;
    return f;
}

// Whether the codec's bit rate varies from frame to frame: true for the lossless
// codecs and for Vorbis and Opus as encoders use them; AAC cannot be told cheaply.
bool VariableBitRate(const TagLib::File& f, TTagLibFormat format) {
    switch (format) {
    case TTagLibFormat::FLAC:
    case TTagLibFormat::Opus:
    case TTagLibFormat::APE:
        return true;
    case TTagLibFormat::OggVorbis:
        if (const auto* v = dynamic_cast<const TagLib::Vorbis::Properties*>(f.audioProperties())) {
            // A Vorbis stream whose three bit-rate hints agree was made to be constant.
            const int n = v->bitrateNominal();
            return !(n > 0 && v->bitrateMinimum() == n && v->bitrateMaximum() == n);
        }
        return true;
    case TTagLibFormat::MP4:
        if (const auto* m = dynamic_cast<const TagLib::MP4::Properties*>(f.audioProperties()))
            return m->codec() == TagLib::MP4::Properties::ALAC;
        return false;
    }
    return false;
}

} // namespace

std::string ChannelCountName(int Channels) {
    switch (Channels) {
    case 1:
        return "Mono";
    case 2:
        return "Stereo";
    case 3:
        return "3Ch";
    case 4:
        return "4Ch";
    case 5:
        return "5Ch";
    case 6:
        return "5.1Ch";
    case 8:
        return "7.1Ch";
    default:
        return "Unknown";
    }
}

bool ReadTagLibFile(const std::string& NativePath, TTagLibFormat Format, TTagItem& Item) {
    TagLib::FileStream stream(NativePath.c_str(), true);
    if (!stream.isOpen()) return false;
    const std::unique_ptr<TagLib::File> f = Open(&stream, Format);
    if (!f) return false;

    const TagLib::PropertyMap map = f->properties();
    Item.Title = Text(map, "TITLE");
    Item.Artist = Text(map, "ARTIST");
    Item.Album = Text(map, "ALBUM");
    Item.Author = Text(map, "COMPOSER");
    Item.Genre = Text(map, "GENRE");
    Item.Comment = Text(map, "COMMENT");
    // FFmpeg and some taggers store the comment of Vorbis comments as DESCRIPTION.
    if (Item.Comment.empty()) Item.Comment = Text(map, "DESCRIPTION");
    const std::string date = Text(map, "DATE");
    Item.Year = LeadingInt(date.empty() ? Text(map, "YEAR") : date);
    // "3/12" as well as "3": the number before the slash.
    Item.Track = LeadingInt(Text(map, "TRACKNUMBER"));

    const TagLib::AudioProperties* p = f->audioProperties();
    const int64_t size = stream.length();
    Item.FileSize = size > INT32_MAX ? INT32_MAX : static_cast<int32_t>(size);
    Item.SongLen = p->lengthInMilliseconds();
    Item.Bitrate = p->bitrate();
    Item.SampleRate = p->sampleRate();
    Item.Channel = ChannelCountName(p->channels());
    Item.VBR = VariableBitRate(*f, Format);
    return true;
}

} // namespace meta

bool TTagLibTag::Read(TTagItem& Item) {
    // TagLib reports a damaged file by its return values; an exception here would be a
    // bug of ours or a failed allocation, and the song record is better off without tags.
    try {
        return meta::ReadTagLibFile(plat::ToNativePath(FileName), Format, Item);
    } catch (const std::exception&) {
        return false;
    }
}

void TTagLibTag::Write(const TTagItem&) {}

bool TTagLibTag::NeedsWrite(const TAudioChanges& c) const {
    return c[acTitle] || c[acArtist] || c[acAlbum] || c[acAuthor] || c[acYear] || c[acGenre] || c[acTrack] ||
           c[acComment];
}

std::string TTagLibTag::WriteRefusal() const {
    static const char* const names[] = {"FLAC", "Ogg Vorbis", "Opus", "MP4", "APE"};
    return std::string("tags of ") + names[static_cast<int>(Format)] +
           " files are not written; the file keeps its tags: " + FileName;
}
