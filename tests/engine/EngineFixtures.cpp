/*
 * Builds and locates the audio files the engine tests read. FixtureDir runs the fixture script
 * into a temporary folder on first use, and Fixture joins a file name onto that folder. WriteWav
 * writes a 44-byte RIFF header and then little-endian 16-bit PCM through put16 and put32, and Sine
 * makes the interleaved stereo it is usually fed. ProbeDuration asks ffprobe for a file's length.
 */
#include "EngineFixtures.h"

#include "tests/common/TempDir.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <numbers>

const std::string& FixtureDir() {
    // Static, so the folder and its files live for the whole process and the script runs at most
    // once.
    static std::unique_ptr<TempDir> dir;
    if (!dir) {
        dir = std::make_unique<TempDir>();
        std::string cmd =
            std::string("bash '") + QUELORA_SOURCE_DIR + "/tests/fixtures/engine.sh' '" + dir->path() + "'";
        // Any failure of the script ends the run, since every test reading a fixture would fail
        // anyway.
        if (std::system(cmd.c_str()) != 0) std::abort();
    }
    return dir->path();
}

std::string Fixture(const std::string& name) {
    return FixtureDir() + "/" + name;
}

namespace {
// Low byte first, as RIFF is little-endian.
void put16(std::ofstream& f, uint16_t v) {
    f.put(static_cast<char>(v & 0xFF)).put(static_cast<char>(v >> 8));
}
void put32(std::ofstream& f, uint32_t v) {
    put16(f, static_cast<uint16_t>(v & 0xFFFF));
    put16(f, static_cast<uint16_t>(v >> 16));
}
} // namespace

void WriteWav(const std::string& path, int rate, int channels, const std::vector<float>& samples) {
    std::ofstream f(path, std::ios::binary);
    auto data = static_cast<uint32_t>(samples.size() * 2);
    f.write("RIFF", 4);
    // RIFF size counts all bytes after its first 8: "WAVE" (4), the fmt chunk (24) and the data
    // header (8) make 36, plus the samples.
    put32(f, 36 + data);
    f.write("WAVEfmt ", 8);
    put32(f, 16);
    put16(f, 1);
    put16(f, static_cast<uint16_t>(channels));
    put32(f, static_cast<uint32_t>(rate));
    // In the header's own unsigned width: the hostile rates overflow an int.
    put32(f, static_cast<uint32_t>(rate) * static_cast<uint32_t>(channels) * 2u);
    put16(f, static_cast<uint16_t>(channels * 2));
    put16(f, 16);
    f.write("data", 4);
    put32(f, data);
    for (float s : samples) {
        // Clamped, then scaled by 32767 and rounded, so 0.25 becomes 8192 and -1 becomes -32767.
        long v = std::lround(std::clamp(s, -1.0f, 1.0f) * 32767.0f);
        // Going through int16_t keeps the two's-complement bit pattern of negative samples.
        put16(f, static_cast<uint16_t>(static_cast<int16_t>(v)));
    }
}

std::vector<float> Sine(double freq, double amp, double seconds, int rate) {
    // The frame count is truncated, so 1.0 s at 44100 gives 44100 frames and 88200 floats.
    auto n = static_cast<size_t>(seconds * rate);
    std::vector<float> out(n * 2);
    for (size_t i = 0; i < n; ++i) {
        auto v =
            static_cast<float>(amp * std::sin(2.0 * std::numbers::pi * freq * static_cast<double>(i) / rate));
        out[2 * i] = out[2 * i + 1] = v;
    }
    return out;
}

double ProbeDuration(const std::string& path) {
    std::string cmd = "ffprobe -v error -show_entries format=start_time,duration -of csv=p=0 '" + path + "'";
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return -1;
    char buf[128] = {};
    double d = -1;
    if (std::fgets(buf, sizeof buf, p)) {
        // "start,duration"; a start of "N/A" reads as 0.
        const char* comma = std::strchr(buf, ',');
        // For "0.025,5.05" this gives 5.025; a line with no comma leaves -1.
        if (comma) d = std::atof(comma + 1) - std::max(0.0, std::atof(buf));
    }
    pclose(p);
    return d;
}
