/*
 * Setup turns a skin's spectrum band into three images: a background with optional dotted axes, a
 * working copy, and one bar column painted with a colour gradient. Draw then renders each frame
 * into the working copy by copying the background, copying each band's height in rows from the
 * gradient bar, and drawing a peak cap above it. Peaks and their hold counts persist between
 * frames and across Setup. Before the first Setup the working image is null, so Draw does nothing.
 */
#include "app/UGauge.h"

#include "toolkit/USkinData.h"

#include <QPainter>

#include <cmath>

void TSpectrum::Setup(const TSkinFFTBand& band) {
    FBlockWidth = std::max(0, band.BlockWidth);
    FGap = std::max(0, band.HBlockGap);
    FVLimit = std::max(0, band.VLimit);
    // Width fits every band at BandX's 2-pixel offset: with block 3 and gap 1, (4*25-1+3)=102, and
    // band 24 spans x 98–101.
    const int w = std::max(1, (FBlockWidth + FGap) * Bands - FGap + 3);
    const int h = FVLimit + 1;
    FSpecBack = QImage(w, h, QImage::Format_RGB32);
    FSpecWork = QImage(w, h, QImage::Format_RGB32);
    FSpecRect = QRect(0, 0, w, h);

    FSpecBack.fill(tk::ColorFromRef(band.BackColor));
    if (band.AxisShow) {
        // A dotted pen: every other pixel.
        const QRgb axis = tk::ColorFromRef(band.AxisColor).rgb();
        for (int y = 0; y < h; y += 2)
            FSpecBack.setPixel(0, y, axis);
        for (int x = 0; x < w; x += 2)
            FSpecBack.setPixel(x, h - 1, axis);
    }

    FSpecWork = FSpecBack.copy(); // the empty spectrum shows until the first frame

    FSpecBar = QImage(std::max(1, FBlockWidth), std::max(1, FVLimit), QImage::Format_RGB32);
    FSpecBar.fill(Qt::black);
    int r = 255, g = 0;
    // With VLimit 24, gStep is 32 and rStep is 11. Rows 0–12 add green, which is clamped at 255
    // from row 7. Rows 13–23 lower red to 134.
    const int gStep = FVLimit > 0 ? int(std::nearbyint(768.0 / FVLimit)) : 0;
    const int rStep = FVLimit > 0 ? int(std::nearbyint(256.0 / FVLimit)) : 0;
    for (int i = 0; i < FVLimit; ++i) {
        if (i <= FVLimit / 2.0)
            g += gStep;
        else
            r -= rStep;
        r = std::max(r, 0);
        g = std::min(g, 255);
        const QRgb c = qRgb(r, g, 0);
        QRgb* row = reinterpret_cast<QRgb*>(FSpecBar.scanLine(i));
        for (int x = 0; x < FBlockWidth; ++x)
            row[x] = c;
    }
}

void TSpectrum::Draw(const TBandValues& values) {
    if (FSpecWork.isNull()) return;
    FSpecWork = FSpecBack.copy(); // same size, one block copy
    const int V = FVLimit;
    const QRgb cap = tk::ColorFromRef(CapColor).rgb();
    const int W = FSpecWork.width();
    for (int i = 0; i < Bands; ++i) {
        const int x = BandX(i);
        int b = values[size_t(i)];
        if (b > V) b = V;
        if (b > 0 && FBlockWidth > 0) {
            const int top = V - b;
            for (int y = top; y < V; ++y) {
                const QRgb* src = reinterpret_cast<const QRgb*>(FSpecBar.constScanLine(y));
                QRgb* dst = reinterpret_cast<QRgb*>(FSpecWork.scanLine(y));
                for (int k = 0; k < FBlockWidth && x + k < W; ++k)
                    dst[x + k] = src[k];
            }
        }
        const int p = int(std::nearbyint(FPeaks[size_t(i)]));
        // A bar at or above its peak lifts the peak and resets the hold; no cap is drawn, since
        // the bar covers that row.
        if (b >= p) {
            FPeaks[size_t(i)] = float(b) + 0.01f;
            FPeakHold[size_t(i)] = 0;
            continue;
        }
        const int y = V - p;
        if (y >= 0 && y < FSpecWork.height()) {
            QRgb* dst = reinterpret_cast<QRgb*>(FSpecWork.scanLine(y));
            for (int k = 0; k < FBlockWidth && x + k < W; ++k)
                dst[x + k] = cap;
        }
        // After 8 held frames the peak falls faster each frame: 0.3 at hold 9, 0.6 at hold 10. A
        // peak that drops below zero is reset to 0.
        if (FPeakHold[size_t(i)] >= 8) FPeaks[size_t(i)] -= float(FPeakHold[size_t(i)] - 8) * 0.3f;
        if (FPeaks[size_t(i)] >= 0)
            ++FPeakHold[size_t(i)];
        else
            FPeaks[size_t(i)] = 0;
    }
}
