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
    uint32_t data = static_cast<uint32_t>(44100u * 4u * static_cast<uint32_t>(ms) / 1000u);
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
