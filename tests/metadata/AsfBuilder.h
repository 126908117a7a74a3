/*
 * Each ASF object here is a 16-byte GUID, then a 64-bit little-endian size that counts those 24
 * header bytes, then a body. object() adds that header to every builder's body. file() packs the
 * chosen objects into the header object with their count and appends zero bytes. validStream()
 * gives the file and stream properties pair that tests can start from.
 */
#pragma once
// Builds ASF headers for the WMA reader's tests and fuzz seeds.
#include "tests/metadata/Bytes.h"

#include <string>
#include <vector>

namespace asf {

// GUIDs in file byte order.
inline const std::string HeaderGuid("\x30\x26\xB2\x75\x8E\x66\xCF\x11\xA6\xD9\x00\xAA\x00\x62\xCE\x6C", 16);
inline const std::string
    FilePropertiesGuid("\xA1\xDC\xAB\x8C\x47\xA9\xCF\x11\x8E\xE4\x00\xC0\x0C\x20\x53\x65", 16);
inline const std::string
    StreamPropertiesGuid("\x91\x07\xDC\xB7\xB7\xA9\xCF\x11\x8E\xE6\x00\xC0\x0C\x20\x53\x65", 16);
inline const std::string
    ContentDescriptionGuid("\x33\x26\xB2\x75\x8E\x66\xCF\x11\xA6\xD9\x00\xAA\x00\x62\xCE\x6C", 16);
inline const std::string
    ExtendedContentGuid("\x40\xA4\xD0\xD2\x07\xE3\xD2\x11\x97\xF0\x00\xA0\xC9\x5E\xA8\x50", 16);

// A 10-byte body gives a stored size of 34.
inline std::string object(const std::string& guid, const std::string& body) {
    return guid + bytes::le64(24 + body.size()) + body;
}
// One little-endian 16-bit unit per char16_t, plus a zero unit when terminated: u"ab" gives 6
// bytes.
inline std::string wide(const std::u16string& s, bool terminated = true) {
    std::string out;
    for (char16_t c : s)
        out += bytes::le16(c);
    if (terminated) out += bytes::le16(0);
    return out;
}
// 76 zero bytes follow the 24-byte header, so the bit rate sits at object offset 100 and the
// object is 108 bytes long.
inline std::string fileProperties(uint32_t maxBitRate) {
    return object(FilePropertiesGuid, bytes::zeros(100 - 24) + bytes::le32(maxBitRate) + bytes::zeros(4));
}
// With a play duration (100-ns units, preroll included), a preroll (ms) and the flags.
inline std::string fileProperties(uint32_t maxBitRate, uint64_t playDuration, uint64_t preroll,
                                  uint32_t flags) {
    // Offsets within the object: play duration at 64, preroll at 80, flags at 88, and bit rate at
    // 100, the same place as in the other overload. This object is 108 bytes too.
    return object(FilePropertiesGuid, bytes::zeros(40) + bytes::le64(playDuration) + bytes::zeros(8) +
                                          bytes::le64(preroll) + bytes::le32(flags) + bytes::zeros(8) +
                                          bytes::le32(maxBitRate) + bytes::zeros(4));
}
// A WAVEFORMATEX-carrying stream properties object (audio).
inline std::string streamProperties(uint16_t channels, uint32_t rate, uint32_t byteRate) {
    // After 54 zero bytes the fixed format tag lands at object offset 78, followed by channels,
    // sample rate and byte rate; the object is 98 bytes.
    return object(StreamPropertiesGuid, bytes::zeros(54) + bytes::le16(0x161) + bytes::le16(channels) +
                                            bytes::le32(rate) + bytes::le32(byteRate) + bytes::zeros(8));
}
inline std::string contentDescription(const std::u16string& title, const std::u16string& author,
                                      const std::u16string& rights, const std::u16string& desc,
                                      const std::u16string& rating) {
    // All five 16-bit lengths come first, in this fixed order, then the strings. An empty string
    // takes length 0 and no bytes. Any other includes its terminator, so u"Hi" is stored with
    // length 6.
    const std::u16string* parts[5] = {&title, &author, &rights, &desc, &rating};
    std::string lens, strs;
    for (auto* p : parts) {
        std::string w = p->empty() ? std::string() : wide(*p);
        lens += bytes::le16(static_cast<uint16_t>(w.size()));
        strs += w;
    }
    return object(ContentDescriptionGuid, lens + strs);
}
// One extended-content entry: the name is written terminated, the type as given, and the value
// verbatim after its byte length.
struct Descriptor {
    std::u16string name;
    uint16_t type;
    std::string value; // raw bytes
};
// A type-0 entry whose value is the terminated UTF-16 text.
inline Descriptor text(const std::u16string& name, const std::u16string& v) {
    return {name, 0, wide(v)};
}
inline std::string extendedContent(const std::vector<Descriptor>& ds) {
    // The entry count is 16 bits, and each name length counts the name's terminator.
    std::string body = bytes::le16(static_cast<uint16_t>(ds.size()));
    for (const auto& d : ds) {
        std::string n = wide(d.name);
        body += bytes::le16(static_cast<uint16_t>(n.size())) + n + bytes::le16(d.type) +
                bytes::le16(static_cast<uint16_t>(d.value.size())) + d.value;
    }
    return object(ExtendedContentGuid, body);
}
// The header object around `objects` (count given or counted), then some data.
inline std::string file(const std::vector<std::string>& objects, int count = -1) {
    std::string body;
    for (const auto& o : objects)
        body += o;
    // An explicit count lets a test state a number of objects that differs from how many are
    // packed.
    const uint32_t n = count < 0 ? static_cast<uint32_t>(objects.size()) : static_cast<uint32_t>(count);
    // The size 30 covers the GUID, the size, the count and the two bytes after it, plus the
    // objects, but not the 64 trailing zero bytes.
    return HeaderGuid + bytes::le64(30 + body.size()) + bytes::le32(n) + "\x01\x02" + body + bytes::zeros(64);
}
// File properties at 128000 bit/s and a two-channel 44100 Hz stream with byte rate 16000.
inline std::vector<std::string> validStream() {
    return {fileProperties(128000), streamProperties(2, 44100, 16000)};
}

} // namespace asf
