// The session-bus services against a scripted player: notifications of a new song
// (only while the window is out of sight and the setting is on, each replacing the
// last), and changes made outside the bus reaching the bus as change signals.
#include "../common/TempDir.h"
#include "core/UCommon.h"
#include "core/UConfig.h"
#include "desktop/UDesktopService.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>

namespace {

// Scripted player: tests set S, T, Vol and Shown directly to imitate changes made in the window,
// and the getters report them to the service; Play, Pause, Stop and SetVolume update the same
// fields, and the other commands do nothing.
class TFakePlayer : public IDesktopPlayer {
  public:
    TDesktopStatus S = TDesktopStatus::Stopped;
    TDesktopTrack T;
    int Vol = 100;
    bool Shown = true;
    void Raise() override {}
    void Quit() override {}
    void Play() override { S = TDesktopStatus::Playing; }
    void Pause() override { S = TDesktopStatus::Paused; }
    void PlayPause() override {}
    void Stop() override { S = TDesktopStatus::Stopped; }
    void Next() override {}
    void Previous() override {}
    void SetPositionMs(int64_t) override {}
    void SetRepeatOne(bool) override {}
    void SetShuffle(bool) override {}
    void SetVolume(int v) override { Vol = v; }
    [[nodiscard]] TDesktopStatus Status() const override { return S; }
    [[nodiscard]] bool RepeatOne() const override { return false; }
    [[nodiscard]] bool Shuffle() const override { return false; }
    [[nodiscard]] int Volume() const override { return Vol; }
    [[nodiscard]] int64_t PositionMs() const override { return 0; }
    [[nodiscard]] TDesktopTrack Track() const override { return T; }
    [[nodiscard]] bool HasSongs() const override { return true; }
    [[nodiscard]] bool WindowShown() const override { return Shown; }
    void OpenPaths(const std::vector<std::string>&) override {}
};

// Uses a fixed artist and album, so the expected notification body is Ann Example - Morning for
// every title.
TDesktopTrack Song(int id, const char* title) {
    TDesktopTrack t;
    t.ID = id;
    t.Title = title;
    t.Artist = "Ann Example";
    t.Album = "Morning";
    t.NativePath = std::string("/music/") + title + ".mp3";
    t.LengthMs = 20000;
    return t;
}

} // namespace

// A notification server on its own connection, as a desktop would run it.
class TNotificationServer : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
  public:
    // One received Notify call: the id it asked to replace and the text shown.
    struct TCall {
        uint Replaces;
        QString Summary, Body;
    };
    QList<TCall> Calls;
  public slots:
    // Parameters follow the Notify method of the freedesktop notification interface; only
    // replaces, summary and body are recorded.
    uint Notify(const QString&, uint replaces, const QString&, const QString& summary, const QString& body,
                const QStringList&, const QVariantMap&, int) {
        Calls.append({replaces, summary, body});
        // Ids are the call count plus 40, so the first call returns 41 and the second 42, values
        // the test can tell apart from 0.
        return uint(Calls.size() + 40);
    }
};

// Collects the PropertiesChanged signals of the player's object.
class TChangeListener : public QObject {
    Q_OBJECT
  public:
    QStringList Changed;
  public slots:
    // Matches the PropertiesChanged signature; only the names of changed properties are kept,
    // appended across signals.
    void OnChanged(const QString&, const QVariantMap& changed, const QStringList&) {
        Changed << changed.keys();
    }
};

class DesktopTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Without a session bus there is nothing to test against, so the tests are skipped rather
        // than failed.
        if (!QDBusConnection::sessionBus().isConnected())
            GTEST_SKIP() << "no session bus (run under dbus-run-session)";
        // Points the program folder at the temporary directory before Config is created there.
        SetAppPath(Dir.path());
        // Config is the settings object the service reads Notify from, as the first test shows by
        // switching it per case.
        Config = new TConfig(Dir / "Quelora.ini");
        Service = std::make_unique<TDesktopService>(Player);
        // Start must succeed before any test talks to the service over the bus.
        ASSERT_TRUE(Service->Start());
    }
    void TearDown() override {
        // The service is destroyed before Config is deleted, so it never outlives the settings it
        // reads.
        Service.reset();
        delete Config;
        Config = nullptr;
    }
    TempDir Dir;
    TFakePlayer Player;
    std::unique_ptr<TDesktopService> Service;
};

TEST_F(DesktopTest, NotifiesANewSongOnlyWhileTheWindowIsOutOfSight) {
    // A second, separately named connection plays the desktop's notification server, so the
    // service's calls really go through the bus.
    QDBusConnection server =
        QDBusConnection::connectToBus(QDBusConnection::SessionBus, "notification-server");
    TNotificationServer notifications;
    ASSERT_TRUE(server.registerObject("/org/freedesktop/Notifications", &notifications,
                                      QDBusConnection::ExportAllSlots));
    ASSERT_TRUE(server.registerService("org.freedesktop.Notifications"));

    struct {
        const char* title;
        bool shown;
        bool setting;
        TDesktopStatus status;
        bool expected;
    } cases[] = {
        {"On Screen", true, true, TDesktopStatus::Playing, false},
        {"Hidden", false, true, TDesktopStatus::Playing, true},
        {"Hidden Again", false, true, TDesktopStatus::Playing, true},
        {"Setting Off", false, false, TDesktopStatus::Playing, false},
        {"Opened Not Playing", false, true, TDesktopStatus::Stopped, false},
    };
    // Each case gets a new song id, so every Refresh sees a new song.
    int id = 1;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        const int before = int(notifications.Calls.size());
        Player.Shown = c.shown;
        Config->Notify = c.setting;
        Player.S = c.status;
        Player.T = Song(id++, c.title);
        // Refresh makes the service look at the player's state again; any notification arrives
        // asynchronously, hence the timed waits.
        Service->Mpris().Refresh();
        if (c.expected) {
            QTRY_COMPARE_WITH_TIMEOUT(int(notifications.Calls.size()), before + 1, 3000);
            EXPECT_EQ(notifications.Calls.back().Summary, c.title);
            EXPECT_EQ(notifications.Calls.back().Body, "Ann Example - Morning");
            // The notifier keeps the id the server returned, which the next notification passes as
            // replaces.
            QTRY_COMPARE_WITH_TIMEOUT(Service->Notifier().LastId(), uint(notifications.Calls.size() + 40),
                                      3000);
        } else {
            // No notification is expected, so the test waits a while to give a late call time to
            // arrive.
            QTest::qWait(300);
            EXPECT_EQ(int(notifications.Calls.size()), before);
        }
    }
    // Only Hidden and Hidden Again notify: On Screen is visible, Setting Off has Notify false, and
    // Opened Not Playing is stopped.
    ASSERT_EQ(notifications.Calls.size(), 2);
    // The second replaces the first instead of stacking on it.
    EXPECT_EQ(notifications.Calls[0].Replaces, 0u);
    // 41 is the id the server returned for the first call.
    EXPECT_EQ(notifications.Calls[1].Replaces, 41u);

    // A song that was only opened is announced once it plays.
    const int before = int(notifications.Calls.size());
    Config->Notify = true;
    Player.S = TDesktopStatus::Playing;
    // Only the status changes, from Stopped to Playing, yet the same song is now announced.
    Service->Mpris().Refresh();
    QTRY_COMPARE_WITH_TIMEOUT(int(notifications.Calls.size()), before + 1, 3000);
    EXPECT_EQ(notifications.Calls.back().Summary, "Opened Not Playing");
    // Dropping the named connection also releases the notification service name registered on it.
    QDBusConnection::disconnectFromBus("notification-server");
}

TEST_F(DesktopTest, ChangesMadeOutsideTheBusAreAnnounced) {
    TChangeListener listener;
    QDBusConnection listen = QDBusConnection::connectToBus(QDBusConnection::SessionBus, "listener");
    // Subscribes on its own connection to PropertiesChanged from the player object under the
    // service's bus name.
    ASSERT_TRUE(listen.connect(TDesktopService::ServiceName, TMprisService::ObjectPath,
                               "org.freedesktop.DBus.Properties", "PropertiesChanged", &listener,
                               SLOT(OnChanged(QString, QVariantMap, QStringList))));
    // As the volume slider, the Play button and the end of a song would change them.
    Player.Vol = 20;
    // The fields are set directly, with no Refresh call, and the service still signals within
    // three seconds.
    QTRY_VERIFY_WITH_TIMEOUT(listener.Changed.contains("Volume"), 3000);
    Player.S = TDesktopStatus::Playing;
    QTRY_VERIFY_WITH_TIMEOUT(listener.Changed.contains("PlaybackStatus"), 3000);
    Player.T = Song(7, "Next One");
    QTRY_VERIFY_WITH_TIMEOUT(listener.Changed.contains("Metadata"), 3000);
    // Nothing changed, nothing announced.
    listener.Changed.clear();
    // With the player unchanged for 600 ms, no signal may arrive.
    QTest::qWait(600);
    EXPECT_TRUE(listener.Changed.isEmpty()) << listener.Changed.join(",").toStdString();
    QDBusConnection::disconnectFromBus("listener");
}

int main(int argc, char** argv) {
    // QtDBus and the waits of QTest need an application object and its event loop.
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

#include "DesktopTest.moc"
