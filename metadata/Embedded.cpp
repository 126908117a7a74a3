/*
 * Reads pictures and lyrics from a song's tags with TagLib, from either a file path or bytes in
 * memory. The extension picks one format branch in ReadStream, which copies what the `want` mask
 * asks for into a TEmbedded: images through AddPicture, text through SetText or the ID3v2 lyrics
 * code. TagLib strings are converted to the program code page, except ID3v2 Latin-1 text, which
 * goes through LegacyTextToAnsi. An exception resets the result so that only Error is set, and a
 * file that TagLib rejects leaves the "not a readable file" error.
 */
#include "metadata/Embedded.h"

#include "metadata/TagText.h"
#include "platform/CodePage.h"
#include "platform/Files.h"

#include <cmath>
#include <taglib/apefile.h>
#include <taglib/apetag.h>
#include <taglib/asffile.h>
#include <taglib/attachedpictureframe.h>
#include <taglib/flacfile.h>
#include <taglib/flacpicture.h>
#include <taglib/id3v2framefactory.h>
#include <taglib/id3v2tag.h>
#include <taglib/mp4file.h>
#include <taglib/mpegfile.h>
#include <taglib/mpegheader.h>
#include <taglib/oggflacfile.h>
#include <taglib/opusfile.h>
#include <taglib/synchronizedlyricsframe.h>
#include <taglib/tbytevectorstream.h>
#include <taglib/tfilestream.h>
#include <taglib/unsynchronizedlyricsframe.h>
#include <taglib/vorbisfile.h>
#include <taglib/wavfile.h>
#include <taglib/xiphcomment.h>

#include <algorithm>
#include <cstdio>

namespace meta {

namespace {

std::string Bytes(const TagLib::ByteVector& v) {
    return {v.data(), v.size()};
}

// to8Bit(true) yields UTF-8, which is then converted to the program code page.
std::string Ansi(const TagLib::String& s) {
    return plat::Utf8ToAnsi(s.to8Bit(true));
}

// ID3v2 text of encoding 0 goes through the same legacy-text rule as the tag's other frames.
std::string Id3Text(const TagLib::String& s, TagLib::String::Type encoding) {
    // For encoding 0 the raw 8-bit bytes, not UTF-8, are handed to LegacyTextToAnsi.
    if (encoding == TagLib::String::Latin1) return LegacyTextToAnsi(s.to8Bit(false));
    return Ansi(s);
}

std::string LowerMime(std::string m) {
    return plat::LowerAscii(std::move(m));
}

// What the tag says, made usable: a missing or malformed type is taken from the bytes.
std::string PictureMime(const std::string& stated, const std::string& data) {
    // Example: "IMAGE/JPG" becomes "image/jpeg" and is kept; "jpeg", "image/" or "image/unknown"
    // fall back to the magic bytes, which give "" for an unknown format.
    std::string m = LowerMime(stated);
    if (m == "image/jpg") m = "image/jpeg";
    if (m.find('/') != std::string::npos && m != "image/" && m != "image/unknown") return m;
    return ImageMimeFromBytes(data);
}

std::string TrimLineEnds(std::string s) {
    // Only CR and LF are removed, at both ends; spaces and line breaks inside the text stay.
    while (!s.empty() && (s.front() == '\n' || s.front() == '\r'))
        s.erase(s.begin());
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r'))
        s.pop_back();
    return s;
}

void AddPicture(TEmbedded& out, unsigned type, const std::string& mime, std::string description,
                std::string data) {
    // Empty image data is dropped. A type above 255 cannot fit the byte field and becomes ptOther.
    if (data.empty()) return;
    TEmbeddedPicture p;
    p.Type = static_cast<uint8_t>(type > 255 ? unsigned(ptOther) : type);
    p.MimeType = PictureMime(mime, data);
    p.Description = std::move(description);
    p.Data = std::move(data);
    out.Pictures.push_back(std::move(p));
}

void SetText(TEmbedded& out, const std::string& text) {
    // Later calls only fill a field that is still empty, so the first non-empty text wins.
    if (out.Lyrics.Text.empty()) out.Lyrics.Text = text;
}

// ID3v2 (MP3, WAV). `msPerFrame` turns SYLT's MPEG-frame time stamps into milliseconds.
void FromID3v2(TagLib::ID3v2::Tag& tag, unsigned want, double msPerFrame, TEmbedded& out) {
    const auto& frames = tag.frameListMap();
    if (want & ewPictures) {
        const auto it = frames.find("APIC"); // TagLib turns ID3v2.2 PIC into APIC
        if (it != frames.end())
            for (auto* f : it->second)
                if (auto* pic = dynamic_cast<TagLib::ID3v2::AttachedPictureFrame*>(f))
                    AddPicture(out, pic->type(), pic->mimeType().to8Bit(false),
                               Id3Text(pic->description(), pic->textEncoding()), Bytes(pic->picture()));
    }
    if (!(want & ewLyrics)) return;
    // Only the first USLT frame with non-empty text is used, together with its language code.
    const auto uslt = frames.find("USLT");
    if (uslt != frames.end())
        for (auto* f : uslt->second)
            if (auto* l = dynamic_cast<TagLib::ID3v2::UnsynchronizedLyricsFrame*>(f)) {
                const std::string text = Id3Text(l->text(), l->textEncoding());
                if (text.empty()) continue;
                out.Lyrics.Text = text;
                out.Lyrics.Language = Bytes(l->language());
                break;
            }
    const auto sylt = frames.find("SYLT");
    if (sylt == frames.end()) return;
    // A frame of content type "lyrics" first; else the first that has any lines.
    TagLib::ID3v2::SynchronizedLyricsFrame* chosen = nullptr;
    for (auto* f : sylt->second)
        if (auto* s = dynamic_cast<TagLib::ID3v2::SynchronizedLyricsFrame*>(f)) {
            // Frames without any lines are skipped, so an empty "lyrics" frame cannot displace a
            // frame of another type that has lines.
            if (s->synchedText().isEmpty()) continue;
            if (!chosen || (chosen->type() != TagLib::ID3v2::SynchronizedLyricsFrame::Lyrics &&
                            s->type() == TagLib::ID3v2::SynchronizedLyricsFrame::Lyrics))
                chosen = s;
        }
    if (!chosen) return;
    // Stamps in absolute MPEG frames are multiplied by msPerFrame; any other stamp format is read
    // as milliseconds.
    const bool inFrames =
        chosen->timestampFormat() == TagLib::ID3v2::SynchronizedLyricsFrame::AbsoluteMpegFrames;
    for (const auto& line : chosen->synchedText()) {
        TSyncedLine l;
        const double ms = inFrames ? line.time * msPerFrame : double(line.time);
        // Rounded and clamped to the int32 range. Example: frame 100 at 1000 * 1152 / 44100 =
        // 26.122 ms per frame gives 2612.2, stored as 2612 ms.
        l.TimeMs = ms > 2147483647.0 ? 2147483647 : static_cast<int32_t>(std::lround(ms));
        // Taggers start each line with a line break, as the frame's format suggests.
        l.Text = TrimLineEnds(Id3Text(line.text, chosen->textEncoding()));
        out.Lyrics.Synced.push_back(std::move(l));
    }
    // stable_sort keeps lines with equal stamps in the frame's order.
    std::stable_sort(out.Lyrics.Synced.begin(), out.Lyrics.Synced.end(),
                     [](const TSyncedLine& a, const TSyncedLine& b) { return a.TimeMs < b.TimeMs; });
    // A USLT language, when present, wins over the SYLT one.
    if (out.Lyrics.Language.empty()) out.Lyrics.Language = Bytes(chosen->language());
}

void FromXiph(TagLib::Ogg::XiphComment* c, unsigned want, TEmbedded& out) {
    if (!c) return;
    if (want & ewPictures)
        for (auto* p : c->pictureList())
            AddPicture(out, static_cast<unsigned>(p->type()), p->mimeType().to8Bit(false),
                       Ansi(p->description()), Bytes(p->data()));
    if (want & ewLyrics) {
        const auto& fields = c->fieldListMap();
        // Both keys are tried in order and SetText keeps the first non-empty text, so LYRICS wins
        // over UNSYNCEDLYRICS; only each field's first value is read.
        for (const char* key : {"LYRICS", "UNSYNCEDLYRICS"}) {
            const auto it = fields.find(key);
            if (it != fields.end() && !it->second.isEmpty()) SetText(out, Ansi(it->second.front()));
        }
    }
}

void FromFLACPictures(const TagLib::List<TagLib::FLAC::Picture*>& pictures, TEmbedded& out) {
    for (auto* p : pictures)
        AddPicture(out, static_cast<unsigned>(p->type()), p->mimeType().to8Bit(false), Ansi(p->description()),
                   Bytes(p->data()));
}

double MsPerMpegFrame(TagLib::MPEG::File& f) {
    // Example: an MPEG-1 Layer III header at 48000 Hz gives 1000 * 1152 / 48000 = 24 ms per frame.
    const long offset = f.firstFrameOffset();
    if (offset >= 0) {
        const TagLib::MPEG::Header h(&f, offset, false);
        if (h.isValid() && h.sampleRate() > 0) return 1000.0 * h.samplesPerFrame() / h.sampleRate();
    }
    return 1000.0 * 1152 / 44100; // the common case when the stream cannot tell
}

enum class TKind { None, MP3, WAV, FLAC, Ogg, MP4, ASF, APE };

TKind KindOf(const std::string& extension) {
    const std::string e = plat::LowerAscii(extension);
    if (e == ".mp3") return TKind::MP3;
    if (e == ".wav") return TKind::WAV;
    if (e == ".flac") return TKind::FLAC;
    if (e == ".ogg" || e == ".opus" || e == ".oga") return TKind::Ogg;
    if (e == ".m4a" || e == ".mp4" || e == ".m4b") return TKind::MP4;
    if (e == ".wma" || e == ".asf") return TKind::ASF;
    if (e == ".ape") return TKind::APE;
    return TKind::None;
}

// Opens the stream with audio properties off: TagLib then reads the tag blocks only.
void ReadStream(TagLib::IOStream& stream, TKind kind, unsigned want, TEmbedded& out) {
    // A case that breaks out of the switch ends with the "not a readable file" error below; a case
    // that returns leaves Error unset.
    switch (kind) {
    case TKind::None:
        out.Error = "not a file type with embedded pictures or lyrics";
        return;
    case TKind::MP3: {
        TagLib::MPEG::File f(&stream, TagLib::ID3v2::FrameFactory::instance(), false);
        if (f.isValid() && f.hasID3v2Tag()) {
            // The frame length is worked out only when lyrics are wanted and a SYLT frame exists,
            // since that needs a header read from the audio; otherwise 0 is passed and FromID3v2
            // returns before using it.
            const bool needFrames = (want & ewLyrics) && f.ID3v2Tag()->frameListMap().contains("SYLT");
            FromID3v2(*f.ID3v2Tag(), want, needFrames ? MsPerMpegFrame(f) : 0, out);
        }
        return;
    }
    case TKind::WAV: {
        TagLib::RIFF::WAV::File f(&stream, false);
        // WAV has no MPEG frame header to read here, so frame stamps use the fixed 1152 samples at
        // 44100 Hz.
        if (f.isValid() && f.hasID3v2Tag()) FromID3v2(*f.ID3v2Tag(), want, 1000.0 * 1152 / 44100, out);
        return;
    }
    case TKind::FLAC: {
        TagLib::FLAC::File f(&stream, TagLib::ID3v2::FrameFactory::instance(), false);
        if (!f.isValid()) break;
        if (want & ewPictures) FromFLACPictures(f.pictureList(), out);
        // Images come only from FLAC's own picture blocks; the comment is asked for lyrics only.
        if (f.hasXiphComment()) FromXiph(f.xiphComment(), want & ~ewPictures, out);
        return;
    }
    case TKind::Ogg: {
        // The container's name says nothing of the codec inside.
        TagLib::Ogg::Vorbis::File vorbis(&stream, false);
        if (vorbis.isValid()) return FromXiph(vorbis.tag(), want, out);
        // A failed attempt leaves the stream position moved, so it is rewound before the next
        // codec is tried.
        stream.seek(0);
        TagLib::Ogg::Opus::File opus(&stream, false);
        if (opus.isValid()) return FromXiph(opus.tag(), want, out);
        stream.seek(0);
        TagLib::Ogg::FLAC::File flac(&stream, false);
        if (flac.isValid()) return FromXiph(flac.tag(), want, out);
        break;
    }
    case TKind::MP4: {
        TagLib::MP4::File f(&stream, false);
        if (!f.isValid() || !f.tag()) break;
        TagLib::MP4::Tag* t = f.tag();
        if ((want & ewPictures) && t->contains("covr"))
            for (const auto& art : t->item("covr").toCoverArtList()) {
                // MP4 cover art states a format code rather than a MIME type. An unknown code
                // gives "", so PictureMime falls back to the bytes; every cover is typed as front
                // cover.
                const char* mime = art.format() == TagLib::MP4::CoverArt::JPEG  ? "image/jpeg"
                                   : art.format() == TagLib::MP4::CoverArt::PNG ? "image/png"
                                   : art.format() == TagLib::MP4::CoverArt::GIF ? "image/gif"
                                   : art.format() == TagLib::MP4::CoverArt::BMP ? "image/bmp"
                                                                                : "";
                AddPicture(out, ptFrontCover, mime, {}, Bytes(art.data()));
            }
        if ((want & ewLyrics) && t->contains("\251lyr")) {
            // Only the first string of the MP4 lyrics item is used.
            const TagLib::StringList l = t->item("\251lyr").toStringList();
            if (!l.isEmpty()) SetText(out, Ansi(l.front()));
        }
        return;
    }
    case TKind::ASF: {
        TagLib::ASF::File f(&stream, false);
        if (!f.isValid() || !f.tag()) break;
        TagLib::ASF::Tag* t = f.tag();
        if (want & ewPictures)
            for (const auto& a : t->attribute("WM/Picture")) {
                const TagLib::ASF::Picture p = a.toPicture();
                if (p.isValid())
                    AddPicture(out, static_cast<unsigned>(p.type()), p.mimeType().to8Bit(false),
                               Ansi(p.description()), Bytes(p.picture()));
            }
        // Every WM/Lyrics attribute is offered, and SetText keeps the first non-empty one.
        if (want & ewLyrics)
            for (const auto& a : t->attribute("WM/Lyrics"))
                SetText(out, Ansi(a.toString()));
        return;
    }
    case TKind::APE: {
        TagLib::APE::File f(&stream, false);
        if (!f.isValid() || !f.APETag()) break;
        const auto& items = f.APETag()->itemListMap();
        if (want & ewPictures)
            for (const auto& [key, type] :
                 {std::pair{"COVER ART (FRONT)", ptFrontCover}, std::pair{"COVER ART (BACK)", ptBackCover},
                  std::pair{"COVER ART (OTHER)", ptOther}}) {
                const auto it = items.find(key);
                if (it == items.end()) continue;
                // A binary item: the description (often the file name), a zero byte, the image.
                const std::string data = Bytes(it->second.binaryData());
                const size_t zero = data.find('\0');
                // An item without a zero byte is skipped. The description before the zero is
                // UTF-8, and AddPicture takes the MIME type from the image bytes.
                if (zero == std::string::npos) continue;
                AddPicture(out, type, {}, plat::Utf8ToAnsi(data.substr(0, zero)), data.substr(zero + 1));
            }
        if (want & ewLyrics) {
            const auto it = items.find("LYRICS");
            if (it != items.end()) SetText(out, Ansi(it->second.toString()));
        }
        return;
    }
    }
    out.Error = "not a readable file of its type";
}

// A dot inside a directory name, as in "a.b/song", gives no extension; "song.MP3" gives ".MP3",
// which KindOf lower-cases.
std::string ExtensionOf(const std::string& name) {
    const size_t dot = name.rfind('.');
    const size_t sep = name.find_last_of("/\\");
    if (dot == std::string::npos || (sep != std::string::npos && dot < sep)) return {};
    return name.substr(dot);
}

} // namespace

// Front cover first, then ptOther, then whichever picture comes first; null only when there are no
// pictures.
const TEmbeddedPicture* TEmbedded::FrontCover() const {
    for (const auto& p : Pictures)
        if (p.Type == ptFrontCover) return &p;
    for (const auto& p : Pictures)
        if (p.Type == ptOther) return &p;
    return Pictures.empty() ? nullptr : &Pictures.front();
}

TEmbedded ReadEmbedded(const std::string& FileName, unsigned Want) {
    TEmbedded out;
    // An unknown extension fails before any file is opened.
    const TKind kind = KindOf(ExtensionOf(FileName));
    if (kind == TKind::None) {
        out.Error = "not a file type with embedded pictures or lyrics";
        return out;
    }
    try {
        // The second argument opens the file read-only.
        TagLib::FileStream stream(plat::ToNativePath(FileName).c_str(), true);
        if (!stream.isOpen()) {
            out.Error = "cannot open the file";
            return out;
        }
        ReadStream(stream, kind, Want, out);
    } catch (const std::exception& e) {
        // On an exception, whatever was gathered so far is discarded.
        out = TEmbedded();
        out.Error = e.what();
    }
    return out;
}

TEmbedded ReadEmbeddedFromBytes(std::string_view Bytes_, const std::string& Extension, unsigned Want) {
    TEmbedded out;
    try {
        // ByteVector takes an unsigned int length, so input longer than 0xFFFFFFFF bytes is cut at
        // that length. `Extension` must include its dot, as KindOf expects.
        TagLib::ByteVectorStream stream(TagLib::ByteVector(
            Bytes_.data(), static_cast<unsigned int>(std::min<size_t>(Bytes_.size(), 0xFFFFFFFFu))));
        ReadStream(stream, KindOf(Extension), Want, out);
    } catch (const std::exception& e) {
        out = TEmbedded();
        out.Error = e.what();
    }
    return out;
}

bool ReadFrontCover(const std::string& FileName, TEmbeddedPicture& Cover) {
    TEmbedded e = ReadEmbedded(FileName, ewPictures);
    const TEmbeddedPicture* p = e.FrontCover();
    if (!p) return false;
    Cover = *p;
    return true;
}

TEmbeddedLyrics ReadEmbeddedLyrics(const std::string& FileName) {
    return ReadEmbedded(FileName, ewLyrics).Lyrics;
}

std::string SyncedLinesToLRC(const std::vector<TSyncedLine>& Lines) {
    std::string out;
    for (const auto& l : Lines) {
        // Negative times print as zero. Example: 83456 ms gives 83456 / 60000 = 1, 83456 / 1000 %
        // 60 = 23 and 83456 / 10 % 100 = 45, so "[01:23.45]"; from 100 minutes on, the minutes
        // take more than two digits.
        const int32_t t = std::max<int32_t>(0, l.TimeMs);
        char stamp[32];
        std::snprintf(stamp, sizeof stamp, "[%02d:%02d.%02d]", t / 60000, t / 1000 % 60, t / 10 % 100);
        out += stamp;
        out += l.Text;
        out += '\n';
    }
    return out;
}

std::string ImageMimeFromBytes(std::string_view d) {
    // Each signature is compared with a prefix of d, so data shorter than a signature simply fails
    // to match; WebP also needs 12 bytes for its second mark.
    auto starts = [d](std::string_view sig) { return d.substr(0, sig.size()) == sig; };
    if (starts("\xFF\xD8\xFF")) return "image/jpeg";
    if (starts("\x89PNG\r\n\x1A\n")) return "image/png";
    if (starts("GIF87a") || starts("GIF89a")) return "image/gif";
    if (starts("BM")) return "image/bmp";
    if (starts("RIFF") && d.size() >= 12 && d.substr(8, 4) == "WEBP") return "image/webp";
    return {};
}

} // namespace meta
