#include "toolkit/UPaintBox.h"

#include <QPainter>

namespace tk {

void TPaintBox::paintEvent(QPaintEvent*) {
    QPainter p(this);
    if (OnPaint) OnPaint(p);
}

} // namespace tk
