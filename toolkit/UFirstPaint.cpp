#include "toolkit/UFirstPaint.h"

#include <QEvent>
#include <QTimer>

namespace tk {

TFirstPaintWatch::TFirstPaintWatch(QWidget* window, QObject* context, std::function<void()> action,
                                   int limitMs)
    : QObject(context), FWindow(window), FContext(context), FAction(std::move(action)) {
    if (FWindow) FWindow->installEventFilter(this);
    QTimer::singleShot(0, this, [this] {
        if (!FWindow || !FWindow->isVisible()) RunNow();
    });
    QTimer::singleShot(limitMs, this, [this] { RunNow(); });
}

void TFirstPaintWatch::RunNow() {
    if (!FAction || !FContext) return;
    if (FWindow) FWindow->removeEventFilter(this);
    // Taken first: the action may destroy this watch along with its context.
    std::function<void()> action = std::move(FAction);
    FAction = nullptr;
    action();
}

bool TFirstPaintWatch::eventFilter(QObject* o, QEvent* e) {
    // After the paint, so that the frame reaches the screen before the work starts.
    if (o == FWindow && e->type() == QEvent::Paint && FAction)
        QTimer::singleShot(0, this, [this] { RunNow(); });
    return QObject::eventFilter(o, e);
}

} // namespace tk
