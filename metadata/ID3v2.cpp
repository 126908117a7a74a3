#include "metadata/ID3v2.h"

#include "metadata/ByteSource.h"
#include "metadata/TagText.h"
#include "platform/CodePage.h"
#include "platform/Files.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// ID3v2.3/2.4 and ID3v2.2 frame IDs, in entry order.
constexpr const char* FrameIDs[TID3v2::FrameCount] = {"TIT2", "TPE1", "TALB", "TRCK", "TYER", "TCON",
                                                      "COMM", "TCOM", "TENC", "TCOP", "TLAN", "WXXX",
                                                      "TDRC", "TOPE", "TIT1", "TOAL"};
constexpr const char* FrameIDs22[TID3v2::FrameCount] = {"TT2", "TP1", "TAL", "TRK", "TYE", "TCO",
                                                        "COM", "TCM", "TEN", "TCR", "TLA", "WXX",
                                                        "TOR", "TOA", "TT1", "TOT"};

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
    fAlbum2
};

uint32_t be32(const unsigned char* p) {
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}

// Text of a stored frame payload (first byte the encoding).
std::string DecodeText(std::string_view s) {
    if (!s.empty() && s[0] == 1) {
        std::u16string units;
        const size_t n = (s.size() - 1) / 2;
        for (size_t i = 1; i <= n; ++i) {
            auto lo = static_cast<unsigned char>(s[2 * i - 1]);
            auto hi = static_cast<unsigned char>(s[2 * i]);
            auto u = static_cast<char16_t>(lo + 256 * hi);
            if (u == 0) break;
            // Drops the byte-order mark FF FE (and any unit whose low byte is FF).
            if (lo != 0xFF) units.push_back(u);
        }
        return meta::TrimControls(meta::Utf16TagToAnsi(units));
    }
    return meta::Latin1TagToAnsi(meta::TrimControls(s));
}

// Text of a COMM or WXXX payload: after the language (COMM) and the description.
std::string ExtractText(const std::string& entry, bool withLanguage) {
    if (entry.empty()) return {};
    const char e = entry[0];
    const std::string sep = e == 1 ? std::string(2, '\0') : std::string(1, '\0');
    std::string rest = entry.substr(withLanguage ? std::min<size_t>(4, entry.size()) : 1);
    size_t at = rest.find(sep);
    if (at != std::string::npos)
        rest.erase(0, at + sep.size());
    else
        rest.erase(0, std::min(rest.size(), sep.size() - 1));
    return DecodeText(std::string(1, e) + rest);
}

int32_t ExtractTrack(const std::string& entry) {
    std::string t = DecodeText(entry);
    size_t slash = t.find('/');
    if (slash != std::string::npos) t.resize(slash);
    return meta::StrToIntDef(t, 0);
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
    if (VersionID < 2 || VersionID > 4 || Size <= 0) return true;

    std::array<std::string, FrameCount> frame;
    const int64_t headerLen = VersionID == 2 ? 6 : 10;
    int64_t pos = 10;
    while (pos < Size && pos < fileSize) {
        unsigned char fh[10];
        if (src.ReadAt(pos, fh, headerLen) != headerLen) break;
        if (fh[0] < 'A' || fh[0] > 'Z') break; // padding or garbage
        const uint32_t frameSize =
            VersionID == 2 ? (uint32_t(fh[3]) << 16) | (uint32_t(fh[4]) << 8) | fh[5] : be32(fh + 4);
        const int64_t payload = pos + headerLen;
        // Zero bytes beyond a short payload: four are as good as the rest of the buffer
        // (the decoders stop at a zero unit or trim them), and cheaper to carry.
        char buf[FrameBufferSize + 4] = {};
        const int64_t want = frameSize < uint32_t(FrameBufferSize) ? int64_t(frameSize) : FrameBufferSize;
        const int64_t got = src.ReadAt(payload, buf, want);
        if (got < 0) break;
        const auto kept = static_cast<size_t>(std::min<int64_t>(got + 4, FrameBufferSize));
        const bool compressed = VersionID >= 3 && (fh[9] & 0x80) != 0;
        if (!compressed && (buf[0] == 0 || buf[0] == 1)) {
            const char* const* ids = VersionID <= 2 ? FrameIDs22 : FrameIDs;
            const auto idLen = static_cast<size_t>(VersionID <= 2 ? 3 : 4);
            for (int i = 0; i < FrameCount; ++i)
                if (std::memcmp(fh, ids[i], idLen) == 0) frame[i].assign(buf, kept);
        }
        pos = payload + int64_t(frameSize);
    }
    DecodeFrames(frame);
    return true;
}

void TID3v2::DecodeFrames(const std::array<std::string, FrameCount>& f) {
    Title = DecodeText(f[fTitle]);
    if (Title.empty()) Title = DecodeText(f[fTitle2]);
    Artist = DecodeText(f[fArtist]);
    if (Artist.empty()) Artist = DecodeText(f[fArtist2]);
    Album = DecodeText(f[fAlbum]);
    if (Album.empty()) Album = DecodeText(f[fAlbum2]);
    Track = static_cast<uint16_t>(ExtractTrack(f[fTrack]));
    Year = DecodeText(f[fYear]);
    if (Year.empty()) {
        std::string y = DecodeText(f[fYear2]);
        Year = y.substr(0, plat::SafePrefixLen(y, 4));
    }
    Genre = DecodeText(f[fGenre]);
    // "(17)Rock" -> "Rock"; genre numbers are not looked up.
    size_t paren = Genre.rfind(')');
    if (paren != std::string::npos) Genre.erase(0, paren + 1);
    Comment = ExtractText(f[fComment], true);
    Link = ExtractText(f[fLink], false);
    Composer = DecodeText(f[fComposer]);
    Encoder = DecodeText(f[fEncoder]);
    Rights = DecodeText(f[fRights]);
    Language = DecodeText(f[fLanguage]);
}

bool TID3v2::ReadFromFile(const std::string& FileName) {
    ResetData();
    plat::TFileStream file;
    if (!file.Open(FileName, plat::TFileStream::fmOpenRead)) return false;
    meta::TFileSource src(file);
    return ReadFromSource(src);
}

void TID3v2::SetTitle(const std::string& v) {
    Title = meta::TrimControls(v);
}
void TID3v2::SetArtist(const std::string& v) {
    Artist = meta::TrimControls(v);
}
void TID3v2::SetAlbum(const std::string& v) {
    Album = meta::TrimControls(v);
}
void TID3v2::SetYear(const std::string& v) {
    Year = meta::TrimControls(v);
}
void TID3v2::SetGenre(const std::string& v) {
    Genre = meta::TrimControls(v);
}
void TID3v2::SetComment(const std::string& v) {
    Comment = meta::TrimControls(v);
}
void TID3v2::SetComposer(const std::string& v) {
    Composer = meta::TrimControls(v);
}

namespace {

// A frame payload: encoding byte, then `prefix` (language), the description
// terminator when `terminated`, then the text. Text goes out as it is held with
// encoding 0 in code page 936. In UTF-8 mode that would mislabel UTF-8 as
// ISO-8859-1, so text beyond Latin-1 goes out as UTF-16 with a byte-order mark.
std::string EncodeFrame(const std::string& prefix, bool terminated, const std::string& text) {
    bool ascii = true;
    for (char c : text)
        if (static_cast<unsigned char>(c) >= 0x80) ascii = false;
    if (ascii || plat::AnsiCodePage() == plat::CP_GBK)
        return std::string(1, '\0') + prefix + (terminated ? std::string(1, '\0') : "") + text;
    std::u16string units = plat::AnsiToUtf16(text);
    bool latin1 = true;
    for (char16_t u : units)
        if (u > 0xFF) latin1 = false;
    if (latin1) {
        std::string bytes;
        for (char16_t u : units)
            bytes.push_back(static_cast<char>(u));
        return std::string(1, '\0') + prefix + (terminated ? std::string(1, '\0') : "") + bytes;
    }
    std::string out(1, '\1');
    out += prefix;
    if (terminated) out += std::string("\xFF\xFE\0\0", 4); // empty description with its own BOM
    out += "\xFF\xFE";
    for (char16_t u : units) {
        out.push_back(static_cast<char>(u & 0xFF));
        out.push_back(static_cast<char>(u >> 8));
    }
    return out;
}

} // namespace

std::string TID3v2::BuildTag(std::string_view header, int64_t fileSize, bool& NeedRewrite) const {
    std::array<std::string, FrameCount> payload; // with the encoding byte; empty = no frame
    auto plain = [](const std::string& v) { return v.empty() ? std::string() : EncodeFrame("", false, v); };
    payload[fTitle] = plain(Title);
    payload[fArtist] = plain(Artist);
    payload[fAlbum] = plain(Album);
    if (Track > 0) payload[fTrack] = plain(std::to_string(Track));
    payload[fYear] = plain(Year);
    payload[fGenre] = plain(Genre);
    if (!Comment.empty()) payload[fComment] = EncodeFrame("eng", true, Comment);
    payload[fComposer] = plain(Composer);
    payload[fEncoder] = plain(Encoder);
    payload[fRights] = plain(Rights);
    payload[fLanguage] = plain(Language);
    if (!Link.empty()) payload[fLink] = EncodeFrame("", true, Link);

    int64_t total = 10;
    for (const auto& p : payload)
        if (!p.empty()) total += int64_t(p.size()) + 10;

    int32_t current = 0;
    bool hasTag = false;
    if (header.size() >= 10) {
        const auto* h = reinterpret_cast<const unsigned char*>(header.data());
        hasTag = std::memcmp(h, "ID3", 3) == 0;
        current = TagSizeOf(h, fileSize);
    }
    NeedRewrite = !(hasTag && current >= total && current <= MaxInPlaceSize);
    const int64_t padding = (NeedRewrite ? MaxInPlaceSize : current) - total;
    if (padding > 0) total += padding;

    const uint64_t body = uint64_t(total - 10);
    std::string out = "ID3";
    out += '\3';
    out += '\0';
    out += '\0';
    out += static_cast<char>((body >> 21) & 0x7F);
    out += static_cast<char>((body >> 14) & 0x7F);
    out += static_cast<char>((body >> 7) & 0x7F);
    out += static_cast<char>(body & 0x7F);
    for (int i = 0; i < FrameCount; ++i) {
        const std::string& p = payload[i];
        if (p.empty()) continue;
        out.append(FrameIDs[i], 4);
        const auto n = static_cast<uint32_t>(p.size());
        out += static_cast<char>(n >> 24);
        out += static_cast<char>(n >> 16);
        out += static_cast<char>(n >> 8);
        out += static_cast<char>(n);
        out.append(2, '\0');
        out += p;
    }
    if (padding > 0) out.append(static_cast<size_t>(padding), '\0');
    return out;
}

bool TID3v2::SaveToFile(const std::string& FileName) {
    std::string header;
    int64_t fileSize = 0;
    {
        plat::TFileStream f;
        if (f.Open(FileName, plat::TFileStream::fmOpenRead)) {
            fileSize = f.Size();
            header.resize(10);
            if (f.ReadAt(0, header.data(), 10) != 10) header.clear();
        }
    }
    bool needRewrite = true;
    const std::string tag = BuildTag(header, fileSize, needRewrite);

    if (!plat::FileExists(FileName) || !plat::FileSetAttr(FileName, 0)) return false;

    if (!needRewrite) {
        // Same length as the old tag: the audio after it is untouched.
        plat::TFileStream f;
        if (!f.Open(FileName, plat::TFileStream::fmOpenReadWrite)) return false;
        std::string old(tag.size(), '\0');
        if (f.ReadAt(0, old.data(), int64_t(old.size())) != int64_t(old.size())) return false;
        if (f.Write(tag.data(), int64_t(tag.size())) == int64_t(tag.size()) && f.Flush()) return true;
        // Put the old tag back so a failed write changes nothing.
        f.Seek(0);
        f.Write(old.data(), int64_t(old.size()));
        f.Flush();
        return false;
    }

    if (header.size() < 10) return false;
    const auto* h = reinterpret_cast<const unsigned char*>(header.data());
    const int64_t audioStart = std::memcmp(h, "ID3", 3) == 0 ? TagSizeOf(h, fileSize) : 0;
    const std::string temp = FileName + "~";
    bool ok = false;
    {
        plat::TFileStream in, out;
        if (in.Open(FileName, plat::TFileStream::fmOpenRead) && out.Open(temp, plat::TFileStream::fmCreate)) {
            ok = out.Write(tag.data(), int64_t(tag.size())) == int64_t(tag.size());
            std::vector<char> buf(1 << 16);
            int64_t pos = audioStart;
            while (ok) {
                const int64_t n = in.ReadAt(pos, buf.data(), int64_t(buf.size()));
                if (n < 0) ok = false;
                if (n <= 0) break;
                ok = out.Write(buf.data(), n) == n;
                pos += n;
            }
            // The copy must be complete on disk before it replaces the song.
            ok = ok && pos == in.Size() && out.Flush();
        }
    }
    // The rename replaces the song atomically, so until it succeeds the original is
    // intact and the temporary file is never the only copy.
    if (ok && plat::RenameFile(temp, FileName)) return true;
    plat::DeleteFile(temp);
    return false;
}
