#include "toolkit/UWindowPlace.h"

#include "core/UConfig.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

namespace tk {

QRect ClampToScreens(const QRect& r) {
    QScreen* best = nullptr;
    long long bestArea = 0;
    for (QScreen* s : QGuiApplication::screens()) {
        const QRect i = s->availableGeometry().intersected(r);
        const long long area = i.isEmpty() ? 0 : (long long)i.width() * i.height();
        if (area > bestArea) {
            bestArea = area;
            best = s;
        }
    }
    if (!best) best = QGuiApplication::primaryScreen();
    if (!best) return r;
    const QRect a = best->availableGeometry();
    // Enough of the window stays on the screen to see it and grab its caption; the rest may
    // hang over the edge, as it did when it was saved beside a window near that edge.
    constexpr int keep = 100, caption = 30;
    QRect out = r;
    out.setWidth(std::min(r.width(), a.width()));
    out.setHeight(std::min(r.height(), a.height()));
    out.moveLeft(std::clamp(r.left(), a.left() - out.width() + std::min(keep, out.width()),
                            a.right() + 1 - std::min(keep, out.width())));
    out.moveTop(std::clamp(r.top(), a.top(), a.bottom() + 1 - std::min(caption, out.height())));
    return out;
}

QRect StoredPlace(int index) {
    if (!Config || index < 0 || index >= TConfig::PlaceCount) return {};
    const TConfig::TPlace& p = Config->Places[index];
    if (p.Width <= 0 || p.Height <= 0) return {};
    return ClampToScreens(QRect(p.Left, p.Top, p.Width, p.Height));
}

bool RestorePlace(QWidget* w, int index, bool size) {
    QRect r = StoredPlace(index);
    if (r.isNull() || !w) return false;
    if (size) {
        // The frame is the window here (frameless): the stored size is the window's.
        const QSize s = r.size().expandedTo(w->minimumSize()).boundedTo(w->maximumSize());
        w->resize(s);
        r.setSize(s);
        r = ClampToScreens(r);
    } else {
        r = ClampToScreens(QRect(r.topLeft(), w->frameGeometry().size()));
    }
    w->move(r.topLeft());
    return true;
}

void StorePlace(const QWidget* w, int index) {
    // A window never shown has no place of its own: the stored one stays.
    if (!Config || !w || !w->windowHandle() || index < 0 || index >= TConfig::PlaceCount) return;
    const QRect f = w->frameGeometry();
    Config->Places[index] = TConfig::TPlace{f.left(), f.top(), f.width(), f.height()};
}

} // namespace tk
