/*
 * Builds and runs a modal QMessageBox from plat-style flags: the icon bits pick a Qt icon, the
 * button bits pick either Ok or Yes and No, and the result goes back as plat::IDYES, IDNO or IDOK.
 * InstallMessageBox makes plat's message box call this function.
 */
#include "toolkit/UMessageBox.h"

#include "platform/System.h"
#include "toolkit/USkinData.h"

#include <QApplication>
#include <QMessageBox>

namespace tk {

int SkinMessageBox(const std::string& text, const std::string& caption, int flags) {
    QMessageBox box;
    box.setWindowTitle(caption.empty() ? QApplication::applicationDisplayName() : ToQ(caption));
    box.setText(ToQ(text));
    // Only the 0xF0 bits choose the icon, and a value not listed shows no icon; the 0x0F bits are
    // read separately for the buttons.
    switch (flags & 0xF0) {
    case plat::MB_ICONERROR:
        box.setIcon(QMessageBox::Critical);
        break;
    case plat::MB_ICONWARNING:
        box.setIcon(QMessageBox::Warning);
        break;
    case plat::MB_ICONINFORMATION:
        box.setIcon(QMessageBox::Information);
        break;
    case plat::MB_ICONQUESTION:
        box.setIcon(QMessageBox::Question);
        break;
    default:
        box.setIcon(QMessageBox::NoIcon);
        break;
    }
    const bool yesNo = (flags & 0x0F) == plat::MB_YESNO;
    box.setStandardButtons(yesNo ? QMessageBox::Yes | QMessageBox::No : QMessageBox::Ok);
    if (yesNo) box.setDefaultButton(QMessageBox::No); // a stray Enter keeps what is there
    SkinData().ApplyTo(&box);
    const int r = box.exec();
    // In a Yes/No box, any ending other than pressing Yes returns IDNO. Every other box returns
    // IDOK however it was closed.
    if (yesNo) return r == QMessageBox::Yes ? plat::IDYES : plat::IDNO;
    return plat::IDOK;
}

void InstallMessageBox() {
    plat::SetMessageBoxHandler(&SkinMessageBox);
}

} // namespace tk
