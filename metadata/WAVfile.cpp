#include "metadata/WAVfile.h"

#include "metadata/ByteSource.h"
#include "metadata/Bytes.h"
#include "metadata/ID3v2.h"
#include "metadata/TagText.h"
#include "platform/Files.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <string_view>
#include <vector>

namespace {
// A stretch of another source, seen as a file of its own (the ID3v2 reader takes the
// "id3 " chunk this way without copying it).
class TRangeSource : public meta::TByteSource {
  public:
    TRangeSource(meta::TByteSource& base, int64_t offset, int64_t size)
        : FBase(base), FOffset(offset), FSize(size) {}
    [[nodiscard]] int64_t Size() const override { return FSize; }
    int64_t ReadAt(int64_t offset, void* buf, int64_t count) override {
        if (offset < 0 || count < 0) return -1;
        if (offset >= FSize) return 0;
        return FBase.ReadAt(FOffset + offset, buf, std::min(count, FSize - offset));
    }

  private:
    meta::TByteSource& FBase;
    int64_t FOffset, FSize;
};

// A file read through a small buffer of its first bytes: the RIFF header and the chunk
// headers before the audio usually lie there, so a plain WAV costs one short read.
class THeadSource : public meta::TByteSource {
  public:
    explicit THeadSource(const plat::TFileStream& file) : FFile(file), FSize(file.SizeAtOpen()) {
        FHeadLen = std::max<int64_t>(0, FFile.ReadAt(0, FHead, sizeof FHead));
    }
    [[nodiscard]] int64_t Size() const override { return FSize; }
    int64_t ReadAt(int64_t offset, void* buf, int64_t count) override {
        if (offset < 0 || count < 0) return -1;
        if (offset <= FHeadLen && count <= FHeadLen - offset) {
            std::memcpy(buf, FHead + offset, static_cast<size_t>(count));
            return count;
        }
        return FFile.ReadAt(offset, buf, count);
    }

  private:
    const plat::TFileStream& FFile;
    int64_t FSize;
    char FHead[512];
    int64_t FHeadLen = 0;
};

// An INFO list larger than this is not a tag anyone wrote.
constexpr int64_t MaxInfoSize = 1 << 20;
} // namespace

void TWAVfile::ResetData() {
    Valid = false;
    Channels = 0;
    SampleRate = 0;
    BitsPerSample = 0;
    FileSize = 0;
    FileSize64 = 0;
    DataSize = 0;
    HasTags = false;
    Title.clear();
    Artist.clear();
    Album.clear();
    Year.clear();
    Track = 0;
    Genre.clear();
    Comment.clear();
}

void TWAVfile::ReadInfo(meta::TByteSource& src, int64_t offset, int64_t size) {
    if (size < 4 || size > MaxInfoSize) return;
    std::string list(static_cast<size_t>(size), '\0');
    const int64_t got = src.ReadAt(offset, list.data(), size);
    if (got < 4 || list.compare(0, 4, "INFO") != 0) return;
    list.resize(static_cast<size_t>(got));
    // INAM, IART, IPRD, ICRD, IGNR, ICMT, ITRK, IPRT: read together so one code page
    // serves the whole tag.
    static const char* const ids[] = {"INAM", "IART", "IPRD", "ICRD", "IGNR", "ICMT", "ITRK", "IPRT"};
    std::string_view value[8];
    size_t pos = 4;
    while (list.size() - pos >= 8) {
        const auto* h = reinterpret_cast<const unsigned char*>(list.data() + pos);
        const size_t len = std::min<size_t>(meta::LE32(h + 4), list.size() - pos - 8);
        std::string_view text(list.data() + pos + 8, len);
        text = text.substr(0, text.find('\0')); // zero-terminated, often padded further
        for (int i = 0; i < 8; ++i)
            if (std::memcmp(h, ids[i], 4) == 0) value[i] = text;
        pos += 8 + len + (len & 1);
        if (pos > list.size()) break;
    }
    std::vector<std::string_view> fields;
    for (auto& v : value)
        fields.push_back(meta::TrimControls(v).empty() ? std::string_view() : v);
    auto text = meta::LegacyTagToAnsi(fields);
    for (auto& t : text)
        t = meta::TrimControls(t);
    auto take = [&](std::string& field, const std::string& v) {
        if (!v.empty()) {
            field = v;
            HasTags = true;
        }
    };
    take(Title, text[0]);
    take(Artist, text[1]);
    take(Album, text[2]);
    take(Year, text[3]);
    take(Genre, text[4]);
    take(Comment, text[5]);
    const std::string& track = !text[6].empty() ? text[6] : text[7];
    if (!track.empty()) {
        const int32_t n = meta::LeadingInt(track);
        if (n > 0) {
            Track = n;
            HasTags = true;
        }
    }
}

void TWAVfile::ReadId3(meta::TByteSource& src, int64_t offset, int64_t size) {
    TRangeSource chunk(src, offset, size);
    TID3v2 id3;
    if (!id3.ReadFromSource(chunk) || !id3.Exists) return;
    auto take = [&](std::string& field, const std::string& v) {
        if (!v.empty()) {
            field = v;
            HasTags = true;
        }
    };
    take(Title, id3.Title);
    take(Artist, id3.Artist);
    take(Album, id3.Album);
    take(Year, id3.Year);
    take(Genre, id3.Genre);
    take(Comment, id3.Comment);
    if (id3.Track > 0) {
        Track = id3.Track;
        HasTags = true;
    }
}

bool TWAVfile::ReadFromSource(meta::TByteSource& src) {
    ResetData();
    const int64_t fileSize = src.Size();
    unsigned char h[HeaderSize];
    if (fileSize < HeaderSize || src.ReadAt(0, h, HeaderSize) != HeaderSize) return false;
    if (std::memcmp(h, "RIFF", 4) != 0 || std::memcmp(h + 8, "WAVE", 4) != 0) return true;
    // The RIFF size counts from offset 8; a claim past the end of the file is cut to it.
    const int64_t riffEnd = std::min<int64_t>(int64_t(meta::LE32(h + 4)) + 8, fileSize);

    bool haveFmt = false, haveData = false;
    uint16_t channels = 0;
    int64_t id3Offset = -1, id3Size = 0;
    int64_t pos = 12;
    // The walk goes to the end of the file, not of the RIFF size: writers that could
    // not seek back leave that size 0 or too small.
    for (int n = 0; n < MaxChunks && fileSize - pos >= 8; ++n) {
        unsigned char ch[8];
        if (src.ReadAt(pos, ch, 8) != 8) break;
        const int64_t body = pos + 8;
        const int64_t size = std::min<int64_t>(meta::LE32(ch + 4), fileSize - body);
        if (std::memcmp(ch, "fmt ", 4) == 0 && !haveFmt && size >= 16) {
            unsigned char f[16];
            if (src.ReadAt(body, f, 16) != 16) break;
            haveFmt = true;
            channels = meta::LE16(f + 2);
            SampleRate = meta::LE32(f + 4);
            BitsPerSample = static_cast<uint8_t>(meta::LE16(f + 14));
        } else if (std::memcmp(ch, "data", 4) == 0 && !haveData) {
            haveData = true;
            DataSize = size; // a chunk cut short by the end of the file counts what is there
        } else if (std::memcmp(ch, "LIST", 4) == 0) {
            ReadInfo(src, body, size);
        } else if ((std::memcmp(ch, "id3 ", 4) == 0 || std::memcmp(ch, "ID3 ", 4) == 0) && id3Offset < 0) {
            id3Offset = body;
            id3Size = size;
        }
        // Chunks are padded to an even size.
        pos = body + size + (size & 1);
    }
    // Read last: where both tags carry a value, the ID3v2 one wins.
    if (id3Offset >= 0) ReadId3(src, id3Offset, id3Size);

    if (!haveFmt || (channels != 1 && channels != 2)) return true;
    Valid = true;
    Channels = static_cast<uint8_t>(channels);
    FileSize64 = riffEnd;
    FileSize = FileSize64 > std::numeric_limits<int32_t>::max() ? std::numeric_limits<int32_t>::max()
                                                                : static_cast<int32_t>(FileSize64);
    // Without a data chunk (cut before it), what follows the canonical header.
    if (!haveData) DataSize = std::max<int64_t>(0, FileSize64 - HeaderSize);
    return true;
}

bool TWAVfile::ParseHeader(const unsigned char* data, int64_t size) {
    meta::TMemorySource src(std::string_view(reinterpret_cast<const char*>(data), static_cast<size_t>(size)));
    return ReadFromSource(src);
}

bool TWAVfile::ReadFromFile(const std::string& FileName) {
    ResetData();
    plat::TFileStream f;
    if (!f.Open(FileName, plat::TFileStream::fmOpenRead)) return false;
    THeadSource src(f);
    return ReadFromSource(src);
}

std::string TWAVfile::ChannelMode() const {
    static const char* const names[3] = {"Unknown", "Mono", "Stereo"};
    return Channels <= 2 ? names[Channels] : names[0];
}

double TWAVfile::Duration() const {
    if (!Valid || SampleRate == 0 || BitsPerSample == 0 || Channels == 0) return 0;
    if (DataSize <= 0) return 0;
    return double(DataSize) * 8 / SampleRate / BitsPerSample / Channels;
}
