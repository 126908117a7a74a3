/*
 * Forwards each player call to one owned TBASSPlayer, keeping the last opened file name itself.
 */
#include "playback/UPlayer.h"

TPlayer::TPlayer(QObject* Owner, engine::IAudioEngine* Engine)
    : QObject(Owner), FPlayer(std::make_unique<TBASSPlayer>(nullptr, Engine)) {}

TPlayer::~TPlayer() = default;

bool TPlayer::Open(const std::string& FileName) {
    // Stored before opening, so FileName reports it even when Open fails.
    FFileName = FileName;
    return FPlayer->Open(FileName);
}

void TPlayer::SetOnPlayEnd(TNotifyEvent Handler) {
    FOnPlayEnd = Handler;
    FPlayer->OnPlayEnd = std::move(Handler);
}

void TPlayer::SetOnNewFFTData(TNotifyNewFFTDataEvent Handler) {
    FOnNewFFTData = Handler;
    FPlayer->OnNewFFTData = std::move(Handler);
}
