#include "metadata/WMAfile.h"

#include "metadata/ByteSource.h"
#include "metadata/Bytes.h"
#include "metadata/TagText.h"
#include "platform/Files.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <string_view>
#include <vector>

namespace {

using Guid = std::array<unsigned char, 16>;

// GUIDs in their on-disk byte order (the first three groups little-endian).
constexpr Guid HeaderObject = {0x30, 0x26, 0xB2, 0x75, 0x8E, 0x66, 0xCF, 0x11,
                               0xA6, 0xD9, 0x00, 0xAA, 0x00, 0x62, 0xCE, 0x6C};
constexpr Guid FilePropertiesObject = {0xA1, 0xDC, 0xAB, 0x8C, 0x47, 0xA9, 0xCF, 0x11,
                                       0x8E, 0xE4, 0x00, 0xC0, 0x0C, 0x20, 0x53, 0x65};
constexpr Guid StreamPropertiesObject = {0x91, 0x07, 0xDC, 0xB7, 0xB7, 0xA9, 0xCF, 0x11,
                                         0x8E, 0xE6, 0x00, 0xC0, 0x0C, 0x20, 0x53, 0x65};
constexpr Guid ContentDescriptionObject = {0x33, 0x26, 0xB2, 0x75, 0x8E, 0x66, 0xCF, 0x11,
                                           0xA6, 0xD9, 0x00, 0xAA, 0x00, 0x62, 0xCE, 0x6C};
constexpr Guid ExtendedContentDescriptionObject = {0x40, 0xA4, 0xD0, 0xD2, 0x07, 0xE3, 0xD2, 0x11,
                                                   0x97, 0xF0, 0x00, 0xA0, 0xC9, 0x5E, 0xA8, 0x50};

enum { tTitle, tArtist, tAlbum, tTrack, tYear, tGenre, tComment, TagCount };
constexpr std::string_view ExtendedNames[TagCount] = {"WM/TITLE", "WM/AUTHOR", "WM/ALBUMTITLE", "WM/TRACK",
                                                      "WM/YEAR",  "WM/GENRE",  "WM/DESCRIPTION"};

bool isGuid(const Guid& g, const unsigned char* b) {
    return std::memcmp(g.data(), b, 16) == 0;
}

struct FileData {
    int32_t FileSize = 0;
    int32_t MaxBitRate = 0;
    uint16_t Channels = 0;
    int32_t SampleRate = 0;
    int32_t ByteRate = 0;
    uint64_t PlayDuration = 0; // 100-ns units, preroll included
    uint64_t Preroll = 0;      // milliseconds
    uint32_t Flags = 0;
    // Each tag's value, UTF-16LE: where the head holds it (nearly always), else in Owned.
    struct TBytes {
        const unsigned char* Data = nullptr;
        size_t Size = 0;
    };
    std::array<TBytes, TagCount> Tag;
    std::array<std::string, TagCount> Owned;
};

// The first bytes of the file, read in one piece: the header object nearly always fits
// in the first 4 KB, and a larger one is read in one more request, up to 64 KB.
constexpr int64_t FirstRead = 4096;
constexpr int64_t MaxHead = int64_t{64} * 1024;

struct THead {
    unsigned char Small[FirstRead];
    std::vector<unsigned char> Large;
    const unsigned char* Data = Small;
    int64_t Len = 0;

    void Read(meta::TByteSource& src, int64_t size) {
        Len = std::max<int64_t>(0, src.ReadAt(0, Small, std::min(FirstRead, size)));
        if (Len < FirstRead || !isGuid(HeaderObject, Small)) return;
        const uint64_t header = uint64_t(meta::LE32(Small + 16)) | uint64_t(meta::LE32(Small + 20)) << 32;
        const int64_t want =
            static_cast<int64_t>(std::min<uint64_t>({header, uint64_t(MaxHead), uint64_t(size)}));
        if (want <= Len) return;
        Large.resize(static_cast<size_t>(want));
        std::memcpy(Large.data(), Small, static_cast<size_t>(Len));
        const int64_t more = src.ReadAt(Len, Large.data() + Len, want - Len);
        if (more <= 0) return;
        Len += more;
        Data = Large.data();
    }
};

// Sequential reads, from the head where it holds the bytes, from the source otherwise
// (a header larger than the head, a count that runs past the header); any short read is
// a failure.
class TCursor {
  public:
    TCursor(meta::TByteSource& src, const THead& head) : FSrc(src), FHead(head) {}
    int64_t Pos = 0;
    // The next n bytes: in the head where it holds them, else read into `scratch`; null
    // on a short read.
    const unsigned char* Bytes(int64_t n, unsigned char* scratch) {
        const unsigned char* p = scratch;
        if (Pos >= 0 && Pos <= FHead.Len && n <= FHead.Len - Pos)
            p = FHead.Data + Pos;
        else if (FSrc.ReadAt(Pos, scratch, n) != n)
            return nullptr;
        Pos += n;
        return p;
    }
    bool Skip(int64_t n) {
        Pos += n;
        return true;
    }
    bool U16(uint16_t& v) {
        unsigned char b[2];
        const unsigned char* p = Bytes(2, b);
        if (!p) return false;
        v = meta::LE16(p);
        return true;
    }
    bool U32(uint32_t& v) {
        unsigned char b[4];
        const unsigned char* p = Bytes(4, b);
        if (!p) return false;
        v = meta::LE32(p);
        return true;
    }
    bool U64(uint64_t& v) {
        uint32_t lo = 0, hi = 0;
        if (!U32(lo) || !U32(hi)) return false;
        v = (uint64_t(hi) << 32) | lo;
        return true;
    }
    bool I32(int32_t& v) {
        uint32_t u = 0;
        if (!U32(u)) return false;
        v = static_cast<int32_t>(u);
        return true;
    }
    // A UTF-16 string of `len` bytes, cut to 250 units (terminating zeros included), as
    // tag `t` of `d`: in place where the head holds it.
    bool String(uint16_t len, FileData& d, int t) {
        const int64_t k = std::min<int64_t>(len / 2, TWMAfile::MaxStringUnits);
        unsigned char scratch[2 * TWMAfile::MaxStringUnits];
        const unsigned char* b = Bytes(2 * k, scratch);
        if (!b) return false;
        const auto n = static_cast<size_t>(2 * k);
        if (b == scratch) {
            d.Owned[t].assign(reinterpret_cast<const char*>(b), n);
            b = reinterpret_cast<const unsigned char*>(d.Owned[t].data());
        }
        d.Tag[t] = {b, n};
        return Skip(len - 2 * k);
    }
    // Steps over a string as String would read it, failing where it would.
    bool SkipString(uint16_t len) {
        const int64_t k = std::min<int64_t>(len / 2, TWMAfile::MaxStringUnits);
        unsigned char scratch[2 * TWMAfile::MaxStringUnits];
        return Bytes(2 * k, scratch) && Skip(len - 2 * k);
    }

  private:
    meta::TByteSource& FSrc;
    const THead& FHead;
};

// The tag an extended descriptor's name stands for (UTF-16LE, `units` long), compared
// trimmed and without regard to case; -1 for any other name.
int tagOfName(const unsigned char* b, int64_t units) {
    auto unit = [b](int64_t i) { return static_cast<uint16_t>(b[2 * i] | (b[2 * i + 1] << 8)); };
    int64_t first = 0, end = units;
    while (first < end && unit(first) <= 0x20)
        ++first;
    while (end > first && unit(end - 1) <= 0x20)
        --end;
    char key[16];
    const int64_t n = end - first;
    if (n >= int64_t(sizeof key)) return -1; // longer than any of the names
    // Every name starts "WM/": most others ("title", "Author", an encoder's settings) end here.
    if (n < 3 || (unit(first) | 0x20) != 'w' || (unit(first + 1) | 0x20) != 'm' || unit(first + 2) != '/')
        return -1;
    for (int64_t i = 0; i < n; ++i) {
        const uint16_t u = unit(first + i);
        if (u >= 0x80) return -1;
        key[i] = u >= 'a' && u <= 'z' ? static_cast<char>(u - 32) : static_cast<char>(u);
    }
    const std::string_view k(key, static_cast<size_t>(n));
    for (int t = 0; t < TagCount; ++t)
        if (k == ExtendedNames[t]) return t;
    return -1;
}

bool readContentDescription(TCursor& c, FileData& d) {
    uint16_t len[5];
    if (!c.Skip(4)) return false;
    for (auto& l : len)
        if (!c.U16(l)) return false;
    // Title, author, rights notice, description, rating.
    const int target[5] = {tTitle, tArtist, -1, tComment, -1};
    for (int i = 0; i < 5; ++i) {
        if (len[i] == 0) continue;
        if (!(target[i] >= 0 ? c.String(len[i], d, target[i]) : c.SkipString(len[i]))) return false;
    }
    return true;
}

bool readExtendedContentDescription(TCursor& c, FileData& d) {
    uint16_t count = 0;
    if (!c.Skip(4) || !c.U16(count)) return false;
    unsigned char scratch[2 * TWMAfile::MaxStringUnits];
    for (int i = 0; i < count; ++i) {
        uint16_t nameLen = 0, type = 0, valueLen = 0;
        if (!c.U16(nameLen)) return false;
        // Names and values are cut to 250 units as strings are; the names are matched where
        // they lie, without making strings of them.
        const int64_t nameUnits = std::min<int64_t>(nameLen / 2, TWMAfile::MaxStringUnits);
        const unsigned char* name = c.Bytes(2 * nameUnits, scratch);
        if (!name) return false;
        const int tag = tagOfName(name, nameUnits);
        if (!c.Skip(nameLen - 2 * nameUnits) || !c.U16(type) || !c.U16(valueLen)) return false;
        if (type != 0) {
            c.Skip(valueLen);
            continue;
        }
        if (tag >= 0) {
            if (!c.String(valueLen, d, tag)) return false;
        } else if (!c.SkipString(valueLen)) {
            return false;
        }
    }
    return true;
}

bool walkHeader(meta::TByteSource& src, THead& head, FileData& d) {
    const int64_t size = src.Size();
    if (size < 0) return false;
    d.FileSize = size > std::numeric_limits<int32_t>::max() ? std::numeric_limits<int32_t>::max()
                                                            : static_cast<int32_t>(size);
    head.Read(src, size);
    TCursor c(src, head);
    unsigned char scratch[16];
    const unsigned char* guid = c.Bytes(16, scratch);
    if (!guid) return false;
    if (!isGuid(HeaderObject, guid)) return true;
    uint32_t count = 0;
    if (!c.Skip(8) || !c.U32(count) || !c.Skip(2)) return false;
    for (uint32_t i = 0; i < count; ++i) {
        const int64_t start = c.Pos;
        uint32_t objectSize = 0;
        guid = c.Bytes(16, scratch);
        if (!guid || !c.U32(objectSize)) return false;
        // An object smaller than its own GUID and size cannot be stepped over: with a
        // size of 0 the walk would read the same object again for every count left.
        if (objectSize < 24) return false;
        bool ok = true;
        if (isGuid(FilePropertiesObject, guid)) {
            // From after the size's low half: file ID, file size, creation date, packet
            // count, then play duration, send duration, preroll, flags, packet sizes.
            ok = c.Skip(44) && c.U64(d.PlayDuration) && c.Skip(8) && c.U64(d.Preroll) && c.U32(d.Flags) &&
                 c.Skip(8) && c.I32(d.MaxBitRate);
        } else if (isGuid(StreamPropertiesObject, guid)) {
            ok = c.Skip(60) && c.U16(d.Channels) && c.I32(d.SampleRate) && c.I32(d.ByteRate);
        } else if (isGuid(ContentDescriptionObject, guid)) {
            ok = readContentDescription(c, d);
        } else if (isGuid(ExtendedContentDescriptionObject, guid)) {
            ok = readExtendedContentDescription(c, d);
        }
        if (!ok) return false;
        c.Pos = start + objectSize;
    }
    return true;
}

// Play duration minus preroll, in milliseconds; 0 for a live broadcast (flag 1), whose
// durations are not filled in, and for values no song has.
int32_t playTimeMs(const FileData& d) {
    if (d.Flags & 1) return 0;
    const uint64_t ms = d.PlayDuration / 10000;
    if (ms <= d.Preroll || ms - d.Preroll > uint64_t(std::numeric_limits<int32_t>::max())) return 0;
    return static_cast<int32_t>(ms - d.Preroll);
}

bool isValid(const FileData& d) {
    return d.MaxBitRate > 0 && d.MaxBitRate < 320000 && d.Channels >= 1 && d.Channels <= 6 &&
           d.SampleRate >= 8000 && d.SampleRate <= 96000 && d.ByteRate > 0 && d.ByteRate < 40000;
}

// A tag's UTF-16LE bytes as a string, trimmed of controls and blanks at both ends as
// meta::TrimControls does.
std::u16string trimmedUnits(const FileData::TBytes& b) {
    auto unit = [&b](size_t i) { return static_cast<char16_t>(b.Data[2 * i] | (b.Data[2 * i + 1] << 8)); };
    size_t first = 0, end = b.Size / 2;
    while (end > first && unit(end - 1) <= 0x20)
        --end;
    while (first < end && unit(first) <= 0x20)
        ++first;
    // Unit by unit: a copy of a bounded size is inlined as a string instruction, whose
    // start-up costs more than these short texts (most fit in the string itself).
    std::u16string s;
    s.reserve(end - first);
    for (size_t i = first; i < end; ++i)
        s.push_back(unit(i));
    return s;
}

// The file read as asked: the walk reads its head in one piece itself, so a block read
// ahead would only copy more.
class TStreamSource : public meta::TByteSource {
  public:
    explicit TStreamSource(const plat::TFileStream& file) : FFile(file) {}
    [[nodiscard]] int64_t Size() const override { return FFile.SizeAtOpen(); }
    int64_t ReadAt(int64_t offset, void* buf, int64_t count) override {
        return FFile.ReadAt(offset, buf, count);
    }

  private:
    const plat::TFileStream& FFile;
};

} // namespace

void TWMAfile::ResetData() {
    Valid = false;
    FileSize = 0;
    ChannelModeID = 0;
    SampleRate = 0;
    BitRate = 0;
    PlayTime = 0;
    Title.clear();
    Artist.clear();
    Album.clear();
    Track = 0;
    Year.clear();
    Genre.clear();
    Comment.clear();
}

bool TWMAfile::ReadFromSource(meta::TByteSource& src) {
    ResetData();
    FileData d;
    THead head;
    const bool ok = walkHeader(src, head, d);
    if (ok) PlayTime = playTimeMs(d);
    if (ok && isValid(d)) {
        Valid = true;
        FileSize = d.FileSize;
        ChannelModeID = static_cast<uint8_t>(d.Channels);
        SampleRate = d.SampleRate;
        BitRate = d.ByteRate * 8 / 1000;
        Title = trimmedUnits(d.Tag[tTitle]);
        Artist = trimmedUnits(d.Tag[tArtist]);
        Album = trimmedUnits(d.Tag[tAlbum]);
        Year = trimmedUnits(d.Tag[tYear]);
        Genre = trimmedUnits(d.Tag[tGenre]);
        Comment = trimmedUnits(d.Tag[tComment]);
        Track = meta::StrToIntDef(meta::Utf16TagToAnsi(trimmedUnits(d.Tag[tTrack])), 0);
    }
    return ok;
}

bool TWMAfile::ReadFromFile(const std::string& FileName) {
    ResetData();
    plat::TFileStream f;
    if (!f.Open(FileName, plat::TFileStream::fmOpenRead)) return false;
    TStreamSource src(f);
    return ReadFromSource(src);
}

std::string TWMAfile::ChannelMode() const {
    static const char* const names[6] = {"Unknown", "Mono", "Stereo", "3Ch", "4Ch", "5.1Ch"};
    return ChannelModeID < 6 ? names[ChannelModeID] : names[0];
}
