#pragma once
// Work that should not hold up a window's first paint (the play list's loading, the
// library refresh): it runs on the event-loop turn after the window first paints.
//
// Threading: GUI thread only.
#include <QPointer>
#include <QWidget>

#include <functional>

namespace tk {

// Runs `action` once: on the event-loop turn after `window`'s first paint; on the first
// turn of the event loop when `window` is not shown by then (no paint to wait for) or is
// already gone; and at the latest `limitMs` after the call, for a window the system never
// exposes. Never after `context` is destroyed. `RunNow` on the returned watch runs it at
// once (something needs it before the paint).
class TFirstPaintWatch : public QObject {
    Q_OBJECT
  public:
    static constexpr int DefaultLimitMs = 1000;
    TFirstPaintWatch(QWidget* window, QObject* context, std::function<void()> action,
                     int limitMs = DefaultLimitMs);
    // Runs the action now unless it ran already.
    void RunNow();
    bool Done() const { return !FAction; }

  protected:
    bool eventFilter(QObject* o, QEvent* e) override;

  private:
    QPointer<QWidget> FWindow;
    QPointer<QObject> FContext;
    std::function<void()> FAction;
};

} // namespace tk
