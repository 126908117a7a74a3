#pragma once
// Pictures and lyrics stored inside a song's tags, read from the tag blocks only:
// the ID3v2 tag at the start of an MP3 (or in a WAV's "id3 " chunk), the FLAC
// metadata blocks, the Ogg comment packet, the MP4 "moov/udta/meta/ilst" atoms, the
// ASF header object, the APEv2 tag at the end of an APE file. The audio data is never
// read, so asking for a cover costs about as much as reading the tags.
//
// What is read, by format (the file's extension decides, any case):
//   .mp3, .wav   ID3v2 APIC (v2.3/v2.4) and PIC (v2.2); USLT; SYLT
//   .flac        PICTURE blocks; Vorbis comments LYRICS / UNSYNCEDLYRICS
//   .ogg, .opus  METADATA_BLOCK_PICTURE (and the old COVERART); LYRICS / UNSYNCEDLYRICS
//   .m4a, .mp4   covr; (c)lyr
//   .wma         WM/Picture; WM/Lyrics
//   .ape         "Cover Art (Front)" / "Cover Art (Other)" binary items; "Lyrics"
//
// Text (lyrics, descriptions) comes in the program's ANSI code page, like every other
// tag text (UTF-8, or GBK under code page 936); legacy 8-bit text of ID3v2 frames is
// decoded by the same rule as the other ID3v2 text frames.
//
// Threading: plain functions without shared state; any thread may call them.
// Errors: a missing, unreadable or unknown file gives an empty result (no exception);
// `Error` says why when a caller wants to log it.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace meta {

// The ID3v2 / FLAC / ASF picture types; MP4 covr and APE items map onto these.
enum TPictureType : uint8_t {
    ptOther = 0,
    ptFileIcon = 1,
    ptOtherFileIcon = 2,
    ptFrontCover = 3,
    ptBackCover = 4,
    // 5..20 as the ID3v2 APIC table (leaflet, media, artists, ...); kept as read.
};

struct TEmbeddedPicture {
    uint8_t Type = ptOther;  // TPictureType, as stored (MP4 covr: ptFrontCover)
    std::string MimeType;    // "image/jpeg", "image/png", ...; taken from the image's own
                             // signature when the tag gives none or an ID3v2.2 "JPG"/"PNG"
    std::string Description; // ANSI code page; often empty
    std::string Data;        // the image file's bytes
};

// One line of synchronised lyrics.
struct TSyncedLine {
    int32_t TimeMs = 0; // from the start of the song
    std::string Text;   // ANSI code page, without the line end
};

struct TEmbeddedLyrics {
    // Unsynchronised lyrics (USLT, LYRICS/UNSYNCEDLYRICS, (c)lyr, WM/Lyrics, APE "Lyrics"),
    // line ends as stored ("\n" or "\r\n"); empty when the file has none.
    std::string Text;
    // Synchronised lyrics (SYLT of content type lyrics, else of any type), sorted by
    // time; MPEG-frame time stamps are turned into milliseconds with the first frame's
    // header. Empty when the file has none.
    std::vector<TSyncedLine> Synced;
    std::string Language; // the frame's ISO 639-2 code ("eng"), when the format has one

    bool Empty() const { return Text.empty() && Synced.empty(); }
};

// Which parts to read (both by default); asking for less skips the work of the other.
enum TEmbeddedWant : unsigned {
    ewPictures = 1,
    ewLyrics = 2,
    ewAll = ewPictures | ewLyrics,
};

struct TEmbedded {
    std::vector<TEmbeddedPicture> Pictures; // in the order the tag stores them
    TEmbeddedLyrics Lyrics;
    std::string Error; // why nothing could be read (unknown type, cannot open, ...); empty otherwise

    // The front cover; else the first picture of type "other"; else the first picture;
    // nullptr when there is none. Points into Pictures.
    const TEmbeddedPicture* FrontCover() const;
};

// Reads the embedded pictures and lyrics of a file (program path, drive letter first,
// or a native path).
TEmbedded ReadEmbedded(const std::string& FileName, unsigned Want = ewAll);

// The same over a whole file held in memory; `Extension` (".flac", any case) names
// the format. For tests and fuzz targets.
TEmbedded ReadEmbeddedFromBytes(std::string_view Bytes, const std::string& Extension, unsigned Want = ewAll);

// Shortcuts for the look-up providers.
bool ReadFrontCover(const std::string& FileName, TEmbeddedPicture& Cover);
TEmbeddedLyrics ReadEmbeddedLyrics(const std::string& FileName);

// Synchronised lines as LRC text: one "[mm:ss.xx]text" line each, "\n" line ends,
// minutes beyond 99 kept in full. An empty list gives an empty text.
std::string SyncedLinesToLRC(const std::vector<TSyncedLine>& Lines);

// "image/jpeg", "image/png", "image/gif", "image/bmp", "image/webp" from an image's
// first bytes; empty when none matches.
std::string ImageMimeFromBytes(std::string_view Data);

} // namespace meta
