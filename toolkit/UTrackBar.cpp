/*
 * Maps the value range onto the travel of the thumb. Length is the widget's extent minus the thumb
 * size, PosOfValue gives the thumb's leading edge for a value, and ValueAt reverses this from a
 * point taken as the thumb's centre. Pressing on the thumb starts a drag that ends on release.
 * Pressing elsewhere marks a track click, which jumps to the pointer only if the button is
 * released over the control. The thumb size and all colours come from the current skin.
 */
#include "toolkit/UTrackBar.h"

#include "toolkit/USkinData.h"

#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

#include <cmath>

namespace tk {

TTrackBar::TTrackBar(QWidget* parent) : QWidget(parent) {
    setMouseTracking(true);
    connect(&SkinData(), &TSkinData::SkinChanged, this, qOverload<>(&QWidget::update));
}

// If max is below min, the range collapses to min. Re-setting the current value clamps it into the
// new range and raises OnChange if it moved.
void TTrackBar::SetRange(int min, int max) {
    FMin = min;
    FMax = std::max(min, max);
    SetValue(FValue);
    update();
}

void TTrackBar::SetValue(int v) {
    v = std::clamp(v, FMin, FMax);
    if (v == FValue) return;
    FValue = v;
    update();
    if (OnChange) OnChange();
}

void TTrackBar::SetVertical(bool on) {
    FVertical = on;
    update();
}

void TTrackBar::SetInverted(bool on) {
    FInverted = on;
    update();
}

int TTrackBar::ThumbSize() const {
    return SkinData().Colors().ThumbSize;
}

int TTrackBar::Length() const {
    return std::max(1, (FVertical ? height() : width()) - ThumbSize());
}

// Example: range 0..10, width 110 and thumb 10 give a length of 100, so value 3 maps to 30. When
// inverted, f becomes 0.7 and the position is 70.
int TTrackBar::PosOfValue(int v) const {
    if (FMax == FMin) return 0;
    double f = double(v - FMin) / double(FMax - FMin);
    if (FInverted) f = 1.0 - f;
    return int(std::lround(f * Length()));
}

// Subtracting half the thumb treats the point as the thumb's centre. With the numbers above, x=35
// gives along=30, f=0.3 and value 3. Points beyond either end clamp to the minimum or maximum.
int TTrackBar::ValueAt(QPoint pt) const {
    int along = (FVertical ? pt.y() : pt.x()) - ThumbSize() / 2;
    double f = std::clamp(double(along) / double(Length()), 0.0, 1.0);
    if (FInverted) f = 1.0 - f;
    return FMin + int(std::lround(f * (FMax - FMin)));
}

QRect TTrackBar::ThumbRect() const {
    int p = PosOfValue(FValue), t = ThumbSize();
    return FVertical ? QRect(0, p, width(), t) : QRect(p, 0, t, height());
}

void TTrackBar::paintEvent(QPaintEvent*) {
    const TSkinColors& c = SkinData().Colors();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    int t = ThumbSize();
    // The channel's thickness is a third of the cross extent, kept between 3 and 6 pixels. For
    // example, a height of 21 gives 7, which is reduced to 6.
    int thick = std::max(3, std::min(6, (FVertical ? width() : height()) / 3));
    // The channel is inset by half a thumb at each end, so its ends line up with the thumb's
    // centre at the minimum and at the maximum.
    QRectF channel = FVertical ? QRectF((width() - thick) / 2.0, t / 2.0, thick, height() - t)
                               : QRectF(t / 2.0, (height() - thick) / 2.0, width() - t, thick);
    p.setPen(Qt::NoPen);
    p.setBrush(c.ChannelColor);
    p.drawRoundedRect(channel, thick / 2.0, thick / 2.0);
    // The filled part runs from the minimum's end to the thumb.
    int pos = PosOfValue(FValue) + t / 2;
    QRectF fill;
    if (FVertical)
        fill = FInverted ? QRectF(channel.left(), pos, thick, channel.bottom() - pos)
                         : QRectF(channel.left(), channel.top(), thick, pos - channel.top());
    else
        fill = FInverted ? QRectF(pos, channel.top(), channel.right() - pos, thick)
                         : QRectF(channel.left(), channel.top(), pos - channel.left(), thick);
    if (isEnabled() && fill.width() > 0 && fill.height() > 0) {
        p.setBrush(c.FillColor);
        p.drawRoundedRect(fill, thick / 2.0, thick / 2.0);
    }
    // A disabled bar shows only the empty channel, with no fill and no thumb.
    if (!isEnabled()) return;
    QRectF th = ThumbRect();
    // The knob is 1.6 thumb sizes across the channel, then clipped to the widget so it is never
    // cut off by the paint area.
    QRectF knob = FVertical ? QRectF(th.center().x() - t * 0.8, th.top() + 1, t * 1.6, t - 2)
                            : QRectF(th.left() + 1, th.center().y() - t * 0.8, t - 2, t * 1.6);
    knob = knob.intersected(QRectF(rect()));
    p.setBrush((FHot || FDragging) ? c.ThumbHotColor : c.ThumbColor);
    p.setPen(QPen(c.ChannelColor, 1));
    p.drawRoundedRect(knob, 2.5, 2.5);
}

void TTrackBar::mousePressEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton || !isEnabled()) return;
    QPoint pt = e->position().toPoint();
    if (ThumbRect().contains(pt)) {
        FDragging = true;
        FTrackClick = false;
        // The grab offset is the pointer's distance from the thumb's centre. Moves subtract it, so
        // the thumb stays under the same spot instead of jumping to centre itself on the pointer.
        FGrabOffset =
            (FVertical ? pt.y() - ThumbRect().top() : pt.x() - ThumbRect().left()) - ThumbSize() / 2;
        update();
        if (OnStartDrag) OnStartDrag();
    } else {
        FTrackClick = true;
    }
}

void TTrackBar::mouseMoveEvent(QMouseEvent* e) {
    if (!FDragging) return;
    QPoint pt = e->position().toPoint() - (FVertical ? QPoint(0, FGrabOffset) : QPoint(FGrabOffset, 0));
    SetValue(ValueAt(pt));
}

// OnMouseUp fires before either the drag ends or the track click moves the value. A track click
// released outside the control is dropped.
void TTrackBar::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) return;
    QPoint pt = e->position().toPoint();
    bool over = rect().contains(pt);
    if (over && OnMouseUp) OnMouseUp();
    if (FDragging) {
        FDragging = false;
        update();
        if (OnLastChange) OnLastChange();
    } else if (FTrackClick && over) {
        FTrackClick = false;
        SetValue(ValueAt(pt));
    }
    FTrackClick = false;
}

// One notch is 120 units of angle delta. Each notch moves the value by a thirty-second of the
// range, at least 1; for example, a range of 0..100 moves 3 per notch. Scrolling up raises the
// value.
void TTrackBar::wheelEvent(QWheelEvent* e) {
    int steps = e->angleDelta().y() / 120;
    if (steps == 0 || !isEnabled()) return;
    int step = std::max(1, (FMax - FMin) / 32);
    SetValue(FValue + steps * step);
}

void TTrackBar::enterEvent(QEnterEvent*) {
    FHot = true;
    update();
}

void TTrackBar::leaveEvent(QEvent*) {
    FHot = false;
    update();
}

// Vertical and inverted, so the maximum is at the top.
TSlider::TSlider(QWidget* parent) : TTrackBar(parent) {
    SetVertical(true);
    SetInverted(true);
}

} // namespace tk
