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
    default:
        box.setIcon(QMessageBox::NoIcon);
        break;
    }
    const bool question = (flags & 0x0F) == plat::MB_YESNO;
    box.setStandardButtons(question ? QMessageBox::Yes | QMessageBox::No : QMessageBox::Ok);
    if (question) box.setDefaultButton(QMessageBox::No);
    SkinData().ApplyTo(&box);
    const int answer = box.exec();
    if (question) return answer == QMessageBox::Yes ? plat::IDYES : plat::IDNO;
    return plat::IDOK;
}

void InstallMessageBox() {
    plat::SetMessageBoxHandler(&SkinMessageBox);
}

} // namespace tk
