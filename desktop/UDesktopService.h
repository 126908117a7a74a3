#pragma once
// The player's presence on the session bus: its well-known name, the media-control
// object, and the object through which a second start hands its files over to the
// player already running (so there is one player, which takes the files).
//
// Threading: GUI thread only.
#include "desktop/IDesktopPlayer.h"
#include "desktop/UMpris.h"
#include "desktop/UNotifier.h"

#include <QDBusAbstractAdaptor>
#include <QObject>
#include <QStringList>

#include <memory>
#include <string>
#include <vector>

class TDesktopService;

// org.quelora.Instance: what a second start asks of the first.
class TInstanceAdaptor : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.quelora.Instance")
  public:
    TInstanceAdaptor(QObject* object, IDesktopPlayer& player);
  public slots:
    // Native paths (files and folders); with none, the window comes to the front.
    void Open(const QStringList& paths);

  private:
    IDesktopPlayer& FPlayer;
};

class TDesktopService : public QObject {
    Q_OBJECT
  public:
    static constexpr const char* ServiceName = "org.mpris.MediaPlayer2.quelora";
    static constexpr const char* InstancePath = "/org/quelora/Instance";
    static constexpr const char* InstanceInterface = "org.quelora.Instance";
    // The bus name that makes a process the player. It is taken first thing at start-up (one
    // round trip), long before the objects are published after the first paint, so that two
    // starts close together cannot both become the player.
    static constexpr const char* InstanceName = "org.quelora.Instance";

    enum class TClaim { Claimed, Taken, NoBus };
    // Takes the instance name for this process; Taken when another process holds it.
    static TClaim ClaimInstance();

    enum class THandOver { Taken, NoPlayer, NoAnswer };
    // Gives the paths to the player holding the instance name and waits for it to take them.
    // A player still starting (the name held, its objects not yet published: its first scan
    // may be on screen) is asked again until `waitMs` has passed; each call waits at most
    // `answerMs`. Taken: this start should end. NoPlayer: nobody holds the name (any more).
    // NoAnswer: the holder did not take them in time.
    static THandOver HandOver(const std::vector<std::string>& nativePaths, int waitMs = 1000,
                              int answerMs = 1000);

    explicit TDesktopService(IDesktopPlayer& player, QObject* parent = nullptr);
    ~TDesktopService() override;

    // Takes the name and publishes the objects. Without a session bus, or with the name
    // held by another process, logs one line and returns false; the player runs on alone.
    bool Start();
    bool Running() const { return FRunning; }
    TMprisService& Mpris() { return *FMpris; }
    TNotifier& Notifier() { return *FNotifier; }

  private:
    IDesktopPlayer& FPlayer;
    TMprisService* FMpris;
    QObject* FInstance;
    TNotifier* FNotifier;
    bool FRunning = false;
};
