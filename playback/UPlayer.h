#pragma once
// The player component the main window owns: one TBASSPlayer behind it, every call
// forwarded. GUI thread only (see TBASSPlayer for the engine's thread).
#include "playback/UBassPlayer.h"

#include <QObject>

#include <memory>
#include <string>

class TPlayer : public QObject {
  public:
    explicit TPlayer(QObject* Owner, engine::IAudioEngine* Engine = nullptr);
    ~TPlayer() override;
    TPlayer(const TPlayer&) = delete;
    TPlayer& operator=(const TPlayer&) = delete;

    bool Open(const std::string& FileName);
    void Play() { FPlayer->Play(); }
    void SetPaused(bool Pause) { FPlayer->SetPaused(Pause); }
    void Stop() { FPlayer->Stop(); }
    bool Close() { return FPlayer->Close(); }
    uint32_t GetLength() { return FPlayer->GetLength(); }
    uint32_t GetPosition() { return FPlayer->GetPosition(); }
    void SetPosition(uint32_t Ms) { FPlayer->SetPosition(Ms); }
    void SetVolume(uint32_t Value) { FPlayer->SetVolume(Value); }
    void SetEffects(uint8_t Flags) { FPlayer->SetEffects(Flags); }
    void SetEQGains(const TEQGains& Gains) { FPlayer->SetEQGains(Gains); }
    void GetEQGains(TEQGains& Gains) const { Gains = FPlayer->EQGains(); }
    bool IsOpen() const { return FPlayer->IsOpen(); }
    TPlayerState State() const { return FPlayer->State(); }
    uint32_t Volume() const { return FPlayer->Volume(); }
    const std::string& FileName() const { return FFileName; }

    void SetOnPlayEnd(TNotifyEvent Handler);
    void SetOnNewFFTData(TNotifyNewFFTDataEvent Handler);

    TBASSPlayer& BASSPlayer() { return *FPlayer; }

  private:
    TNotifyEvent FOnPlayEnd;
    TNotifyNewFFTDataEvent FOnNewFFTData;
    std::unique_ptr<TBASSPlayer> FPlayer; // owned here alone, so it goes before the engine's users do
    std::string FFileName;
};
