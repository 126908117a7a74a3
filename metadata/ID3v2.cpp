#include "metadata/ID3v2.h"

#include "metadata/ByteSource.h"
#include "metadata/Bytes.h"
#include "metadata/ID3v2Frames.h"
#include "metadata/TagText.h"
#include "platform/CodePage.h"
#include "platform/FileRewrite.h"
#include "platform/Files.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>
#include <string_view>
#include <vector>

namespace {

using meta::id3::TFrame;

// Frame IDs of 2.3/2.4 and of 2.2, in entry order; the last three are further
// choices for the year that 2.2 does not have.
constexpr const char* FrameIDs[TID3v2::FrameCount] = {"TIT2", "TPE1", "TALB", "TRCK", "TYER", "TCON", "COMM",
                                                      "TCOM", "TENC", "TCOP", "TLAN", "WXXX", "TDRC", "TOPE",
                                                      "TIT1", "TOAL", "TDRL", "TDOR", "TORY"};
constexpr const char* FrameIDs22[TID3v2::FrameCount] = {"TT2", "TP1", "TAL", "TRK", "TYE", "TCO", "COM",
                                                        "TCM", "TEN", "TCR", "TLA", "WXX", "TOR", "TOA",
                                                        "TT1", "TOT", "",    "",    ""};

// A frame ID as one number (its length above its bytes), to match IDs without string
// compares; an ID longer than any in the tables matches none.
constexpr uint64_t KeyOf(std::string_view id) {
    if (id.size() > 4) return ~uint64_t(0);
    uint64_t k = id.size();
    for (char c : id)
        k = (k << 8) | static_cast<unsigned char>(c);
    return k;
}

template <size_t N> constexpr std::array<uint64_t, N> KeysOf(const char* const (&ids)[N]) {
    std::array<uint64_t, N> k{};
    for (size_t i = 0; i < N; ++i)
        k[i] = KeyOf(ids[i]);
    return k;
}
// KeyOf a walked frame's ID (3 or 4 characters), the usual 4 in one load.
uint64_t FrameKey(const std::string& id) {
    if (id.size() == 4)
        return (uint64_t(4) << 32) | meta::BE32(reinterpret_cast<const unsigned char*>(id.data()));
    return KeyOf(id);
}
constexpr auto FrameKeys = KeysOf(FrameIDs);
constexpr auto FrameKeys22 = KeysOf(FrameIDs22);

enum {
    fTitle,
    fArtist,
    fAlbum,
    fTrack,
    fYear,
    fGenre,
    fComment,
    fComposer,
    fEncoder,
    fRights,
    fLanguage,
    fLink,
    fYear2,
    fArtist2,
    fTitle2,
    fAlbum2,
    fYear3,
    fYear4,
    fYear5
};

// Text of a frame's content (first byte the encoding).
std::string DecodeText(std::string_view s) {
    if (s.empty()) return {};
    return meta::id3::TextToAnsi(static_cast<uint8_t>(s[0]), s.substr(1));
}

// COMM: encoding, language, description and its terminator, then the text.
// Empty when `desc` is asked for and the frame has a description.
bool CommentHasDescription(std::string_view c) {
    if (c.size() < 4) return false;
    const auto e = static_cast<uint8_t>(c[0]);
    const std::string_view rest = c.substr(4);
    const size_t at = meta::id3::FindTerminator(e, rest);
    return !meta::id3::TextToAnsi(e, rest.substr(0, at)).empty();
}

// The stored text of a frame's content (first byte the encoding).
meta::id3::TText WholeText(std::string_view c) {
    if (c.empty()) return {};
    return {static_cast<uint8_t>(c[0]), c.substr(1)};
}

// The stored text of a COMM or WXXX content: after the language (COMM) and the
// description. A WXXX URL is ISO-8859-1 whatever the description's encoding.
meta::id3::TText TextAfterDescription(std::string_view c, bool withLanguage) {
    if (c.empty()) return {};
    const auto e = static_cast<uint8_t>(c[0]);
    std::string_view rest(c);
    rest.remove_prefix(std::min<size_t>(withLanguage ? 4 : 1, rest.size()));
    const size_t at = meta::id3::FindTerminator(e, rest);
    if (at != std::string_view::npos) rest.remove_prefix(at + meta::id3::TerminatorSize(e));
    return {withLanguage ? e : uint8_t(0), rest};
}

int32_t TrackOf(std::string_view t) {
    return meta::StrToIntDef(t.substr(0, t.find('/')), 0);
}

// Where the frames of a tag lie: the source to walk and the body's bounds in it.
// Tags of 2.2 and 2.3 unsynchronised as a whole are resynced into `Buffer` first.
struct TTagBody {
    uint8_t Version = 0;
    uint8_t Flags = 0;
    std::string Buffer;
    std::optional<meta::TMemorySource> Resynced;
    meta::TByteSource* Src = nullptr;
    int64_t Start = 0, End = 0;

    bool Open(meta::TByteSource& src, const unsigned char* h, int32_t size) {
        Version = h[3];
        Flags = h[5];
        if (Version < 2 || Version > 4 || size <= 10) return false;
        if (Version == 2 && (Flags & 0x40)) return false; // 2.2 compression: no scheme was ever defined
        const int64_t end = size - ((Version == 4 && (Flags & meta::id3::tfFooter)) ? 10 : 0);
        if (Version < 4 && (Flags & meta::id3::tfUnsync)) {
            std::string raw(static_cast<size_t>(end - 10), '\0');
            const int64_t got = src.ReadAt(10, raw.data(), end - 10);
            if (got <= 0) return false;
            raw.resize(static_cast<size_t>(got));
            Buffer = meta::id3::Resync(raw);
            Resynced.emplace(Buffer);
            Src = &*Resynced;
            Start = 0;
            End = static_cast<int64_t>(Buffer.size());
        } else {
            Src = &src;
            Start = 10;
            End = end;
        }
        return true;
    }
    [[nodiscard]] bool TagUnsync() const { return Version == 4 && (Flags & meta::id3::tfUnsync); }
};

// Reads a frame's stored payload, at most `limit` bytes.
bool ReadStored(meta::TByteSource& src, const TFrame& f, size_t limit, std::string& out) {
    out.resize(std::min<size_t>(f.Size, limit));
    const int64_t got = src.ReadAt(f.Offset, out.data(), static_cast<int64_t>(out.size()));
    if (got < 0) return false;
    out.resize(static_cast<size_t>(got));
    return true;
}

// Stored bytes needed to produce `want` bytes of content: flags add up to 6 extra
// bytes, unsynchronisation can double them, compressed data is read whole (capped).
size_t StoredLimit(uint8_t version, const TFrame& f, bool tagUnsync, size_t want) {
    const bool compressed = (version == 3 && (f.Format & 0x80)) || (version == 4 && (f.Format & 0x08));
    if (compressed) return size_t(1) << 20;
    const bool unsync = version == 4 && ((f.Format & 0x02) || tagUnsync);
    return (want + 6) * (unsync ? 2 : 1);
}

} // namespace

void TID3v2::ResetData() {
    Exists = false;
    VersionID = 0;
    Size = 0;
    Title.clear();
    Artist.clear();
    Album.clear();
    Track = 0;
    Year.clear();
    Genre.clear();
    Comment.clear();
    Composer.clear();
    Encoder.clear();
    Rights.clear();
    Language.clear();
    Link.clear();
    FEdited = 0;
}

int32_t TID3v2::TagSizeOf(const unsigned char* h, int64_t fileSize) {
    // The size bytes are taken whole (no 7-bit masking), as the tag writers of old did.
    int64_t size = (int64_t(h[6]) << 21) + (int64_t(h[7]) << 14) + (int64_t(h[8]) << 7) + h[9] + 10;
    if (h[5] & 0x10) size += 10;
    return size > fileSize ? 0 : static_cast<int32_t>(size);
}

bool TID3v2::ReadFromSource(meta::TByteSource& src) {
    ResetData();
    unsigned char h[10];
    const int64_t fileSize = src.Size();
    if (fileSize < 0 || src.ReadAt(0, h, 10) != 10) return false;
    if (std::memcmp(h, "ID3", 3) != 0) return true;
    Exists = true;
    VersionID = h[3];
    Size = TagSizeOf(h, fileSize);
    TTagBody body;
    if (!body.Open(src, h, Size)) return true;

    // The content of each field's frame: in place where the source holds it (a frame
    // without flags is its own content), else in `owned`.
    std::array<std::string_view, FrameCount> frame{};
    std::array<std::string, FrameCount> owned;
    bool commentDescribed = false;
    meta::id3::TFrameWalker walker(*body.Src, body.Version, body.Flags, body.Start, body.End);
    TFrame f;
    std::string stored;
    const auto& keys = VersionID <= 2 ? FrameKeys22 : FrameKeys;
    while (walker.Next(f)) {
        const uint64_t key = FrameKey(f.ID);
        int slot = -1;
        for (int i = 0; i < FrameCount && slot < 0; ++i)
            if (key == keys[i]) slot = i;
        if (slot < 0) continue;
        const bool plain = f.Format == 0 && !body.TagUnsync();
        const unsigned char* held =
            plain ? body.Src->Load(f.Offset, std::min<int64_t>(f.Size, FrameBufferSize)) : nullptr;
        std::string_view content;
        std::optional<std::string> decoded;
        if (held) {
            content = {reinterpret_cast<const char*>(held), std::min<size_t>(f.Size, FrameBufferSize)};
        } else {
            if (!ReadStored(*body.Src, f, StoredLimit(body.Version, f, body.TagUnsync(), FrameBufferSize),
                            stored))
                break;
            if (plain) {
                if (stored.size() > size_t(FrameBufferSize)) stored.resize(FrameBufferSize);
            } else {
                decoded = meta::id3::FrameContent(stored, body.Version, f, body.TagUnsync(), FrameBufferSize);
                if (!decoded) continue;
            }
            content = decoded ? *decoded : stored;
        }
        if (content.empty() || static_cast<unsigned char>(content[0]) > 3) continue;
        if (slot == fComment) {
            // The comment without a description wins over described ones (players'
            // normalisation data and the like); otherwise a later frame replaces an earlier one.
            const bool described = CommentHasDescription(content);
            if (!frame[slot].empty() && described && !commentDescribed) continue;
            commentDescribed = described;
        }
        if (held) {
            frame[slot] = content;
        } else {
            owned[slot].swap(decoded ? *decoded : stored);
            frame[slot] = owned[slot];
        }
    }
    DecodeFrames(frame);
    return true;
}

void TID3v2::DecodeFrames(const std::array<std::string_view, FrameCount>& f) {
    // Every frame in one call, so that the 8-bit frames share one code page guess.
    std::array<meta::id3::TText, FrameCount> stored;
    for (int i = 0; i < FrameCount; ++i)
        stored[i] = i == fComment ? TextAfterDescription(f[i], true)
                    : i == fLink  ? TextAfterDescription(f[i], false)
                                  : WholeText(f[i]);
    // Straight into the fields (cleared by the read); the other choices into locals.
    std::string track, title2, artist2, album2, year2, year3, year4, year5;
    std::string* const out[FrameCount] = {&Title,    &Artist,  &Album,  &track,    &Year, &Genre, &Comment,
                                          &Composer, &Encoder, &Rights, &Language, &Link, &year2, &artist2,
                                          &title2,   &album2,  &year3,  &year4,    &year5};
    meta::id3::TextsToAnsi(stored.data(), FrameCount, out);
    if (Title.empty()) Title = std::move(title2);
    if (Artist.empty()) Artist = std::move(artist2);
    if (Album.empty()) Album = std::move(album2);
    Track = static_cast<uint16_t>(TrackOf(track));
    for (const std::string* y : {&year2, &year3, &year4, &year5}) {
        if (!Year.empty()) break;
        Year = y->substr(0, plat::SafePrefixLen(*y, 4));
    }
    // "(17)Rock" -> "Rock"; genre numbers are not looked up.
    size_t paren = Genre.rfind(')');
    if (paren != std::string::npos) Genre.erase(0, paren + 1);
}

bool TID3v2::ReadFromFile(const std::string& FileName) {
    ResetData();
    plat::TFileStream file;
    if (!file.Open(FileName, plat::TFileStream::fmOpenRead)) return false;
    meta::TFileSource src(file);
    return ReadFromSource(src);
}

namespace {
// Bits of FEdited, one per field a setter names.
enum : uint32_t {
    eTitle = 1,
    eArtist = 2,
    eAlbum = 4,
    eTrack = 8,
    eYear = 16,
    eGenre = 32,
    eComment = 64,
    eComposer = 128
};
} // namespace

void TID3v2::SetTitle(const std::string& v) {
    Title = meta::TrimControls(v);
    FEdited |= eTitle;
}
void TID3v2::SetArtist(const std::string& v) {
    Artist = meta::TrimControls(v);
    FEdited |= eArtist;
}
void TID3v2::SetAlbum(const std::string& v) {
    Album = meta::TrimControls(v);
    FEdited |= eAlbum;
}
void TID3v2::SetTrack(uint16_t v) {
    Track = v;
    FEdited |= eTrack;
}
void TID3v2::SetYear(const std::string& v) {
    Year = meta::TrimControls(v);
    FEdited |= eYear;
}
void TID3v2::SetGenre(const std::string& v) {
    Genre = meta::TrimControls(v);
    FEdited |= eGenre;
}
void TID3v2::SetComment(const std::string& v) {
    Comment = meta::TrimControls(v);
    FEdited |= eComment;
}
void TID3v2::SetComposer(const std::string& v) {
    Composer = meta::TrimControls(v);
    FEdited |= eComposer;
}

namespace {

// The frames of an old tag in their 2.3 form, in tag order.
std::vector<meta::id3::TFrame23> KeptFrames(std::string_view oldTag, int32_t size) {
    std::vector<meta::id3::TFrame23> out;
    if (oldTag.size() < 10 || size <= 0 || oldTag.size() < size_t(size)) return out;
    meta::TMemorySource src(oldTag.substr(0, static_cast<size_t>(size)));
    TTagBody body;
    if (!body.Open(src, reinterpret_cast<const unsigned char*>(oldTag.data()), size)) return out;
    // The IDs a date conversion must not duplicate.
    std::vector<std::string> ids;
    std::vector<TFrame> frames;
    meta::id3::TFrameWalker walker(*body.Src, body.Version, body.Flags, body.Start, body.End);
    TFrame f;
    while (walker.Next(f)) {
        frames.push_back(f);
        ids.push_back(f.ID);
    }
    std::string stored;
    for (const TFrame& fr : frames)
        if (ReadStored(*body.Src, fr, fr.Size, stored))
            meta::id3::AppendAsV23(fr, stored, body.Version, body.TagUnsync(), ids, out);
    return out;
}

std::string FrameBytes(const meta::id3::TFrame23& f) {
    const auto n = static_cast<uint32_t>(f.Payload.size());
    std::string out = f.ID;
    out += static_cast<char>(n >> 24);
    out += static_cast<char>(n >> 16);
    out += static_cast<char>(n >> 8);
    out += static_cast<char>(n);
    out += static_cast<char>(f.Status);
    out += static_cast<char>(f.Format);
    out += f.Payload;
    return out;
}

// The content of a kept 2.3 frame as the reader sees it (flags undone).
std::string ContentOf(const meta::id3::TFrame23& f) {
    TFrame h;
    h.ID = f.ID;
    h.Status = f.Status;
    h.Format = f.Format;
    auto c = meta::id3::FrameContent(f.Payload, 3, h, false, size_t(1) << 20);
    return c ? *c : std::string();
}

} // namespace

std::string TID3v2::BuildTag(std::string_view oldTag, int64_t fileSize, bool& NeedRewrite) const {
    int32_t current = 0;
    bool hasTag = false;
    if (oldTag.size() >= 10) {
        const auto* h = reinterpret_cast<const unsigned char*>(oldTag.data());
        hasTag = std::memcmp(h, "ID3", 3) == 0;
        current = hasTag ? TagSizeOf(h, fileSize) : 0;
    }
    std::vector<meta::id3::TFrame23> kept = KeptFrames(oldTag, current);
    // The fields as the file holds them now: a field is rewritten only when it differs.
    TID3v2 old;
    if (hasTag && current > 0 && oldTag.size() >= size_t(current)) {
        meta::TMemorySource src(oldTag.substr(0, static_cast<size_t>(current)));
        old.ReadFromSource(src);
    }

    struct Field {
        uint32_t bit;
        const char* id;
        const std::string* now;
        const std::string* was;
    };
    const std::string trackNow = Track > 0 ? std::to_string(Track) : "";
    const std::string trackWas = old.Track > 0 ? std::to_string(old.Track) : "";
    const Field fields[] = {
        {eTitle, "TIT2", &Title, &old.Title},       {eArtist, "TPE1", &Artist, &old.Artist},
        {eAlbum, "TALB", &Album, &old.Album},       {eTrack, "TRCK", &trackNow, &trackWas},
        {eYear, "TYER", &Year, &old.Year},          {eGenre, "TCON", &Genre, &old.Genre},
        {eComment, "COMM", &Comment, &old.Comment}, {eComposer, "TCOM", &Composer, &old.Composer},
    };
    // The frame the reader took the comment from: the last one without a
    // description, else the last one.
    int commentAt = -1;
    bool commentDescribed = false;
    for (size_t i = 0; i < kept.size(); ++i)
        if (kept[i].ID == "COMM") {
            const bool described = CommentHasDescription(ContentOf(kept[i]));
            if (commentAt >= 0 && described && !commentDescribed) continue;
            commentAt = static_cast<int>(i);
            commentDescribed = described;
        }

    std::vector<meta::id3::TFrame23> fresh;
    std::vector<bool> drop(kept.size(), false);
    for (const Field& fd : fields) {
        if (!(FEdited & fd.bit) || *fd.now == *fd.was) continue;
        std::string suffix; // a track total ("/9") outlives a new track number
        for (size_t i = 0; i < kept.size(); ++i) {
            const std::string& id = kept[i].ID;
            bool hit = id == fd.id;
            if (fd.bit == eYear) hit = hit || id == "TDRC";
            if (fd.bit == eComment) hit = static_cast<int>(i) == commentAt;
            if (!hit) continue;
            if (fd.bit == eTrack && suffix.empty()) {
                const std::string t = DecodeText(ContentOf(kept[i]));
                const size_t slash = t.find('/');
                if (slash != std::string::npos) suffix = t.substr(slash);
            }
            drop[i] = true;
        }
        if (fd.now->empty()) continue;
        meta::id3::TFrame23 nf;
        nf.ID = fd.id;
        nf.Payload = fd.bit == eComment ? meta::id3::EncodeText("eng", true, *fd.now)
                                        : meta::id3::EncodeText("", false, *fd.now + suffix);
        fresh.push_back(std::move(nf));
    }
    for (size_t i = 0; i < kept.size(); ++i)
        if (!drop[i]) fresh.push_back(std::move(kept[i]));

    int64_t total = 10;
    for (const auto& f : fresh)
        total += 10 + int64_t(f.Payload.size());
    NeedRewrite = !(hasTag && current >= total && current <= MaxInPlaceSize);
    const int64_t padding = (NeedRewrite ? MaxInPlaceSize : current) - total;
    if (padding > 0) total += padding;

    const auto body = uint64_t(total - 10);
    std::string out = "ID3";
    out += '\3';
    out += '\0';
    out += '\0';
    out += static_cast<char>((body >> 21) & 0x7F);
    out += static_cast<char>((body >> 14) & 0x7F);
    out += static_cast<char>((body >> 7) & 0x7F);
    out += static_cast<char>(body & 0x7F);
    for (const auto& f : fresh)
        out += FrameBytes(f);
    if (padding > 0) out.append(static_cast<size_t>(padding), '\0');
    return out;
}

bool TID3v2::SaveToFile(const std::string& FileName) {
    WriteError.clear();
    std::string oldTag;
    int64_t fileSize = 0;
    int64_t audioStart = 0;
    {
        plat::TFileStream f;
        if (!f.Open(FileName, plat::TFileStream::fmOpenRead)) {
            WriteError = "cannot open the file";
            return false;
        }
        fileSize = f.Size();
        oldTag.resize(10);
        if (f.ReadAt(0, oldTag.data(), 10) != 10) {
            WriteError = "the file is too short to hold a song";
            return false;
        }
        if (oldTag.compare(0, 3, "ID3") == 0) {
            audioStart = TagSizeOf(reinterpret_cast<const unsigned char*>(oldTag.data()), fileSize);
            oldTag.resize(static_cast<size_t>(std::max<int64_t>(audioStart, 10)));
            if (f.ReadAt(0, oldTag.data(), int64_t(oldTag.size())) != int64_t(oldTag.size())) {
                WriteError = "cannot read the old tag";
                return false;
            }
        }
    }
    bool needRewrite = true;
    const std::string tag = BuildTag(oldTag, fileSize, needRewrite);
    // In place the new tag is exactly as long as the old one, so both cases keep the
    // file's bytes from the end of the old tag on.
    (void)needRewrite;
    return plat::ReplaceFileStart(FileName, tag, audioStart, WriteError);
}
