/*
 * TTrayIcon wraps a QSystemTrayIcon it owns as a child and forwards its clicks through DoubleClick
 * to OnDblClick. TPopupMenu builds the menu that the tray icon shows, styling it from the skin.
 * Available() asks the desktop unless SetAvailable has stored a 0 or 1.
 */
#include "toolkit/UTrayIcon.h"

#include "toolkit/USkinData.h"

#include <QMenu>
#include <QSystemTrayIcon>

namespace tk {

TTrayIcon::TTrayIcon(QObject* parent) : QObject(parent), FIcon(new QSystemTrayIcon(this)) {
    connect(FIcon, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason r) {
        // A single click restores too: many panels never deliver a double click.
        if (r == QSystemTrayIcon::DoubleClick || r == QSystemTrayIcon::Trigger) DoubleClick();
    });
}

TTrayIcon::~TTrayIcon() = default;

namespace {
// A value of -1 means no override, so Available() asks the desktop.
int gAvailable = -1;
}

bool TTrayIcon::Available() {
    return gAvailable < 0 ? QSystemTrayIcon::isSystemTrayAvailable() : gAvailable > 0;
}

void TTrayIcon::SetAvailable(int available) {
    gAvailable = available;
}

void TTrayIcon::SetIcon(const QIcon& icon) {
    FIcon->setIcon(icon);
}

void TTrayIcon::SetHint(const QString& hint) {
    FHint = hint;
    FIcon->setToolTip(hint);
}

// The requested state is stored even without a notification area, so Visible() reports it. The
// real check here ignores the SetAvailable override.
void TTrayIcon::SetVisible(bool on) {
    FVisible = on;
    if (QSystemTrayIcon::isSystemTrayAvailable()) FIcon->setVisible(on);
}

void TTrayIcon::SetPopupMenu(TPopupMenu* menu) {
    FIcon->setContextMenu(menu ? menu->Menu() : nullptr);
}

void TTrayIcon::DoubleClick() {
    if (OnDblClick) OnDblClick();
}

// The QMenu has no parent, so the destructor deletes it. Its style sheet is reapplied each time
// the skin changes.
TPopupMenu::TPopupMenu(QObject* parent) : QObject(parent), FMenu(new QMenu()) {
    auto apply = [this] { FMenu->setStyleSheet(SkinData().StyleSheet()); };
    connect(&SkinData(), &TSkinData::SkinChanged, this, apply);
    apply();
}

TPopupMenu::~TPopupMenu() {
    delete FMenu;
}

// An empty onClick is accepted; the item then does nothing when chosen.
QAction* TPopupMenu::AddItem(const QString& caption, std::function<void()> onClick) {
    QAction* a = FMenu->addAction(caption);
    connect(a, &QAction::triggered, this, [fn = std::move(onClick)] {
        if (fn) fn();
    });
    return a;
}

} // namespace tk
