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
    UpdateShape();
}

void TImageButton::UpdateShape() {
    if (FMaskImage.isNull() || width() <= 0 || height() <= 0) {
        clearMask();
        return;
    }
    QImage m = FMaskImage.scaled(size()).convertToFormat(QImage::Format_RGB32);
    QBitmap bits(size());
    bits.fill(Qt::color0);
    {
        QPainter p(&bits);
        p.setPen(Qt::color1);
        for (int y = 0; y < m.height(); ++y) {
            const QRgb* row = reinterpret_cast<const QRgb*>(m.constScanLine(y));
            for (int x = 0; x < m.width(); ++x)
                if (qGray(row[x]) < 128) p.drawPoint(x, y);
        }
    }
    setMask(bits);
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
