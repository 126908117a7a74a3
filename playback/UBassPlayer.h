#pragma once
// The player's link to the audio engine: one stream at a time (MP3, WAV, WMA, APE, FLAC, OGG, OPUS, M4A), play,
// pause, stop, seek, positions in milliseconds, global volume, a ten-band equaliser, 25
// spectrum levels every 25 ms while playing, and the end of a song.
//
// Threading contract: every operation, the FFT timer and both events run on the GUI
// thread. The only other thread is the engine's output thread, which runs the end-of-
// stream sync: it touches nothing here but posts (plat::Queue) a call to the GUI thread
// that sets State to psStopped and then raises OnPlayEnd. That call is dropped when the
// player has gone or the stream it was meant for has been closed or replaced meanwhile.
// The hand-off needs the application object (QCoreApplication); the program always has one.
#include "engine/AudioEngine.h"

#include <QObject>
#include <QTimer>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

enum TStreamType : uint8_t {
    ftNone = 0,
    ftMP3 = 1,
    ftWAV = 2,
    ftWMA = 3,
    ftAPE = 4,
    ftFLAC = 5,
    ftOGG = 6,
    ftOPUS = 7,
    ftM4A = 8
};
enum TPlayerState : uint8_t { psNone = 0, psOpened = 1, psStopped = 2, psPlaying = 3, psPaused = 4 };

constexpr int EQBandCount = 10;
constexpr int FFTBandCount = 25;

// Spectrum levels, band 0 (lowest frequencies) first.
using TBandOut = std::array<uint16_t, FFTBandCount>;
using TEQGains = std::array<float, EQBandCount>;

using TNotifyEvent = std::function<void(QObject* Sender)>;
using TNotifyNewFFTDataEvent = std::function<void(QObject* Sender, const TBandOut& BandOut)>;

// The equaliser's fixed bands: centre in Hz, bandwidth in semitones.
struct TEQBand {
    float Centre;
    float Bandwidth;
};
extern const TEQBand EQBands[EQBandCount];
// Upper FFT bin of each spectrum band; band i starts after band i-1's upper bin (band 0 at bin 1).
extern const uint8_t FFTBandUpperBins[FFTBandCount];

// Messages of the engine wrapper.
extern const char* const SWrongEngineVersion;
extern const char* const SNoEffects;
extern const char* const SPlayerNotReady;
extern const char* const SUnsupportedType;

// Computes the 25 levels from 256 FFT magnitudes (the spectrum step's arithmetic).
void FFTToBands(const float* Magnitudes, TBandOut& BandOut);

class TBASSPlayer : public QObject {
  public:
    // Sets up `Engine` (the program's engine when null). A wrong engine version ends the program.
    explicit TBASSPlayer(QObject* Owner, engine::IAudioEngine* Engine = nullptr);
    // Stops, frees the stream and shuts the engine down.
    ~TBASSPlayer() override;
    TBASSPlayer(const TBASSPlayer&) = delete;
    TBASSPlayer& operator=(const TBASSPlayer&) = delete;

    // FileName: a program path. True when a stream is open.
    bool Open(const std::string& FileName);
    void Play();
    void SetPaused(bool Pause);
    void Stop();
    bool Close();
    uint32_t GetLength();
    uint32_t GetPosition();
    void SetPosition(uint32_t Ms);
    void SetVolume(uint32_t Value);
    void SetEffects(uint8_t Flags);
    void SetEQGains(const TEQGains& Gains);
    bool IsOpen() const { return FStreamType != ftNone; }
    void ShowEngineError(const std::string& Text);

    TStreamType StreamType() const { return FStreamType; }
    TPlayerState State() const { return FState; }
    bool Ready() const { return FReady; }
    uint32_t Volume() const { return FVolume; }
    bool FXAvailable() const { return FFXAvailable; }
    uint8_t Effects() const { return FEffects; }
    const TEQGains& EQGains() const { return FEQGains; }
    bool FFTTimerActive() const { return FFFTTimer.isActive(); }

    TNotifyEvent OnPlayEnd;
    TNotifyNewFFTDataEvent OnNewFFTData;

    // One tick of the FFT timer (public so a test can drive it without waiting).
    void SpectrumStep();

  private:
    void EndOfStream(uint64_t Generation);

    engine::IAudioEngine& FEngine;
    TStreamType FStreamType = ftNone;
    uint32_t FChannel = 0;
    bool FReady = false;
    TPlayerState FState = psNone;
    TEQGains FEQGains{};
    uint16_t FBandCount = EQBandCount;
    TEQBand FBands[EQBandCount];
    uint32_t FVolume = 255;
    bool FFXAvailable = false;
    uint8_t FEffects = 0;
    uint32_t FFX[EQBandCount] = {};
    engine::TParamEQ FFXParams;
    QTimer FFFTTimer;
    float FFFTData[256] = {};
    bool FSyncSet = false;    // the current stream already reports its end
    uint64_t FGeneration = 0; // changes whenever the stream is freed
    std::shared_ptr<int> FAlive = std::make_shared<int>(0);
};
