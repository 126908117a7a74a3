/*
 * Puts the player on the session bus and settles which process is the player. At start-up
 * ClaimInstance tries to take the instance name and records in a file-wide flag whether it won. A
 * later start calls HandOver instead, which sends its paths as an Open call to the holder, asking
 * again every 50 ms while the holder is still starting. The service object builds the
 * media-control service, a bare object that carries the Open adaptor, and the notifier. Start
 * publishes them, and the destructor takes them down only if Start succeeded, giving up the
 * instance name only when this process claimed it.
 */
#include "desktop/UDesktopService.h"

#include "core/UCommon.h"
#include "core/UConfig.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QElapsedTimer>
#include <QThread>

TInstanceAdaptor::TInstanceAdaptor(QObject* object, IDesktopPlayer& player)
    : QDBusAbstractAdaptor(object), FPlayer(player) {}

// With no paths the second start only brings this window forward; otherwise all paths go to the
// player in one OpenPaths call, in the order given.
void TInstanceAdaptor::Open(const QStringList& paths) {
    if (paths.isEmpty()) {
        FPlayer.Raise();
        return;
    }
    std::vector<std::string> native;
    native.reserve(size_t(paths.size()));
    for (const QString& p : paths)
        native.push_back(p.toStdString());
    FPlayer.OpenPaths(native);
}

namespace {
// Set by ClaimInstance and read and cleared by the destructor, so only the process that won the
// instance name gives it back.
bool InstanceClaimed = false;

// What a process holding the instance name answers while it has not yet published its objects.
bool StillStarting(const QDBusMessage& reply) {
    // These errors mean the name is held but the Open object or adaptor is not registered yet; any
    // other error ends the hand-over with NoAnswer.
    const QString e = reply.errorName();
    return e == "org.freedesktop.DBus.Error.UnknownObject" ||
           e == "org.freedesktop.DBus.Error.UnknownMethod" ||
           e == "org.freedesktop.DBus.Error.UnknownInterface";
}
} // namespace

TDesktopService::TClaim TDesktopService::ClaimInstance() {
    QDBusConnection bus = QDBusConnection::sessionBus();
    QDBusConnectionInterface* names = bus.isConnected() ? bus.interface() : nullptr;
    if (!names) return TClaim::NoBus;
    // DontQueueService makes a refused request fail at once instead of waiting in line for the
    // name.
    const QDBusReply<QDBusConnectionInterface::RegisterServiceReply> r =
        names->registerService(InstanceName, QDBusConnectionInterface::DontQueueService,
                               QDBusConnectionInterface::DontAllowReplacement);
    if (!r.isValid()) return TClaim::NoBus;
    // Any answer but ServiceRegistered, such as the name already being held, counts as Taken.
    InstanceClaimed = r.value() == QDBusConnectionInterface::ServiceRegistered;
    return InstanceClaimed ? TClaim::Claimed : TClaim::Taken;
}

TDesktopService::THandOver TDesktopService::HandOver(const std::vector<std::string>& nativePaths, int waitMs,
                                                     int answerMs) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    QDBusConnectionInterface* names = bus.isConnected() ? bus.interface() : nullptr;
    if (!names) return THandOver::NoPlayer;
    QStringList paths;
    for (const std::string& p : nativePaths)
        paths << QString::fromStdString(p);
    QDBusMessage call = QDBusMessage::createMethodCall(InstanceName, InstancePath, InstanceInterface, "Open");
    call << paths;
    QElapsedTimer clock;
    clock.start();
    for (;;) {
        // Checked before each try, so a holder that quit while this start was waiting gives
        // NoPlayer instead of further retries.
        if (!names->isServiceRegistered(InstanceName).value()) return THandOver::NoPlayer;
        const QDBusMessage reply = bus.call(call, QDBus::Block, answerMs);
        if (reply.type() == QDBusMessage::ReplyMessage) return THandOver::Taken;
        // With waitMs 1000, a retry follows only while elapsed + 50 < 1000. Each call may itself
        // block for up to answerMs, so the whole hand-over can run past waitMs by about one
        // answerMs.
        if (!StillStarting(reply) || clock.elapsed() + 50 >= waitMs) return THandOver::NoAnswer;
        QThread::msleep(50);
    }
}

TDesktopService::TDesktopService(IDesktopPlayer& player, QObject* parent)
    : QObject(parent), FPlayer(player), FMpris(new TMprisService(player, this)), FInstance(new QObject(this)),
      FNotifier(new TNotifier(this)) {
    // The adaptor is a child of FInstance and is freed with it; Start registers FInstance with
    // ExportAdaptors, which exposes the Open slot.
    new TInstanceAdaptor(FInstance, player);
    // Refresh in the media-control service calls this once a new song is playing; the song is
    // shown only when Config->Notify is on and the window is hidden or minimised.
    FMpris->OnNewSong = [this](const TDesktopTrack& t) {
        if (Config->Notify && !FPlayer.WindowShown()) FNotifier->ShowSong(t);
    };
}

TDesktopService::~TDesktopService() {
    // When Start failed or never ran, nothing was published, so there is nothing to take down.
    if (!FRunning) return;
    QDBusConnection bus = QDBusConnection::sessionBus();
    bus.unregisterObject(TMprisService::ObjectPath);
    bus.unregisterObject(InstancePath);
    bus.unregisterService(ServiceName);
    if (InstanceClaimed) bus.unregisterService(InstanceName);
    InstanceClaimed = false;
}

bool TDesktopService::Start() {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        WriteLog("No session bus: media keys, desktop notifications and the hand-over of files are off");
        return false;
    }
    if (!bus.registerService(ServiceName)) {
        WriteLog(std::string("The session bus name ") + ServiceName +
                 " is taken: media keys and the hand-over of "
                 "files are off for this player");
        return false;
    }
    // If either object cannot be published, the service name taken just above is given back.
    if (!FMpris->Register(bus.name()) ||
        !bus.registerObject(InstancePath, FInstance, QDBusConnection::ExportAdaptors)) {
        WriteLog("Could not publish the media-control objects on the session bus");
        bus.unregisterService(ServiceName);
        return false;
    }
    FRunning = true;
    return true;
}
