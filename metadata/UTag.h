#pragma once
// The tag part of a song record (TTagItem) and the abstract tag reader (TTag)
// that fills it from one audio file and writes it back where the format allows.
//
// Threading: a reader belongs to the song record that owns it; records are read
// and written on the GUI thread only.
#include <array>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>

// Tag and stream properties of one audio file; fields named after the library's
// Song columns. The defaults are the song record's "unknown" values, which the
// MP3 reader's fallback rules rely on (empty texts, -1 numbers, VBR false).
struct TTagItem {
    std::string FileName; // input: full path of the file, set by the caller
    std::string Title;
    std::string Artist;
    std::string Album;
    std::string Author; // the composer
    int32_t Year = -1;
    std::string Genre;     // the genre name
    int32_t FileSize = -1; // bytes
    int32_t SongLen = -1;  // milliseconds
    int32_t Rating = -1;
    int32_t Bitrate = -1;    // MP3 and WMA: kbit/s; WAV: bits per sample
    int32_t SampleRate = -1; // Hz
    std::string Channel;     // channel mode name
    int32_t Original = -1;
    int32_t Track = -1;
    bool VBR = false;
    int32_t MaxSample = -1;
    int32_t BPM = -1;
    std::string Comment;
};

// The song record's change flags, tested by index; order and size are fixed.
using TAudioChanges = std::array<bool, 16>;

// Indices into TAudioChanges.
enum TAudioChange : int {
    acFileName = 0,
    acTitle = 1,
    acArtist = 2,
    acAlbum = 3,
    acAuthor = 4,
    acYear = 5,
    acGenre = 6,
    acRating = 7,
    acOriginal = 8,
    acTrack = 9,
    acBPM = 10,
    acComment = 11,
    acPlayCount = 12,
    acLastModifyTime = 13,
    acLastPlayTime = 14,
    acID = 15,
};

// A tag that could not be written; the file is as it was. The message names the
// file and says why, for the user.
class ETagWriteError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// Makes `journalFolder` (native) the place where tag writes register while they
// run, and deals with what writes killed before their end left there (temporary
// files next to the songs are removed, complete copies are finished). Called
// once at start-up, before any tag is written; returns the number found.
int RecoverTagWrites(const std::string& journalFolder);

// The tag reader of one file.
class TTag {
  public:
    explicit TTag(std::string AFileName) : FileName(std::move(AFileName)) {}
    virtual ~TTag() = default;
    TTag(const TTag&) = delete;
    TTag& operator=(const TTag&) = delete;

    // Fills the fields this format carries; every other field keeps the caller's value.
    virtual bool Read(TTagItem& Item) = 0;
    // Stores the item in the file where the format allows (else does nothing).
    // Throws ETagWriteError when the file could not be written.
    virtual void Write(const TTagItem& Item) = 0;
    // Whether the changed fields are ones this format can store.
    virtual bool NeedsWrite(const TAudioChanges& Changes) const = 0;
    // Why Write cannot store a change in this format (the caller logs it and writes
    // nothing); empty when it can.
    virtual std::string WriteRefusal() const { return {}; }

    const std::string FileName;
};

// The "class reference" through which the factory creates a reader.
using TTagClass = std::unique_ptr<TTag> (*)(const std::string& FileName);

// .mp3: ID3v2, then ID3v1 for what is still missing, then the MPEG stream properties.
// Writes an ID3v2.3 tag that changes only the frames of fields that differ from the file's.
class TMp3Tag : public TTag {
  public:
    using TTag::TTag;
    bool Read(TTagItem& Item) override;
    void Write(const TTagItem& Item) override;
    bool NeedsWrite(const TAudioChanges& Changes) const override;
};

// .wav: the RIFF/WAVE chunks: format, audio length, INFO and ID3v2 tags. Nothing is written.
class TWAVTag : public TTag {
  public:
    using TTag::TTag;
    bool Read(TTagItem& Item) override;
    void Write(const TTagItem& Item) override;
    bool NeedsWrite(const TAudioChanges& Changes) const override;
};

// .wma: the ASF header objects, the play time included. Nothing is written.
class TWMATag : public TTag {
  public:
    using TTag::TTag;
    bool Read(TTagItem& Item) override;
    void Write(const TTagItem& Item) override;
    bool NeedsWrite(const TAudioChanges& Changes) const override;
};
