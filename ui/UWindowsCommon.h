#pragma once
// Small helpers the secondary windows share: ANSI <-> Qt text, the settings'
// 0x00BBGGRR colours, and docking to the main window when moved.
#include "toolkit/USkinData.h"

#include <QColor>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <string>

namespace wnd {

// ANSI <-> Qt text and the colour forms are the toolkit's.
using tk::ColorFromRef;
using tk::FromQ;
using tk::RefFromColor;
using tk::ToQ;

// A program path as a person sees it (the native path, in ANSI), shortened by
// ShortenPath so that the shown text stays about `maxLen` bytes long.
std::string ShownPath(const std::string& programPath, int maxLen);

// Gives the controls the skin leaves at the platform's look (check boxes, spin
// edits, combo boxes, gauges, text views) the skin's colours, now and after every
// skin change. `content` is the widget that holds a window's controls.
void SkinControls(QWidget* content);

// A widget filling `client` (a skinned window's client area) whose controls follow the skin
// as SkinControls says: where a secondary window puts its controls.
QWidget* SkinnedContent(QWidget* client);

// Docks `self` to the main window's edges when it was moved within `distance`
// pixels of one. Re-entrant moves (the snap itself) are ignored.
class TDocking {
  public:
    void SetMainWindow(QWidget* main) { FMain = main; }
    QWidget* MainWindow() const { return FMain; }
    void Moved(QWidget* self, int distance = 20);

  private:
    QPointer<QWidget> FMain;
    bool FSnapping = false;
};

} // namespace wnd
