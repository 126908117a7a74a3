#pragma once
// Audio files for the engine tests: made once per run by tests/fixtures/engine.sh, and
// small WAV files written here.
#include <cstdint>
#include <string>
#include <vector>

// Folder holding the files of tests/fixtures/engine.sh (made on first use).
const std::string& FixtureDir();
std::string Fixture(const std::string& name);

// 16-bit PCM WAV with interleaved samples in -1..1.
void WriteWav(const std::string& path, int rate, int channels, const std::vector<float>& samples);
// A stereo sine of `seconds` at `freq` Hz and amplitude `amp`.
std::vector<float> Sine(double freq, double amp, double seconds, int rate = 44100);

// ffprobe's format duration less its start time (an MP3's encoder delay, a stream cut from a
// longer one), in seconds, or -1.
double ProbeDuration(const std::string& path);
