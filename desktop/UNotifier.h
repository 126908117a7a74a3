#pragma once
// Desktop notifications of the song that starts while the player's window is out of sight.
// Each one replaces the last, so a run of skipped songs leaves one bubble, not a stack.
//
// Threading: GUI thread only. Sending never waits for the notification server.
#include "desktop/IDesktopPlayer.h"

#include <QObject>
#include <QString>

class TNotifier : public QObject {
    Q_OBJECT
  public:
    explicit TNotifier(QObject* parent = nullptr);
    // Asks the server to show the song: title as summary, artist and album as body.
    void ShowSong(const TDesktopTrack& track);
    // The text of the last notification sent (summary, new line, body).
    const QString& LastText() const { return FLastText; }
    // The server's id of the last notification shown, which the next one replaces.
    uint LastId() const { return FLastId; }

  private:
    uint FLastId = 0;
    QString FLastText;
};
