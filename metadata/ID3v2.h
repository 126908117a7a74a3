#pragma once
// The ID3v2 tag at the start of an MP3 file: reads versions 2.2, 2.3 and 2.4
// (the text frames of the fields below) and writes an ID3v2.3 tag that keeps
// every frame of the old tag except those of the fields that were changed.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace meta {
class TByteSource;
}

class TID3v2 {
  public:
    static constexpr int FrameCount = 19;
    // Frames longer than this keep only their first bytes.
    static constexpr int FrameBufferSize = 500;
    // The largest old tag that is replaced in place, and the size a rebuilt tag is padded to.
    static constexpr int32_t MaxInPlaceSize = 4096;

    TID3v2() { ResetData(); }

    // True when the 10 header bytes could be read, whether or not a tag is present.
    bool ReadFromFile(const std::string& FileName);
    bool ReadFromSource(meta::TByteSource& Source);
    // Writes an ID3v2.3 tag: the frames of the fields given to a setter are replaced
    // when their value differs from the file's, every other frame of the old tag is
    // kept (converted where 2.3 demands). False when the file could not be written
    // (WriteError says why); the file is then left byte for byte as it was.
    bool SaveToFile(const std::string& FileName);

    void ResetData();

    // Each setter names its field for the next SaveToFile.
    void SetTitle(const std::string& v);
    void SetArtist(const std::string& v);
    void SetAlbum(const std::string& v);
    void SetTrack(uint16_t v);
    void SetYear(const std::string& v);
    void SetGenre(const std::string& v);
    void SetComment(const std::string& v);
    void SetComposer(const std::string& v);

    // Tag size from a 10-byte header as the reader takes it (header and footer
    // included), 0 when it claims more than `fileSize` bytes.
    static int32_t TagSizeOf(const unsigned char* Header, int64_t fileSize);
    // The tag SaveToFile writes over a file that starts with `OldTag` (its whole old
    // tag, or at least its first 10 bytes; empty when they could not be read);
    // NeedRewrite tells whether the file must be rebuilt (else the new tag is
    // exactly as long as the old one).
    std::string BuildTag(std::string_view OldTag, int64_t fileSize, bool& NeedRewrite) const;

    bool Exists = false;
    uint8_t VersionID = 0;
    int32_t Size = 0;
    std::string Title;
    std::string Artist;
    std::string Album;
    uint16_t Track = 0;
    std::string Year;
    std::string Genre;
    std::string Comment;
    std::string Composer;
    std::string Encoder;
    std::string Rights;
    std::string Language;
    std::string Link;
    // Why the last SaveToFile failed.
    std::string WriteError;

  private:
    void DecodeFrames(const std::array<std::string_view, FrameCount>& Frame);
    uint32_t FEdited = 0; // bit per field given to a setter
};
