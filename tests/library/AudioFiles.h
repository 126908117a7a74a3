#pragma once
// Small real audio files for the library tests.
#include <cstdint>
#include <string>

// MPEG-1 Layer III, 128 kbit/s, 44 100 Hz, stereo: `frames` frames of 417 bytes
// (4-byte header FF FB 90 00, then a zero side-info and payload: silence), followed
// by an ID3v1.1 tag when `title` is not null.
inline std::string Mp3Bytes(int frames, const char* title = nullptr, const std::string& artist = "",
                            const std::string& album = "", const std::string& year = "", uint8_t genre = 255,
                            uint8_t track = 0) {
    std::string out;
    for (int i = 0; i < frames; ++i) {
        std::string frame(417, '\0');
        frame[0] = '\xFF'; // sync
        frame[1] = '\xFB'; // sync, MPEG-1, Layer III, no CRC
        frame[2] = '\x90'; // bit rate index 9 (128 kbit/s), 44 100 Hz, no padding
        frame[3] = '\x00'; // stereo
        out += frame;
    }
    if (title) {
        auto field = [](const std::string& s, size_t n) {
            std::string f = s.substr(0, n);
            f.resize(n, '\0');
            return f;
        };
        out += "TAG";
        out += field(title, 30);
        out += field(artist, 30);
        out += field(album, 30);
        out += field(year, 4);
        out += field("", 28); // comment
        out += '\0';          // ID3v1.1: a zero byte, then the track
        out += static_cast<char>(track);
        out += static_cast<char>(genre);
    }
    return out;
}

// RIFF/WAVE, PCM 16-bit stereo 44 100 Hz, `ms` milliseconds of silence.
inline std::string WavBytes(int ms) {
    auto data = static_cast<uint32_t>(44100u * 4u * static_cast<uint32_t>(ms) / 1000u);
    auto u32 = [](uint32_t v) {
        return std::string{static_cast<char>(v & 0xFF), static_cast<char>((v >> 8) & 0xFF),
                           static_cast<char>((v >> 16) & 0xFF), static_cast<char>((v >> 24) & 0xFF)};
    };
    auto u16 = [](uint16_t v) { return std::string{static_cast<char>(v & 0xFF), static_cast<char>(v >> 8)}; };
    std::string out = "RIFF" + u32(36 + data) + "WAVE";
    out += "fmt " + u32(16) + u16(1) + u16(2) + u32(44100) + u32(44100 * 4) + u16(4) + u16(16);
    out += "data" + u32(data) + std::string(data, '\0');
    return out;
}

// FLAC with no audio frames: the STREAMINFO block (44 100 Hz, 16-bit stereo, `ms`
// milliseconds of samples) and a Vorbis comment block with TITLE and ARTIST. Enough
// for the tag readers, which take the length from STREAMINFO.
inline std::string FlacBytes(int ms, const std::string& title, const std::string& artist) {
    auto be = [](uint64_t v, int bytes) {
        std::string s;
        for (int i = bytes - 1; i >= 0; --i)
            s += static_cast<char>((v >> (8 * i)) & 0xFF);
        return s;
    };
    auto le32 = [](uint32_t v) {
        return std::string{static_cast<char>(v & 0xFF), static_cast<char>((v >> 8) & 0xFF),
                           static_cast<char>((v >> 16) & 0xFF), static_cast<char>((v >> 24) & 0xFF)};
    };
    const uint64_t samples = 44100ull * static_cast<uint64_t>(ms) / 1000;
    // sample rate (20 bits), channels - 1 (3), bits per sample - 1 (5), total samples (36)
    const uint64_t packed = (44100ull << 44) | (1ull << 41) | (15ull << 36) | samples;
    const std::string info =
        be(4096, 2) + be(4096, 2) + be(0, 3) + be(0, 3) + be(packed, 8) + std::string(16, '\0');
    std::string comment = le32(6) + "vendor" + le32(2);
    for (const std::string& field : {"TITLE=" + title, "ARTIST=" + artist})
        comment += le32(static_cast<uint32_t>(field.size())) + field;
    return "fLaC" + be(0, 1) + be(info.size(), 3) + info + be(0x84, 1) + be(comment.size(), 3) + comment;
}
