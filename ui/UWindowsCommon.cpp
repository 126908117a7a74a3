#include "ui/UWindowsCommon.h"

#include "core/UCommon.h"
#include "platform/CodePage.h"

namespace wnd {

QString ToQ(const std::string& ansi) { return QString::fromStdString(plat::AnsiToUtf8(ansi)); }

std::string FromQ(const QString& text) { return plat::Utf8ToAnsi(text.toStdString()); }

QColor ColorFromRef(uint32_t ref) { return QColor(ref & 0xFF, (ref >> 8) & 0xFF, (ref >> 16) & 0xFF); }

uint32_t RefFromColor(const QColor& c) {
    return static_cast<uint32_t>(c.red()) | (static_cast<uint32_t>(c.green()) << 8) |
           (static_cast<uint32_t>(c.blue()) << 16);
}

void TDocking::Moved(QWidget* self, int distance) {
    if (FSnapping || !FMain || !self || !FMain->isVisible()) return;
    QRect m = FMain->frameGeometry();
    QRect s = self->frameGeometry();
    TBounds w{s.left(), s.top(), s.width(), s.height()};
    if (!SnapToMainWindow(w, TBounds{m.left(), m.top(), m.width(), m.height()}, distance)) return;
    FSnapping = true;
    self->move(w.Left, w.Top);
    FSnapping = false;
}

} // namespace wnd
