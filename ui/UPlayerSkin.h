#pragma once
// The player's own skin description, pSkin.ini in a skin folder: where the
// main window's controls go and where their images lie in the skin picture.
// Values missing from the file take their defaults (an empty skin: every
// element hidden, the window 600 x 180). A malformed rectangle or a missing
// picture raises ESkinError, which ends the loading of the skin.
#include "platform/IniFile.h"

#include <QImage>

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>

class ESkinError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

struct TSkinRect {
    int32_t Left = 0, Top = 0, Right = 0, Bottom = 0;
    bool operator==(const TSkinRect&) const = default;
};

struct TSkinControl {
    bool Visible = false;
    int32_t Left = 0, Top = 0, Width = 0, Height = 0;
};

struct TSkinButton : TSkinControl {
    TSkinRect DefRect, DownRect, ActiveDefRect, ActiveDownRect, MaskRect;
};

struct TSkinFFTBand : TSkinControl {
    int32_t BlockWidth = 3, HBlockGap = 1, VLimit = 24;
    uint32_t BackColor = 0; // 0x00BBGGRR
    bool AxisShow = false;
    uint32_t AxisColor = 1052688;
};

struct TSkinInfoBox : TSkinControl {
    uint32_t BackColor = 0, FontColor = 255;
};

struct TSkinLabel : TSkinControl {
    uint32_t Color = 0, FontColor = 255;
};

struct TSkinCounter {
    TSkinRect Digits[10];
    TSkinRect RectBlank, RectDot, RectLine;
    uint32_t BackColor = 0;
    int32_t NumGap = 0;
    bool clVisible = false;
    int32_t clLeft = 0, clTop = 0;
    bool tlVisible = false;
    int32_t tlLeft = 0, tlTop = 0;
};

struct TSkinProgressBar : TSkinControl {
    bool Vertical = false;
};

class TPlayerSkin {
  public:
    static constexpr int ButtonCount = 9;
    static constexpr int LabelCount = 4;
    static const char* const ButtonSections[ButtonCount];
    static const char* const LabelSections[LabelCount]; // prefixes; the section adds "Lable"

    // `iniPath`: full path of pSkin.ini (program or native path). Loads at once.
    explicit TPlayerSkin(const std::string& iniPath);

    void Load();
    TSkinProgressBar ReadProgressBar() const;
    TSkinControl ReadVolume() const;
    // The rectangle rule: four comma-separated integers; fewer items give 0,0,0,0.
    TSkinRect ReadRect(const std::string& section, const std::string& key) const;
    static TSkinRect ParseRect(const std::string& value);

    const std::string& FilePath() const { return FFilePath; }
    int32_t WindowWidth = 600, WindowHeight = 180;
    QImage Picture;
    TSkinFFTBand FFTBand;
    TSkinInfoBox InfoBox;
    TSkinCounter Counter;
    TSkinButton Buttons[ButtonCount];
    TSkinLabel Labels[LabelCount];

  private:
    TSkinControl ReadControl(const std::string& section) const;
    std::string FFilePath;
    std::unique_ptr<plat::TIniFile> FIni;
};
