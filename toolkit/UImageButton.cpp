#include "toolkit/UImageButton.h"

#include <QBitmap>
#include <QMouseEvent>
#include <QPainter>

namespace tk {

TImageButton::TImageButton(QWidget* parent) : QWidget(parent) {
    setMouseTracking(true);
    setCursor(Qt::PointingHandCursor);
}

void TImageButton::SetImages(const QImage& normal, const QImage& hover, const QImage& down) {
    FNormal = normal;
    FHover = hover;
    FDown = down;
    update();
}

void TImageButton::SetMask(const QImage& mask) {
    FMaskImage = mask;
    UpdateShape();
}

void TImageButton::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    if (size() != FShapeSize) UpdateShape(); // a hidden button's resize arrives again when it shows
}

void TImageButton::UpdateShape() {
    FShapeSize = size();
    if (FMaskImage.isNull() || width() <= 0 || height() <= 0) {
        clearMask();
        return;
    }
    QImage m = FMaskImage.scaled(size()).convertToFormat(QImage::Format_RGB32);
    // Dark pixels belong to the button: set bits of a one-bit image (index 1 is the bitmap's
    // color1), at once rather than a painted point each.
    QImage bits(size(), QImage::Format_MonoLSB);
    bits.setColorCount(2);
    bits.setColor(0, QColor(Qt::white).rgb());
    bits.setColor(1, QColor(Qt::black).rgb());
    bits.fill(0);
    for (int y = 0; y < m.height(); ++y) {
        const QRgb* row = reinterpret_cast<const QRgb*>(m.constScanLine(y));
        uchar* out = bits.scanLine(y);
        for (int x = 0; x < m.width(); ++x)
            if (qGray(row[x]) < 128) out[x >> 3] |= uchar(1u << (x & 7));
    }
    setMask(QBitmap::fromImage(bits));
}

void TImageButton::SetDown(bool down) {
    if (FIsDown == down) return;
    FIsDown = down;
    update();
}

const QImage& TImageButton::CurrentImage() const {
    if ((FIsDown || FPressed) && !FDown.isNull()) return FDown;
    if (FHot && !FHover.isNull()) return FHover;
    return FNormal;
}

void TImageButton::Click() {
    if (FToggle) SetDown(!FIsDown);
    if (OnClick) OnClick();
}

void TImageButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform); // skin bitmaps on a HiDPI screen
    const QImage& img = CurrentImage();
    if (!img.isNull()) p.drawImage(rect(), img);
}

void TImageButton::mousePressEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton || !isEnabled()) return;
    FPressed = true;
    update();
}

void TImageButton::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton || !FPressed) return;
    FPressed = false;
    update();
    // Released off the button (or off its shape) cancels, as with any push button.
    if (rect().contains(e->position().toPoint()) &&
        (mask().isEmpty() || mask().contains(e->position().toPoint())))
        Click();
}

void TImageButton::mouseMoveEvent(QMouseEvent* e) {
    QWidget::mouseMoveEvent(e);
}

void TImageButton::enterEvent(QEnterEvent*) {
    FHot = true;
    update();
}

void TImageButton::leaveEvent(QEvent*) {
    FHot = false;
    update();
}

} // namespace tk
