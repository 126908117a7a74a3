#pragma once
// The main window's 25-band spectrum: a background with axes and a bar with
// the colour gradient are prepared once per skin; each frame copies the
// background, stamps every band's bar and its falling peak cap, and the
// result is copied to the screen in one block.
#include "ui/UPlayerSkin.h"

#include <QImage>
#include <QRect>

#include <array>
#include <cstdint>

using TBandValues = std::array<uint16_t, 25>;

class TSpectrum {
  public:
    static constexpr int Bands = 25;
    static constexpr uint32_t CapColor = 12632256; // silver

    // Rebuilds the bitmaps for a skin's spectrum area; the peaks carry over.
    void Setup(const TSkinFFTBand& band);
    // Draws one frame into Work() from band heights in pixels.
    void Draw(const TBandValues& values);

    const QImage& Back() const { return FSpecBack; }
    const QImage& Work() const { return FSpecWork; }
    const QImage& Bar() const { return FSpecBar; }
    QRect SpecRect() const { return FSpecRect; }
    float Peak(int i) const { return FPeaks[size_t(i)]; }
    int32_t PeakHold(int i) const { return FPeakHold[size_t(i)]; }
    // Left edge of band i (0-based) in the bitmaps.
    int BandX(int i) const { return (FBlockWidth + FGap) * i + 2; }

  private:
    QImage FSpecBack, FSpecWork, FSpecBar;
    QRect FSpecRect;
    std::array<float, Bands> FPeaks{};
    std::array<int32_t, Bands> FPeakHold{};
    int FBlockWidth = 3, FGap = 1, FVLimit = 24;
};
