/*
 * Converts ANSI strings to and from QString, and 0x00BBGGRR values to and from QColor, and keeps
 * the program's single skin. LoadFromFile reads skin.ini into a fresh TSkinColors, so any key it
 * lacks keeps its built-in default, then replaces the current colours in one step and emits
 * SkinChanged. Reset does the same without a file. Font, StyleSheet and ApplyTo build a window's
 * font, style sheet and palette from whatever colours are current, so a window follows a new skin
 * by applying them again when SkinChanged arrives.
 */
#include "toolkit/USkinData.h"

#include "core/UCommon.h"
#include "platform/CodePage.h"
#include "platform/Files.h"
#include "platform/IniFile.h"

#include <QPalette>
#include <QWidget>

namespace tk {

// Both directions go through UTF-8 using plat's code-page conversion.
QString ToQ(const std::string& ansi) {
    return QString::fromStdString(plat::AnsiToUtf8(ansi));
}
std::string FromQ(const QString& text) {
    return plat::Utf8ToAnsi(text.toStdString());
}

// Byte 0 is red, byte 1 green and byte 2 blue, and the top byte is ignored: 0x00FF8000 gives red
// 0x00, green 0x80 and blue 0xFF.
QColor ColorFromRef(uint32_t ref) {
    return {static_cast<int>(ref & 0xFF), static_cast<int>((ref >> 8) & 0xFF),
            static_cast<int>((ref >> 16) & 0xFF)};
}
// The inverse of ColorFromRef: alpha is dropped and the top byte is always zero.
uint32_t RefFromColor(const QColor& c) {
    return static_cast<uint32_t>(c.red()) | (static_cast<uint32_t>(c.green()) << 8) |
           (static_cast<uint32_t>(c.blue()) << 16);
}

TSkinData& TSkinData::Instance() {
    // Built on first call as a function-local static, so it exists once no matter how many callers
    // reach it.
    static auto* inst = new TSkinData(); // lives to the end of the process, like the windows using it
    return *inst;
}

namespace {
// Leaves c untouched when the key is missing, empty or not an integer, so the default passed in
// survives. A negative number is cast to uint32_t, and only its low three bytes count.
void readColor(const plat::TIniFile& ini, const char* sec, const char* key, QColor& c) {
    std::string v = ini.ReadString(sec, key, "");
    int ref = 0;
    if (!v.empty() && plat::TIniFile::TryStrToInt(v, ref)) c = ColorFromRef(static_cast<uint32_t>(ref));
}
// The current value serves as the default for a missing key, and the result is clamped:
// CaptionHeight 100 with the range 0 to 64 becomes 64.
void readInt(const plat::TIniFile& ini, const char* sec, const char* key, int& out, int lo, int hi) {
    int v = ini.ReadInteger(sec, key, out);
    out = std::clamp(v, lo, hi);
}
// Keeps the trailing separator, so "skins/dark/skin.ini" gives "skins/dark/". A path with no
// separator gives an empty folder.
std::string folderOf(const std::string& path) {
    size_t p = path.find_last_of("\\/");
    return p == std::string::npos ? std::string() : path.substr(0, p + 1);
}
// The "#RRGGBB" text the style sheet expects.
QString css(const QColor& c) {
    return c.name(QColor::HexRgb);
}
} // namespace

// Returns to the built-in colours and forgets the file, then lets every listener restyle itself.
void TSkinData::Reset() {
    FColors = TSkinColors();
    FFileName.clear();
    emit SkinChanged();
}

// Each load starts from the defaults, not from the previous skin, so a key missing from the new
// file falls back to its default. The file name is stored even when the file does not exist.
void TSkinData::LoadFromFile(const std::string& iniPath) {
    TSkinColors c;
    FFileName = iniPath;
    if (plat::FileExists(iniPath)) {
        plat::TIniFile ini(iniPath);
        ini.Snapshot();
        readColor(ini, "Form", "Color", c.FormColor);
        readColor(ini, "Form", "FontColor", c.FontColor);
        readColor(ini, "Form", "CaptionColor", c.CaptionColor);
        readColor(ini, "Form", "CaptionColor2", c.CaptionColor2);
        readColor(ini, "Form", "CaptionFontColor", c.CaptionFontColor);
        readColor(ini, "Form", "BorderColor", c.BorderColor);
        // A height of 0 is allowed; TSkinForm then hides its caption.
        readInt(ini, "Form", "CaptionHeight", c.CaptionHeight, 0, 64);
        std::string font = ini.ReadString("Form", "Font", "");
        if (!font.empty()) c.FontName = ToQ(font);
        readInt(ini, "Form", "FontSize", c.FontSize, 5, 48);
        std::string bg = ini.ReadString("Form", "Background", "");
        if (!bg.empty()) {
            // The background picture is named relative to the ini file's own folder.
            std::string file = folderOf(iniPath) + bg;
            // A picture that cannot be loaded is only logged, and reading the rest of the skin
            // continues.
            if (!c.Background.load(QString::fromStdString(plat::ToNativePath(file))))
                WriteLog("TSkinData.LoadFromFile: cannot load " + file);
        }
        readColor(ini, "Button", "Color", c.ButtonColor);
        readColor(ini, "Button", "FontColor", c.ButtonFontColor);
        readColor(ini, "Button", "HotColor", c.ButtonHotColor);
        readColor(ini, "List", "Color", c.ListColor);
        readColor(ini, "List", "AltColor", c.ListAltColor);
        readColor(ini, "List", "FontColor", c.ListFontColor);
        readColor(ini, "List", "SelColor", c.ListSelColor);
        readColor(ini, "List", "SelFontColor", c.ListSelFontColor);
        readColor(ini, "List", "HeaderColor", c.HeaderColor);
        readColor(ini, "List", "HeaderFontColor", c.HeaderFontColor);
        readColor(ini, "TrackBar", "ChannelColor", c.ChannelColor);
        readColor(ini, "TrackBar", "FillColor", c.FillColor);
        readColor(ini, "TrackBar", "ThumbColor", c.ThumbColor);
        readColor(ini, "TrackBar", "ThumbHotColor", c.ThumbHotColor);
        readInt(ini, "TrackBar", "ThumbSize", c.ThumbSize, 4, 40);
        readColor(ini, "StatusBar", "Color", c.StatusColor);
        readColor(ini, "StatusBar", "FontColor", c.StatusFontColor);
        readColor(ini, "StatusBar", "PanelBorderColor", c.PanelBorderColor);
        readColor(ini, "Menu", "Color", c.MenuColor);
        readColor(ini, "Menu", "FontColor", c.MenuFontColor);
        readColor(ini, "Menu", "SelColor", c.MenuSelColor);
    } else {
        WriteLog("TSkinData.LoadFromFile: no skin file " + iniPath + ", built-in colours used");
    }
    // The colours are swapped in only after everything is read, so a SkinChanged listener never
    // sees a half-read skin.
    FColors = c;
    emit SkinChanged();
}

QFont TSkinData::Font() const {
    QFont f(FColors.FontName);
    f.setPointSize(FColors.FontSize);
    return f;
}

// The multi-argument QString::arg takes at most nine values. The first call fills %1 to %9, which
// leaves %10 to %17 as the lowest markers for the second call. BorderColor (%5) appears in many
// rules. Tabs reuse the header and selection colours, scroll bars use ChannelColor with
// ButtonColor handles, and tooltips use the menu colours.
QString TSkinData::StyleSheet() const {
    const TSkinColors& c = FColors;
    return QString(
               "QWidget { background-color: %1; color: %2; }"
               "QPushButton { background-color: %3; color: %4; border: 1px solid %5; padding: 3px 10px; }"
               "QPushButton:hover { background-color: %6; }"
               "QTreeView, QListView, QListWidget, QTableView { background-color: %7; "
               "alternate-background-color: %8;"
               " color: %9; selection-background-color: %10; selection-color: %11; border: 1px solid %5; }"
               "QHeaderView::section { background-color: %12; color: %13; border: 0px; border-right: 1px "
               "solid %5;"
               " padding: 2px 4px; }"
               "QTabWidget::pane { border: 1px solid %5; }"
               "QTabBar::tab { background-color: %12; color: %13; padding: 3px 12px; border: 1px solid %5; }"
               "QTabBar::tab:selected { background-color: %10; color: %11; }"
               "QScrollBar { background-color: %14; width: 12px; height: 12px; }"
               "QScrollBar::handle { background-color: %3; min-height: 20px; min-width: 20px; }"
               "QScrollBar::add-line, QScrollBar::sub-line { width: 0px; height: 0px; }"
               "QMenu { background-color: %15; color: %16; border: 1px solid %5; }"
               "QMenu::item:selected { background-color: %17; }"
               "QToolTip { background-color: %15; color: %16; border: 1px solid %5; padding: 2px; }")
        .arg(css(c.FormColor), css(c.FontColor), css(c.ButtonColor), css(c.ButtonFontColor),
             css(c.BorderColor), css(c.ButtonHotColor), css(c.ListColor), css(c.ListAltColor),
             css(c.ListFontColor))
        .arg(css(c.ListSelColor), css(c.ListSelFontColor), css(c.HeaderColor), css(c.HeaderFontColor),
             css(c.ChannelColor), css(c.MenuColor), css(c.MenuFontColor), css(c.MenuSelColor));
}

// A null widget is ignored. The palette is set as well as the style sheet, so code that paints
// from the palette gets the skin colours too. The style sheet is applied last.
void TSkinData::ApplyTo(QWidget* w) const {
    if (!w) return;
    QPalette p = w->palette();
    p.setColor(QPalette::Window, FColors.FormColor);
    p.setColor(QPalette::WindowText, FColors.FontColor);
    p.setColor(QPalette::Base, FColors.ListColor);
    p.setColor(QPalette::AlternateBase, FColors.ListAltColor);
    p.setColor(QPalette::Text, FColors.ListFontColor);
    p.setColor(QPalette::Highlight, FColors.ListSelColor);
    p.setColor(QPalette::HighlightedText, FColors.ListSelFontColor);
    p.setColor(QPalette::Button, FColors.ButtonColor);
    p.setColor(QPalette::ButtonText, FColors.ButtonFontColor);
    w->setPalette(p);
    w->setFont(Font());
    w->setStyleSheet(StyleSheet());
}

} // namespace tk
