/*
 * Shows each new song through an asynchronous Notify call on the session bus; the id the server
 * answers with is kept and sent with the next call, so each bubble replaces the last.
 */
#include "desktop/UNotifier.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QVariantMap>

TNotifier::TNotifier(QObject* parent) : QObject(parent) {}

void TNotifier::ShowSong(const TDesktopTrack& track) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return;
    const QString title = QString::fromStdString(track.Title);
    QString body = QString::fromStdString(track.Artist);
    if (!track.Album.empty()) body += (body.isEmpty() ? "" : " - ") + QString::fromStdString(track.Album);
    QVariantMap hints;
    if (!track.CoverPath.empty()) hints["image-path"] = QString::fromStdString(track.CoverPath);
    QDBusMessage call =
        QDBusMessage::createMethodCall("org.freedesktop.Notifications", "/org/freedesktop/Notifications",
                                       "org.freedesktop.Notifications", "Notify");
    // Notify's arguments in order: app name, id to replace (0 before any reply, which asks for a
    // new bubble), icon, summary, body, actions, hints, timeout (-1 lets the server choose). Only
    // the body is HTML-escaped.
    call << QString("Quelora") << FLastId << QString("quelora") << title << body.toHtmlEscaped()
         << QStringList() << hints << int(-1);
    FLastText = title + "\n" + body;
    auto* watch = new QDBusPendingCallWatcher(bus.asyncCall(call), this);
    connect(watch, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* w) {
        QDBusPendingReply<uint> reply = *w;
        if (!reply.isError()) FLastId = reply.value();
        w->deleteLater();
    });
}
