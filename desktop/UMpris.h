#pragma once
// The player's media-control interfaces on the session bus: the two interfaces that
// desktops, media keys and applets talk to, answered from IDesktopPlayer. The state is
// compared with what the bus was last told every 200 ms and after each call, so every
// change reaches the listeners, whoever made it (a button, the end of a song, the bus).
//
// Threading: GUI thread only (Qt D-Bus delivers calls through the event loop).
#include "desktop/IDesktopPlayer.h"

#include <QDBusAbstractAdaptor>
#include <QDBusObjectPath>
#include <QObject>
#include <QStringList>
#include <QTimer>
#include <QVariantMap>

class TMprisService;

// org.mpris.MediaPlayer2
class TMprisRootAdaptor : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2")
    Q_PROPERTY(bool CanQuit READ CanQuit)
    Q_PROPERTY(bool CanRaise READ CanRaise)
    Q_PROPERTY(bool HasTrackList READ HasTrackList)
    Q_PROPERTY(QString Identity READ Identity)
    Q_PROPERTY(QString DesktopEntry READ DesktopEntry)
    Q_PROPERTY(QStringList SupportedUriSchemes READ SupportedUriSchemes)
    Q_PROPERTY(QStringList SupportedMimeTypes READ SupportedMimeTypes)
  public:
    TMprisRootAdaptor(QObject* object, TMprisService& service);
    bool CanQuit() const { return true; }
    bool CanRaise() const { return true; }
    bool HasTrackList() const { return false; }
    QString Identity() const { return "Quelora"; }
    QString DesktopEntry() const { return "quelora"; }
    QStringList SupportedUriSchemes() const { return {"file"}; }
    QStringList SupportedMimeTypes() const;

  public slots:
    void Raise();
    void Quit();

  private:
    TMprisService& FService;
};

// org.mpris.MediaPlayer2.Player
class TMprisPlayerAdaptor : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2.Player")
    Q_PROPERTY(QString PlaybackStatus READ PlaybackStatus)
    Q_PROPERTY(QString LoopStatus READ LoopStatus WRITE SetLoopStatus)
    Q_PROPERTY(double Rate READ Rate WRITE SetRate)
    Q_PROPERTY(bool Shuffle READ Shuffle WRITE SetShuffle)
    Q_PROPERTY(QVariantMap Metadata READ Metadata)
    Q_PROPERTY(double Volume READ Volume WRITE SetVolume)
    Q_PROPERTY(qlonglong Position READ Position)
    Q_PROPERTY(double MinimumRate READ Rate)
    Q_PROPERTY(double MaximumRate READ Rate)
    Q_PROPERTY(bool CanGoNext READ CanGoNext)
    Q_PROPERTY(bool CanGoPrevious READ CanGoNext)
    Q_PROPERTY(bool CanPlay READ CanGoNext)
    Q_PROPERTY(bool CanPause READ CanGoNext)
    Q_PROPERTY(bool CanSeek READ CanSeek)
    Q_PROPERTY(bool CanControl READ CanControl)
  public:
    TMprisPlayerAdaptor(QObject* object, TMprisService& service);
    QString PlaybackStatus() const;
    QString LoopStatus() const;
    void SetLoopStatus(const QString& v);
    double Rate() const { return 1.0; }
    void SetRate(double) {} // one speed only
    bool Shuffle() const;
    void SetShuffle(bool v);
    QVariantMap Metadata() const;
    double Volume() const;
    void SetVolume(double v);
    qlonglong Position() const;
    bool CanGoNext() const;
    bool CanSeek() const;
    bool CanControl() const { return true; }

  public slots:
    void Next();
    void Previous();
    void Pause();
    void PlayPause();
    void Stop();
    void Play();
    void Seek(qlonglong offsetUs);
    void SetPosition(const QDBusObjectPath& trackId, qlonglong positionUs);
    void OpenUri(const QString& uri);

  signals:
    void Seeked(qlonglong positionUs);

  private:
    TMprisService& FService;
};

class TMprisService : public QObject {
    Q_OBJECT
  public:
    static constexpr const char* ObjectPath = "/org/mpris/MediaPlayer2";
    static constexpr const char* NoTrack = "/org/mpris/MediaPlayer2/TrackList/NoTrack";

    explicit TMprisService(IDesktopPlayer& player, QObject* parent = nullptr);

    // Puts the object on the given connection (its bus name is registered by the caller).
    bool Register(const QString& connectionName);
    // Compares the player's state with what was last announced and announces the changes.
    void Refresh();

    IDesktopPlayer& Player() { return FPlayer; }
    // The track id of the open song on the bus.
    static QDBusObjectPath TrackId(const TDesktopTrack& t);
    static QVariantMap MetadataOf(const TDesktopTrack& t);
    static QString StatusName(TDesktopStatus s);

    // Runs for each new song that starts playing (desktop notifications).
    std::function<void(const TDesktopTrack&)> OnNewSong;

  private:
    friend class TMprisPlayerAdaptor;
    void EmitSeeked(int64_t positionMs);

    IDesktopPlayer& FPlayer;
    TMprisPlayerAdaptor* FPlayerAdaptor = nullptr;
    QString FConnection;
    QTimer FPoll;
    bool FHaveState = false;
    QVariantMap FLast; // the Player properties last announced
    int64_t FLastPosMs = 0;
    qint64 FLastPollAt = 0;
    int32_t FLastSongID = 0;
    std::string FLastSongPath;
};
