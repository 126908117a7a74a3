#include "toolkit/UPaintBox.h"

#include <QPainter>

namespace tk {

void TPaintBox::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform); // skin bitmaps on a HiDPI screen
    if (OnPaint) OnPaint(p);
}

} // namespace tk
