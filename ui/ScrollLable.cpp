/*
 * Holds the caption as ANSI bytes and draws a UTF-8 copy of it. With auto-scroll on, scrolling is
 * enabled whenever the text is wider than the widget. Each timer tick moves the text left by Step
 * pixels and wraps it back to the right edge. Every paint redraws the whole label into a bitmap at
 * the screen's pixel ratio, then copies it to the widget.
 */
#include "ui/ScrollLable.h"

#include "platform/CodePage.h"

#include <QApplication>
#include <QPainter>
#include <QPalette>

TScrollLable::TScrollLable(QWidget* parent) : QWidget(parent) {
    FColor = QApplication::palette().color(QPalette::Base);
    // The bitmap covers the whole widget, so Qt need not clear the background first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    FTimer.setInterval(int(FInterval));
    connect(&FTimer, &QTimer::timeout, this, &TScrollLable::TimerTick);
}

TScrollLable::~TScrollLable() {
    FTimer.stop();
}

void TScrollLable::SetColor(const QColor& c) {
    FColor = c;
    update();
}

void TScrollLable::SetFontColor(const QColor& c) {
    FFontColor = c;
    update();
}

int TScrollLable::TextWidth() const {
    return fontMetrics().horizontalAdvance(FText);
}

// Captions are compared as raw bytes. The width test for auto-scroll runs only here and in
// SetAutoScroll, not on resize.
void TScrollLable::SetCaption(const std::string& text) {
    if (text == FCaption) return;
    FCaption = text;
    FText = QString::fromStdString(plat::AnsiToUtf8(text));
    if (FAutoScroll) SetEnabled(width() < TextWidth());
    update();
}

void TScrollLable::SetEnabled(bool on) {
    if (on == FEnabled) return;
    FEnabled = on;
    if (on) {
        FTimer.start();
    } else {
        FTimer.stop();
        // Stopping resets the offset, so the text rests at the left edge.
        FOffset = 0;
    }
    update();
}

void TScrollLable::SetInterval(uint32_t ms) {
    if (ms == FInterval) return;
    FInterval = ms;
    FTimer.setInterval(int(ms));
}

void TScrollLable::SetAutoScroll(bool on) {
    if (on == FAutoScroll) return;
    FAutoScroll = on;
    if (on) SetEnabled(width() < TextWidth());
}

// Example: with Step 5, a text width of 200 and a widget width of 150, the offset goes 0, -5 and
// so on down to -200. The text is then fully off the left, so the offset becomes 150 and the text
// comes back in from the right edge.
void TScrollLable::TimerTick() {
    if (!FEnabled || ScrollDirect != TScrollDirect::sdToLeft) return;
    FOffset -= Step;
    if (TextWidth() + FOffset <= 0) FOffset = width();
    update();
}

void TScrollLable::RenderBitmap() {
    // Drawn at the screen's pixel density, so text stays sharp on a HiDPI screen.
    const qreal dpr = devicePixelRatioF();
    // The bitmap's size is in device pixels. resizeEvent drops the bitmap, so a resize or a change
    // of pixel ratio allocates a new one here.
    if (FBitmap.size() != size() * dpr || FBitmap.devicePixelRatio() != dpr) {
        FBitmap = QImage(size() * dpr, QImage::Format_RGB32);
        FBitmap.setDevicePixelRatio(dpr);
    }
    if (FBitmap.isNull()) return;
    QPainter p(&FBitmap);
    p.fillRect(FBitmap.rect(), FColor);
    // A label shorter than its font's line gets a smaller font rather than cut glyphs.
    QFont f = font();
    if (QFontMetrics(f).height() > height() && height() > 0) {
        int px = QFontInfo(f).pixelSize();
        // The pixel size shrinks by one until the line fits the height, but not below 6 pixels.
        do
            f.setPixelSize(--px);
        while (px > 6 && QFontMetrics(f).height() > height());
    }
    p.setFont(f);
    const int th = p.fontMetrics().height();
    FTextTop = height() < th ? 0 : (height() - th) / 2;
    p.setPen(FFontColor);
    // drawText takes a baseline, so the ascent is added to the top of the centred line.
    p.drawText(FOffset, FTextTop + p.fontMetrics().ascent(), FText);
}

void TScrollLable::paintEvent(QPaintEvent*) {
    RenderBitmap();
    QPainter p(this);
    p.drawImage(0, 0, FBitmap);
}

void TScrollLable::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    FBitmap = QImage();
}
