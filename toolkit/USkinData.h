#pragma once
// The toolkit's own skin description, skin.ini in a skin folder: colours,
// fonts and the main window's background picture for every skinned window.
// Format: toolkit/SKIN_INI.md. One instance for the program; windows follow
// its changes through the SkinChanged signal. GUI thread only.
#include <QColor>
#include <QFont>
#include <QImage>
#include <QObject>
#include <QString>

#include <cstdint>
#include <string>

namespace tk {

QString ToQ(const std::string& ansi);
std::string FromQ(const QString& text);
// 0x00BBGGRR <-> QColor.
QColor ColorFromRef(uint32_t ref);
uint32_t RefFromColor(const QColor& c);

struct TSkinColors {
    // [Form]
    QColor FormColor{0x26, 0x2A, 0x33};
    QColor FontColor{0xE0, 0xE4, 0xEA};
    QColor CaptionColor{0x33, 0x3A, 0x48};
    QColor CaptionColor2{0x1E, 0x22, 0x2A};
    QColor CaptionFontColor{0xF0, 0xF0, 0xF0};
    QColor BorderColor{0x10, 0x12, 0x16};
    int CaptionHeight = 20;
    QString FontName = "DejaVu Sans";
    int FontSize = 9;
    QImage Background; // main window client area; null = plain FormColor
    // [Button]
    QColor ButtonColor{0x3A, 0x42, 0x50};
    QColor ButtonFontColor{0xF0, 0xF0, 0xF0};
    QColor ButtonHotColor{0x4C, 0x58, 0x6C};
    // [List]
    QColor ListColor{0x1C, 0x1F, 0x26};
    QColor ListAltColor{0x22, 0x26, 0x2E};
    QColor ListFontColor{0xD8, 0xDC, 0xE2};
    QColor ListSelColor{0x3D, 0x6A, 0xA8};
    QColor ListSelFontColor{0xFF, 0xFF, 0xFF};
    QColor HeaderColor{0x30, 0x36, 0x42};
    QColor HeaderFontColor{0xE8, 0xE8, 0xE8};
    // [TrackBar] (also the slider)
    QColor ChannelColor{0x12, 0x14, 0x18};
    QColor FillColor{0x4A, 0x9E, 0xE8};
    QColor ThumbColor{0xD0, 0xD6, 0xE0};
    QColor ThumbHotColor{0xFF, 0xFF, 0xFF};
    int ThumbSize = 10;
    // [StatusBar]
    QColor StatusColor{0x1A, 0x1D, 0x23};
    QColor StatusFontColor{0xB8, 0xC0, 0xCC};
    QColor PanelBorderColor{0x3A, 0x40, 0x4C};
    // [Menu]
    QColor MenuColor{0x2A, 0x2F, 0x3A};
    QColor MenuFontColor{0xE8, 0xE8, 0xE8};
    QColor MenuSelColor{0x3D, 0x6A, 0xA8};
};

class TSkinData : public QObject {
    Q_OBJECT
  public:
    static TSkinData& Instance();

    // Loads skin.ini (program or native path). Missing keys keep the built-in
    // defaults; a missing file gives the defaults. Emits SkinChanged.
    void LoadFromFile(const std::string& iniPath);
    void Reset();

    const TSkinColors& Colors() const { return FColors; }
    const std::string& FileName() const { return FFileName; }
    QFont Font() const;
    // Palette and style sheet for a secondary window and its controls.
    void ApplyTo(QWidget* w) const;
    QString StyleSheet() const;

  signals:
    void SkinChanged();

  private:
    TSkinData() = default;
    TSkinColors FColors;
    std::string FFileName;
};

inline TSkinData& SkinData() {
    return TSkinData::Instance();
}

} // namespace tk
