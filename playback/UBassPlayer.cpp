/*
 * Wraps an audio engine interface for one stream at a time. Open picks the stream kind from the
 * file extension and resets per-stream state; Play, SetPaused and Stop move FState between
 * psOpened, psPlaying, psPaused and psStopped; Open and Close free the stream and bump
 * FGeneration. The equaliser is up to ten engine effects in FFX, attached by SetEffects and
 * retuned by SetEQGains. While playing, a 25 ms timer pulls FFT data, which FFTToBands turns into
 * 25 levels for OnNewFFTData.
 */
#include "playback/UBassPlayer.h"

#include "core/UCommon.h"
#include "platform/Files.h"
#include "platform/GuiThread.h"
#include "platform/System.h"

#include <QCoreApplication>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>

// Centre in Hz and bandwidth in semitones for each equaliser band, copied into FBands by the
// constructor.
const TEQBand EQBands[EQBandCount] = {{80, 4},   {170, 4},  {310, 4},   {600, 4},   {1000, 5},
                                      {3000, 6}, {6000, 5}, {10000, 4}, {12000, 3}, {14000, 3}};
// Band 0 is bin 1 alone, band 3 spans bins 4 to 6 and band 24 spans bins 157 to 180; bins 0 and
// 181 to 255 feed no band.
const uint8_t FFTBandUpperBins[FFTBandCount] = {1,  2,  3,  6,  12, 18, 24,  30,  36,  42,  48,  54, 60,
                                                66, 72, 78, 84, 90, 96, 102, 108, 120, 132, 156, 180};

const char* const SWrongEngineVersion = "An incorrect version of BASS.DLL was loaded!";
const char* const SNoEffects = "DirectX 8 or higher version is not installed!";
const char* const SPlayerNotReady = "Player is not ready!";
const char* const SUnsupportedType = "This audio type is not supported!";

namespace {

// "C:\Music\a.mp3" gives ".MP3", while "old.dir/track" gives "" because its last dot comes before
// a separator. Only ASCII a to z is raised.
std::string UpperExt(const std::string& FileName) {
    size_t dot = FileName.find_last_of('.');
    size_t sep = FileName.find_last_of("\\/:");
    if (dot == std::string::npos || (sep != std::string::npos && dot < sep)) return "";
    std::string ext = FileName.substr(dot);
    for (char& c : ext)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return ext;
}

} // namespace

void FFTToBands(const float* Magnitudes, TBandOut& BandOut) {
    int lower = 1;
    for (int i = 0; i < FFTBandCount; ++i) {
        // Each band takes the loudest bin of its range, not the sum: a peak of 0.5 gives 0.5 x 80
        // = 40 in band 0, and 4.6 x 0.5 x 80 = 184 in band 24.
        float peak = 0.0f;
        for (int b = lower; b <= FFTBandUpperBins[i]; ++b)
            peak = std::max(peak, Magnitudes[b]);
        lower = FFTBandUpperBins[i] + 1;
        // Higher bands carry less energy; the factor lifts them (x80 for band 0 up to x368 for band 24).
        double level = std::nearbyint((i * 0.15 + 1.0) * static_cast<double>(peak) * 80.0); // halves to even
        // An equaliser boost can push a magnitude past 1; the level saturates instead of wrapping.
        BandOut[static_cast<size_t>(i)] = static_cast<uint16_t>(std::clamp(level, 0.0, 65535.0));
    }
}

TBASSPlayer::TBASSPlayer(QObject* Owner, engine::IAudioEngine* Engine)
    : QObject(Owner), FEngine(Engine ? *Engine : engine::DefaultEngine()) {
    FFFTTimer.setInterval(25);
    QObject::connect(&FFFTTimer, &QTimer::timeout, this, [this] { SpectrumStep(); });
    for (int i = 0; i < EQBandCount; ++i)
        FBands[i] = EQBands[i];

    // Only the high 16 bits of the version are compared with engine::kInterfaceVersion; a mismatch
    // ends the process after the message box.
    if ((FEngine.GetVersion() >> 16) != engine::kInterfaceVersion) {
        ShowEngineError(SWrongEngineVersion);
        std::exit(1);
    }
    if (!FEngine.Init(engine::kDeviceDefault, 44100, 0))
        ShowEngineError(SWrongEngineVersion);
    else if (const std::string warning = FEngine.ErrorGetText(); !warning.empty())
        WriteLog("Audio output: " + warning); // e.g. no sound device: playing silently in real time
    engine::TEngineInfo info;
    FEngine.GetInfo(info); // left at zero when the engine is not up: no effects then
    // Below effects version 8, FFXAvailable stays false, so SetEffects only records its flags and
    // SetEQGains ignores the gains.
    if (info.EffectsVersion < 8) {
        FFXAvailable = false;
        ShowEngineError(SNoEffects);
    } else {
        FFXAvailable = true;
    }
    FEngine.SetConfig(engine::kConfigMaxVol, 255);
    FEngine.SetConfig(engine::kConfigGVolMusic, FVolume);
    FEngine.SetConfig(engine::kConfigGVolStream, FVolume);
    FReady = true;
}

TBASSPlayer::~TBASSPlayer() {
    // Dropping FAlive first means any end-of-stream call already queued for the GUI thread finds
    // the player gone.
    FAlive.reset();
    if (FState == psPlaying) Stop();
    // Let a channel that still reports playing wind down, within reason.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (FStreamType != ftNone && FEngine.ChannelIsActive(FChannel) == engine::kActivePlaying &&
           std::chrono::steady_clock::now() < deadline)
        QCoreApplication::processEvents();
    if (FStreamType != ftNone) FEngine.StreamFree(FChannel);
    FEngine.Free();
    FFFTTimer.stop();
}

void TBASSPlayer::ShowEngineError(const std::string& Text) {
    plat::MessageBox(Text + "\r\n(Error code: " + std::to_string(FEngine.ErrorGetCode()) + ")", "Error",
                     plat::MB_OK);
}

bool TBASSPlayer::Open(const std::string& FileName) {
    if (!FReady) {
        ShowEngineError(SPlayerNotReady);
        return false;
    }
    if (FStreamType != ftNone) {
        FEngine.StreamFree(FChannel);
        // Nothing plays any more, whatever the new file turns out to be.
        FState = psNone;
    }
    // FFX is zeroed because its effects went with the freed channel, FSyncSet is cleared so Play
    // sets a fresh end sync, and FGeneration moves on so a pending end notice from the old stream
    // is ignored.
    FStreamType = ftNone;
    FChannel = 0;
    std::fill(std::begin(FFX), std::end(FFX), 0u);
    FSyncSet = false;
    ++FGeneration;

    // Only the extension decides the engine's stream kind, with MP3 and WAV sharing one kind and
    // OGG and OPUS another. An unknown extension shows a message box and leaves nothing open.
    const std::string ext = UpperExt(FileName);
    TStreamType type;
    engine::TStreamKind kind;
    if (ext == ".MP3") {
        type = ftMP3;
        kind = engine::TStreamKind::MP3WAV;
    } else if (ext == ".WAV") {
        type = ftWAV;
        kind = engine::TStreamKind::MP3WAV;
    } else if (ext == ".WMA") {
        type = ftWMA;
        kind = engine::TStreamKind::WMA;
    } else if (ext == ".APE") {
        type = ftAPE;
        kind = engine::TStreamKind::APE;
    } else if (ext == ".FLAC") {
        type = ftFLAC;
        kind = engine::TStreamKind::FLAC;
    } else if (ext == ".OGG") {
        type = ftOGG;
        kind = engine::TStreamKind::Ogg;
    } else if (ext == ".OPUS") {
        type = ftOPUS;
        kind = engine::TStreamKind::Ogg;
    } else if (ext == ".M4A") {
        type = ftM4A;
        kind = engine::TStreamKind::MP4;
    } else {
        ShowEngineError(SUnsupportedType);
        return false;
    }
    FChannel = FEngine.StreamCreateFile(kind, plat::ToNativePath(FileName), 0, 0, engine::kStreamSampleFX);
    if (FChannel != 0) {
        FStreamType = type;
        FState = psOpened;
        return true;
    }
    // No message box for a file that cannot be played, but the reason goes to the log.
    if (const std::string why = FEngine.ErrorGetText(); !why.empty())
        WriteLog("Cannot play " + FileName + ": " + why);
    // The earlier stream is already freed, so a failed Open leaves the player closed.
    FState = psNone;
    FStreamType = ftNone;
    return false;
}

void TBASSPlayer::Play() {
    if (FStreamType == ftNone) return;
    bool ok = false;
    // psOpened starts from the beginning, psStopped restarts and then seeks to 0, and psPaused
    // resumes where it was; psNone and psPlaying change nothing.
    switch (FState) {
    case psOpened:
        ok = FEngine.ChannelPlay(FChannel, true);
        break;
    case psStopped:
        ok = FEngine.ChannelPlay(FChannel, true);
        SetPosition(0);
        break;
    case psPaused:
        ok = FEngine.ChannelPlay(FChannel, false);
        break;
    default:
        return;
    }
    if (!ok) return;
    FState = psPlaying;
    // One end notification per stream: a second one would report the same end twice.
    if (!FSyncSet) {
        // The posted call runs only while the player exists, and EndOfStream drops it if another
        // stream has been opened since.
        std::weak_ptr<int> alive = FAlive;
        const uint64_t generation = FGeneration;
        FSyncSet = FEngine.ChannelSetSync(FChannel, engine::kSyncEnd, 0,
                                          [this, alive, generation](uint32_t, uint32_t) {
                                              // The stream's decoder thread: only hand the news to the
                                              // GUI thread.
                                              plat::Queue([this, alive, generation] {
                                                  if (alive.lock()) EndOfStream(generation);
                                              });
                                          }) != 0;
    }
    if (OnNewFFTData) FFFTTimer.start();
}

void TBASSPlayer::EndOfStream(uint64_t Generation) {
    if (Generation != FGeneration) return; // meant for a stream that is gone
    FState = psStopped;
    if (OnPlayEnd) OnPlayEnd(this);
}

void TBASSPlayer::SetPaused(bool Pause) {
    // Pausing stops the spectrum timer; resuming restarts it only when OnNewFFTData is set.
    if (Pause) {
        if (FState != psPlaying) return;
        FEngine.ChannelPause(FChannel);
        FFFTTimer.stop();
        FState = psPaused;
    } else {
        if (FState != psPaused) return;
        FEngine.ChannelPlay(FChannel, false);
        if (OnNewFFTData) FFFTTimer.start();
        FState = psPlaying;
    }
}

void TBASSPlayer::Stop() {
    // Stop acts only while playing and leaves the spectrum timer running; SpectrumStep stops it
    // once the channel reports neither playing nor stalled.
    if (FState != psPlaying) return;
    FEngine.ChannelStop(FChannel);
    FState = psStopped;
}

bool TBASSPlayer::Close() {
    // Resets the same per-stream state as Open, frees the channel whatever FStreamType is, and
    // returns the engine's answer to the free.
    bool result = FEngine.StreamFree(FChannel);
    FStreamType = ftNone;
    FState = psNone;
    FChannel = 0;
    std::fill(std::begin(FFX), std::end(FFX), 0u);
    FSyncSet = false;
    ++FGeneration;
    return result;
}

// The engine's byte count converts through seconds to rounded milliseconds, with negative results
// counted as 0; for example, 183.0126 s gives 183013 ms.
uint32_t TBASSPlayer::GetLength() {
    if (FStreamType == ftNone) return 0;
    int64_t bytes = std::max<int64_t>(FEngine.ChannelGetLength(FChannel), 0);
    float seconds = std::max(FEngine.ChannelBytes2Seconds(FChannel, bytes), 0.0f);
    return static_cast<uint32_t>(std::nearbyint(static_cast<double>(seconds) * 1000.0));
}

uint32_t TBASSPlayer::GetPosition() {
    if (FStreamType == ftNone) return 0;
    int64_t bytes = std::max<int64_t>(FEngine.ChannelGetPosition(FChannel), 0);
    float seconds = std::max(FEngine.ChannelBytes2Seconds(FChannel, bytes), 0.0f);
    return static_cast<uint32_t>(std::nearbyint(static_cast<double>(seconds) * 1000.0));
}

void TBASSPlayer::SetPosition(uint32_t Ms) {
    // A target past the stream's length is ignored; otherwise 1500 ms becomes 1.5 s before the
    // engine converts it to a byte offset.
    if (FStreamType == ftNone || Ms > GetLength()) return;
    int64_t bytes = FEngine.ChannelSeconds2Bytes(FChannel, static_cast<float>(Ms / 1000.0));
    FEngine.ChannelSetPosition(FChannel, bytes);
}

void TBASSPlayer::SetVolume(uint32_t Value) {
    // Values of 256 and up are held at 255 (300 gives 255), and the same value goes to both music
    // and stream volume.
    if (Value >= 256) Value = 255;
    FVolume = Value;
    FEngine.SetConfig(engine::kConfigGVolMusic, Value);
    FEngine.SetConfig(engine::kConfigGVolStream, Value);
}

// Flag value 2 turns the equaliser on, attaching an effect to each band that has none and setting
// its centre, bandwidth and stored gain. Turning it off removes each attached effect, keeping any
// handle the engine refused to remove. The flags are stored even with no stream open.
void TBASSPlayer::SetEffects(uint8_t Flags) {
    FEffects = Flags;
    if (FStreamType == ftNone || !FFXAvailable) return;
    if (Flags & 2) {
        for (int i = 0; i < FBandCount; ++i) {
            if (FFX[i] == 0) FFX[i] = FEngine.ChannelSetFX(FChannel, engine::kFXParamEQ, 0);
            FFXParams.fCenter = FBands[i].Centre;
            FFXParams.fBandwidth = FBands[i].Bandwidth;
            FFXParams.fGain = FEQGains[static_cast<size_t>(i)];
            FEngine.FXSetParameters(FFX[i], FFXParams);
        }
    } else {
        for (uint32_t& fx : FFX)
            if (fx != 0 && FEngine.ChannelRemoveFX(FChannel, fx)) fx = 0;
    }
}

void TBASSPlayer::SetEQGains(const TEQGains& Gains) {
    if (!FFXAvailable) return;
    for (int i = 0; i < EQBandCount; ++i) {
        // Gains are clamped to plus or minus 15 (20 becomes 15) and stored even while the
        // equaliser is off, for SetEffects to apply later.
        float g = std::clamp(Gains[static_cast<size_t>(i)], -15.0f, 15.0f);
        FEQGains[static_cast<size_t>(i)] = g;
        if (!(FEffects & 2) || FFX[i] == 0) continue;
        FEngine.FXGetParameters(FFX[i], FFXParams);
        // A band whose current gain is already within 0.001 of the target is not rewritten.
        if (std::abs(FFXParams.fGain - g) < 0.001f) continue;
        FFXParams.fCenter = FBands[i].Centre;
        FFXParams.fBandwidth = FBands[i].Bandwidth;
        FFXParams.fGain = g;
        FEngine.FXSetParameters(FFX[i], FFXParams);
    }
}

void TBASSPlayer::SpectrumStep() {
    TBandOut bandOut{};
    // A channel that is neither playing nor stalled ends the timer, while a failed FFT read keeps
    // it running to try again on the next tick.
    const uint32_t active = FEngine.ChannelIsActive(FChannel);
    if (active != engine::kActivePlaying && active != engine::kActiveStalled) {
        FFFTTimer.stop();
        return;
    }
    if (FEngine.ChannelGetData(FChannel, FFFTData, engine::kDataFFT512) == engine::kDataFailed) return;
    // Off while computing and drawing, so ticks never pile up.
    FFFTTimer.stop();
    FFTToBands(FFFTData, bandOut);
    if (OnNewFFTData) OnNewFFTData(this, bandOut);
    FFFTTimer.start();
}
