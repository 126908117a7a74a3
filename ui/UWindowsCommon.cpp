/*
 * Shared helpers for secondary windows: a path formatter, a stylesheet that gives standard
 * controls the skin's colours and is reapplied on each skin change, a margin-free content widget
 * carrying that style, and TDocking, which snaps a moved window to the main window and ignores the
 * moves its own snapping causes.
 */
#include "ui/UWindowsCommon.h"

#include "core/UCommon.h"
#include "platform/CodePage.h"
#include "platform/Drives.h"
#include "platform/Files.h"
#include "toolkit/USkinData.h"

#include <QVBoxLayout>

#include <algorithm>

namespace wnd {

// The global qualifier calls the outer ShownPath, not this function again.
std::string ShownPath(const std::string& programPath, int maxLen) {
    return ::ShownPath(programPath, maxLen);
}

namespace {

// Gives "#rrggbb"; alpha is dropped.
QString Css(const QColor& c) {
    return c.name(QColor::HexRgb);
}

void ApplyControlStyle(QWidget* content) {
    const tk::TSkinColors& c = tk::SkinData().Colors();
    // %2 (ListColor) is both the input background and the checked indicator's 3px border, so a
    // checked box shows a FillColor square inside a ListColor ring.
    content->setStyleSheet(
        QString(
            "QCheckBox::indicator { width: 12px; height: 12px; border: 1px solid %1; background-color: %2; }"
            "QCheckBox::indicator:checked { background-color: %3; border: 3px solid %2; }"
            "QSpinBox, QComboBox { background-color: %2; color: %4; border: 1px solid %5; padding: 1px 3px; }"
            "QComboBox QAbstractItemView { background-color: %2; color: %4; selection-background-color: %6; }"
            "QProgressBar { background-color: %7; border: 1px solid %5; }"
            "QProgressBar::chunk { background-color: %3; }"
            "QTextEdit { background-color: %2; border: 1px solid %5; }"
            "QGroupBox { border: 1px solid %5; margin-top: 14px; padding-top: 4px; }"
            "QGroupBox::title { subcontrol-origin: margin; left: 6px; padding: 0 3px; }")
            .arg(Css(c.FontColor), Css(c.ListColor), Css(c.FillColor), Css(c.ListFontColor),
                 Css(c.PanelBorderColor), Css(c.ListSelColor), Css(c.ChannelColor)));
}

} // namespace

void SkinControls(QWidget* content) {
    ApplyControlStyle(content);
    // With `content` as context, the connection ends when `content` is destroyed.
    QObject::connect(&tk::SkinData(), &tk::TSkinData::SkinChanged, content,
                     [content] { ApplyControlStyle(content); });
}

QWidget* SkinnedContent(QWidget* client) {
    auto* content = new QWidget(client);
    auto* outer = new QVBoxLayout(client);
    // Zero margins let the content widget fill the whole client area.
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(content);
    SkinControls(content);
    return content;
}

void TDocking::Moved(QWidget* self, int distance) {
    // FMain is a QPointer, so a destroyed main window reads as null and docking stops.
    if (FSnapping || !FMain || !self || !FMain->isVisible()) return;
    QRect m = FMain->frameGeometry();
    QRect s = self->frameGeometry();
    TBounds w{s.left(), s.top(), s.width(), s.height()};
    // w is both input and output: when the call reports a snap, its Left/Top become the new
    // position.
    if (!SnapToMainWindow(w, TBounds{m.left(), m.top(), m.width(), m.height()}, distance)) return;
    // move() can report the move at once and re-enter Moved; FSnapping makes that nested call
    // return.
    FSnapping = true;
    self->move(w.Left, w.Top);
    FSnapping = false;
}

} // namespace wnd
