#pragma once
// The notification-area icon with its pop-up menu. Where the desktop has no
// notification area (Xvfb, offscreen) the icon stays a harmless object and
// Visible() still reports what was asked, so the window logic is the same.
#include <QIcon>
#include <QObject>

#include <functional>

class QAction;
class QMenu;
class QSystemTrayIcon;

namespace tk {

class TPopupMenu;

class TTrayIcon : public QObject {
    Q_OBJECT
  public:
    explicit TTrayIcon(QObject* parent = nullptr);
    ~TTrayIcon() override;
    void SetIcon(const QIcon& icon);
    void SetHint(const QString& hint);
    QString Hint() const { return FHint; }
    void SetVisible(bool on);
    // Whether the desktop has a notification area; tests may state it with SetAvailable.
    static bool Available();
    static void SetAvailable(int available); // 1 yes, 0 no, -1 ask the desktop
    bool Visible() const { return FVisible; }
    void SetPopupMenu(TPopupMenu* menu);
    // Runs the double-click as the system would deliver it (tests).
    void DoubleClick();

    std::function<void()> OnDblClick;

  private:
    QSystemTrayIcon* FIcon = nullptr;
    QString FHint;
    bool FVisible = false;
};

class TPopupMenu : public QObject {
    Q_OBJECT
  public:
    explicit TPopupMenu(QObject* parent = nullptr);
    ~TPopupMenu() override;
    QAction* AddItem(const QString& caption, std::function<void()> onClick);
    QMenu* Menu() const { return FMenu; }

  private:
    QMenu* FMenu;
};

} // namespace tk
