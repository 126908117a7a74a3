#pragma once
// Builders for the byte fixtures of the metadata tests.
#include <cstdint>
#include <string>

namespace bytes {

inline std::string be32(uint32_t v) {
    return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
            static_cast<char>(v)};
}
inline std::string be24(uint32_t v) {
    return {static_cast<char>(v >> 16), static_cast<char>(v >> 8), static_cast<char>(v)};
}
inline std::string le16(uint16_t v) {
    return {static_cast<char>(v), static_cast<char>(v >> 8)};
}
inline std::string le32(uint32_t v) {
    return {static_cast<char>(v), static_cast<char>(v >> 8), static_cast<char>(v >> 16),
            static_cast<char>(v >> 24)};
}
inline std::string le64(uint64_t v) {
    return le32(static_cast<uint32_t>(v)) + le32(static_cast<uint32_t>(v >> 32));
}
inline std::string zeros(size_t n) {
    // NOLINTNEXTLINE(modernize-return-braced-init-list): braces would pick the initializer-list constructor
    return std::string(n, '\0');
}

// The 4 size bytes of an ID3v2 header: 7-bit groups, most significant first.
inline std::string syncsafe(uint32_t v) {
    return {static_cast<char>((v >> 21) & 0x7F), static_cast<char>((v >> 14) & 0x7F),
            static_cast<char>((v >> 7) & 0x7F), static_cast<char>(v & 0x7F)};
}
// "ID3" header: version, flags, size of what follows the header.
inline std::string id3Header(uint8_t version, uint32_t bodySize, uint8_t flags = 0) {
    return std::string("ID3") + static_cast<char>(version) + '\0' + static_cast<char>(flags) +
           syncsafe(bodySize);
}
// A 2.3/2.4 frame (plain 32-bit size), flags byte 2 given.
inline std::string frame(const std::string& id, const std::string& payload, uint8_t flags2 = 0) {
    return id + be32(static_cast<uint32_t>(payload.size())) + '\0' + static_cast<char>(flags2) + payload;
}
// A 2.2 frame.
inline std::string frame22(const std::string& id, const std::string& payload) {
    return id + be24(static_cast<uint32_t>(payload.size())) + payload;
}
// A whole tag of the given frames plus padding.
inline std::string id3Tag(uint8_t version, const std::string& frames, size_t padding = 0) {
    return id3Header(version, static_cast<uint32_t>(frames.size() + padding)) + frames + zeros(padding);
}
// Latin-1 text payload.
inline std::string latin1(const std::string& s) {
    return std::string(1, '\0') + s;
}
// UTF-16 payload with byte-order mark from UTF-16 units.
inline std::string utf16(const std::u16string& s) {
    std::string out = std::string(1, '\1') + "\xFF\xFE";
    for (char16_t c : s)
        out += le16(c);
    return out;
}

// MPEG-1 Layer III frame header: bit-rate index, sample-rate index, padding, mode.
inline std::string mpeg1Header(int bitRateID = 9, int sampleRateID = 0, bool padding = false, int mode = 0) {
    return {static_cast<char>(0xFF), static_cast<char>(0xFB),
            static_cast<char>((bitRateID << 4) | (sampleRateID << 2) | (padding ? 2 : 0)),
            static_cast<char>(mode << 6)};
}
// Consecutive MPEG-1 Layer III 128 kbit/s 44.1 kHz frames of 417 bytes, zero-filled.
inline std::string mpegFrames(int count, int mode = 0) {
    std::string out;
    for (int i = 0; i < count; ++i)
        out += mpeg1Header(9, 0, false, mode) + zeros(413);
    return out;
}

// ID3v1 block: title, artist, album, year, comment (30 bytes), genre.
inline std::string id3v1(const std::string& title, const std::string& artist, const std::string& album,
                         const std::string& year, const std::string& comment30, uint8_t genre) {
    auto pad = [](std::string s, size_t n) {
        s.resize(n, '\0');
        return s;
    };
    return "TAG" + pad(title, 30) + pad(artist, 30) + pad(album, 30) + pad(year, 4) + pad(comment30, 30) +
           static_cast<char>(genre);
}

} // namespace bytes
