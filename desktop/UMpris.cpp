/*
 * Serves the MPRIS media-control interfaces on the session bus on top of an IDesktopPlayer. Two
 * adaptors on TMprisService turn bus reads and calls into player calls and convert units:
 * microseconds on the bus against milliseconds in the player, and volume 0..1 against 0..255.
 * Every command ends with Refresh. Refresh also runs every 200 ms on a timer that Register starts.
 * It takes a snapshot of the player and sends PropertiesChanged with only the values that differ
 * from the last snapshot. It also emits Seeked when the position jumps and calls OnNewSong once a
 * new song plays. PropertiesChanged goes out only after Register has stored the connection name.
 */
#include "desktop/UMpris.h"

#include "core/UCommon.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDateTime>
#include <QUrl>

#include <algorithm>
#include <cmath>

namespace {
constexpr const char* kPlayerInterface = "org.mpris.MediaPlayer2.Player";
constexpr int kPollMs = 200;
// A position this far from where playing on would have taken it counts as a seek.
constexpr int64_t kSeekSlackMs = 1500;

// Passing the length keeps an embedded NUL from cutting the text short.
QString Q(const std::string& utf8) {
    return QString::fromUtf8(utf8.data(), qsizetype(utf8.size()));
}
} // namespace

// --- org.mpris.MediaPlayer2 -----------------------------------------------------------------

TMprisRootAdaptor::TMprisRootAdaptor(QObject* object, TMprisService& service)
    : QDBusAbstractAdaptor(object), FService(service) {}

QStringList TMprisRootAdaptor::SupportedMimeTypes() const {
    // The formats the player opens: MPEG audio, WAV, WMA and APE.
    return {"audio/mpeg",     "audio/mp3",      "audio/x-mp3", "audio/wav", "audio/x-wav",
            "audio/vnd.wave", "audio/x-ms-wma", "audio/x-ape", "audio/ape"};
}

void TMprisRootAdaptor::Raise() {
    FService.Player().Raise();
}

void TMprisRootAdaptor::Quit() {
    FService.Player().Quit();
}

// --- org.mpris.MediaPlayer2.Player ----------------------------------------------------------

TMprisPlayerAdaptor::TMprisPlayerAdaptor(QObject* object, TMprisService& service)
    : QDBusAbstractAdaptor(object), FService(service) {
    // Nothing is relayed automatically: Seeked is emitted explicitly through EmitSeeked or
    // Refresh, and PropertiesChanged is built by hand in Refresh.
    setAutoRelaySignals(false);
}

QString TMprisPlayerAdaptor::PlaybackStatus() const {
    return TMprisService::StatusName(FService.Player().Status());
}

QString TMprisPlayerAdaptor::LoopStatus() const {
    // Without repeat-one the list starts over after its last row, so it loops as a whole.
    return FService.Player().RepeatOne() ? "Track" : "Playlist";
}

void TMprisPlayerAdaptor::SetLoopStatus(const QString& v) {
    FService.Player().SetRepeatOne(v == "Track");
    FService.Refresh();
}

bool TMprisPlayerAdaptor::Shuffle() const {
    return FService.Player().Shuffle();
}

void TMprisPlayerAdaptor::SetShuffle(bool v) {
    FService.Player().SetShuffle(v);
    FService.Refresh();
}

QVariantMap TMprisPlayerAdaptor::Metadata() const {
    return TMprisService::MetadataOf(FService.Player().Track());
}

double TMprisPlayerAdaptor::Volume() const {
    // 255 gives 1.0 and 128 gives about 0.502.
    return FService.Player().Volume() / 255.0;
}

void TMprisPlayerAdaptor::SetVolume(double v) {
    if (std::isnan(v)) return;
    // NaN would pass through std::clamp unchanged, so it is refused first. For the rest, 1.7
    // clamps to 1.0 and gives 255, and 0.5 gives lround(127.5) = 128.
    FService.Player().SetVolume(int(std::lround(std::clamp(v, 0.0, 1.0) * 255.0)));
    FService.Refresh();
}

qlonglong TMprisPlayerAdaptor::Position() const {
    return qlonglong(FService.Player().PositionMs()) * 1000;
}

bool TMprisPlayerAdaptor::CanGoNext() const {
    return FService.Player().HasSongs();
}

bool TMprisPlayerAdaptor::CanSeek() const {
    // A length of 0, which covers nothing being open, turns seeking off.
    return FService.Player().Track().LengthMs > 0;
}

void TMprisPlayerAdaptor::Next() {
    FService.Player().Next();
    FService.Refresh();
}

void TMprisPlayerAdaptor::Previous() {
    FService.Player().Previous();
    FService.Refresh();
}

void TMprisPlayerAdaptor::Pause() {
    FService.Player().Pause();
    FService.Refresh();
}

void TMprisPlayerAdaptor::PlayPause() {
    FService.Player().PlayPause();
    FService.Refresh();
}

void TMprisPlayerAdaptor::Stop() {
    FService.Player().Stop();
    FService.Refresh();
}

void TMprisPlayerAdaptor::Play() {
    FService.Player().Play();
    FService.Refresh();
}

void TMprisPlayerAdaptor::Seek(qlonglong offsetUs) {
    IDesktopPlayer& p = FService.Player();
    const TDesktopTrack t = p.Track();
    if (t.LengthMs <= 0) return;
    // The offset is truncated toward zero, so -2,500,700 µs becomes -2500 ms. At 10000 ms an
    // offset of -15,000,000 µs gives -5000, which the clamp below turns into 0.
    const int64_t target = p.PositionMs() + offsetUs / 1000;
    // Past the end the next song starts, as the end of this one would start it.
    if (target >= t.LengthMs) {
        p.Next();
        FService.Refresh();
        return;
    }
    p.SetPositionMs(std::max<int64_t>(0, target));
    // Seeked reports the position the player reads back after the move, not the target.
    FService.EmitSeeked(p.PositionMs());
    FService.Refresh();
}

void TMprisPlayerAdaptor::SetPosition(const QDBusObjectPath& trackId, qlonglong positionUs) {
    IDesktopPlayer& p = FService.Player();
    const TDesktopTrack t = p.Track();
    // A request for a song that is no longer the open one is stale.
    if (t.LengthMs <= 0 || trackId != TMprisService::TrackId(t)) return;
    // Unlike Seek, an out-of-range position is ignored rather than clamped.
    if (positionUs < 0 || positionUs / 1000 > t.LengthMs) return;
    p.SetPositionMs(positionUs / 1000);
    FService.EmitSeeked(p.PositionMs());
    FService.Refresh();
}

void TMprisPlayerAdaptor::OpenUri(const QString& uri) {
    const QUrl url(uri);
    if (!url.isLocalFile()) {
        WriteLog("Media control: cannot open " + uri.toStdString() + " (only file: addresses are supported)");
        return;
    }
    // toLocalFile decodes percent escapes into the plain path that OpenPaths expects.
    FService.Player().OpenPaths({url.toLocalFile().toStdString()});
    FService.Refresh();
}

// --- the service ----------------------------------------------------------------------------

TMprisService::TMprisService(IDesktopPlayer& player, QObject* parent) : QObject(parent), FPlayer(player) {
    new TMprisRootAdaptor(this, *this);
    FPlayerAdaptor = new TMprisPlayerAdaptor(this, *this);
    FPoll.setInterval(kPollMs);
    connect(&FPoll, &QTimer::timeout, this, &TMprisService::Refresh);
}

bool TMprisService::Register(const QString& connectionName) {
    QDBusConnection bus(connectionName);
    if (!bus.registerObject(ObjectPath, this, QDBusConnection::ExportAdaptors)) return false;
    FConnection = connectionName;
    // The first Refresh only records the baseline and sends nothing, so later polls report just
    // the changes.
    Refresh();
    FPoll.start();
    return true;
}

QString TMprisService::StatusName(TDesktopStatus s) {
    switch (s) {
    case TDesktopStatus::Playing:
        return "Playing";
    case TDesktopStatus::Paused:
        return "Paused";
    case TDesktopStatus::Stopped:
        break;
    }
    return "Stopped";
}

QDBusObjectPath TMprisService::TrackId(const TDesktopTrack& t) {
    if (t.NativePath.empty()) return QDBusObjectPath(NoTrack);
    // A song outside the library has no row; its id still has to differ from the last one's.
    if (t.ID > 0) return QDBusObjectPath(QString("/org/quelora/track/%1").arg(t.ID));
    // The id is the hash of the path in hexadecimal, so two different files outside the library
    // get different ids unless their hashes collide.
    return QDBusObjectPath(QString("/org/quelora/file/%1").arg(qHash(Q(t.NativePath)), 0, 16));
}

QVariantMap TMprisService::MetadataOf(const TDesktopTrack& t) {
    QVariantMap m;
    m["mpris:trackid"] = QVariant::fromValue(TrackId(t));
    // With nothing open only the track id is sent, and it is NoTrack.
    if (t.NativePath.empty()) return m;
    m["mpris:length"] = qlonglong(t.LengthMs) * 1000;
    m["xesam:title"] = Q(t.Title);
    // MPRIS carries the artist as a list of strings, so the single artist is wrapped in one.
    m["xesam:artist"] = QStringList{Q(t.Artist)};
    m["xesam:album"] = Q(t.Album);
    m["xesam:url"] = QUrl::fromLocalFile(Q(t.NativePath)).toString(QUrl::FullyEncoded);
    if (!t.CoverPath.empty())
        m["mpris:artUrl"] = QUrl::fromLocalFile(Q(t.CoverPath)).toString(QUrl::FullyEncoded);
    return m;
}

void TMprisService::EmitSeeked(int64_t positionMs) {
    // Moving the baseline here keeps the next Refresh from taking this same jump for a second
    // seek.
    FLastPosMs = positionMs;
    FLastPollAt = QDateTime::currentMSecsSinceEpoch();
    emit FPlayerAdaptor->Seeked(qlonglong(positionMs) * 1000);
}

void TMprisService::Refresh() {
    const TDesktopTrack track = FPlayer.Track();
    const TDesktopStatus status = FPlayer.Status();
    const bool songs = FPlayer.HasSongs();
    QVariantMap now;
    now["PlaybackStatus"] = StatusName(status);
    now["LoopStatus"] = FPlayerAdaptor->LoopStatus();
    now["Shuffle"] = FPlayer.Shuffle();
    now["Volume"] = FPlayer.Volume() / 255.0;
    now["Metadata"] = MetadataOf(track);
    for (const char* k : {"CanGoNext", "CanGoPrevious", "CanPlay", "CanPause"})
        now[k] = songs;
    now["CanSeek"] = track.LengthMs > 0;

    // Both the ID and the path are compared because every song outside the library has ID 0.
    const bool sameSong = track.ID == FLastSongID && track.NativePath == FLastSongPath;
    const int64_t pos = FPlayer.PositionMs();
    const qint64 at = QDateTime::currentMSecsSinceEpoch();
    if (FHaveState && sameSong && !track.NativePath.empty() &&
        now["PlaybackStatus"] == FLast["PlaybackStatus"]) {
        // For example, the last poll read 5000 ms 200 ms ago while playing, so 5200 is expected. A
        // reading of 9000 differs by 3800, which is more than 1500, so Seeked(9,000,000) is sent.
        // A change of status skips the check.
        const int64_t expected = FLastPosMs + (status == TDesktopStatus::Playing ? at - FLastPollAt : 0);
        if (std::llabs(pos - expected) > kSeekSlackMs) emit FPlayerAdaptor->Seeked(qlonglong(pos) * 1000);
    }
    FLastPosMs = pos;
    FLastPollAt = at;

    if (!sameSong && status == TDesktopStatus::Playing && !track.NativePath.empty() && OnNewSong)
        OnNewSong(track);
    // A song opened while paused or stopped leaves the last song as it is, so it still counts as
    // new, and OnNewSong fires, once it starts playing.
    if (!sameSong && status != TDesktopStatus::Playing) {
        // A song counts as started once it plays; keep the old one until then.
    } else {
        FLastSongID = track.ID;
        FLastSongPath = track.NativePath;
    }

    QVariantMap changed;
    for (auto it = now.cbegin(); it != now.cend(); ++it)
        if (!FHaveState || FLast.value(it.key()) != it.value()) changed.insert(it.key(), it.value());
    FLast = now;
    const bool first = !FHaveState;
    FHaveState = true;
    if (first || changed.isEmpty() || FConnection.isEmpty()) return;
    QDBusMessage signal =
        QDBusMessage::createSignal(ObjectPath, "org.freedesktop.DBus.Properties", "PropertiesChanged");
    // The list of invalidated properties is empty because every changed value is sent in full.
    signal << QString(kPlayerInterface) << changed << QStringList();
    QDBusConnection(FConnection).send(signal);
}
