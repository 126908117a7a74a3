/*
 * Panels lay themselves out through their parent bar: changing a panel's alignment or width asks
 * the TStatusBar to Realign, which places fixed panels left to right with one-pixel gaps and gives
 * a client-aligned panel whatever width is left. Both classes paint in the current skin's colours,
 * and the bar repaints itself and every panel when the skin changes. A panel cuts over-long text
 * with an ellipsis and keeps the full text as its tooltip.
 */
#include "toolkit/UStatusBar.h"

#include "toolkit/USkinData.h"

#include <QPainter>

namespace tk {

TStatusPanel::TStatusPanel(QWidget* parent, Align align, int width)
    : QWidget(parent), FAlign(align), FWidth(width) {}

void TStatusPanel::SetAlignment(Align a) {
    FAlign = a;
    if (auto* bar = qobject_cast<TStatusBar*>(parentWidget())) bar->Realign();
}

void TStatusPanel::SetPanelWidth(int w) {
    FWidth = w;
    if (auto* bar = qobject_cast<TStatusBar*>(parentWidget())) bar->Realign();
}

// The tooltip is set on every call, but the panel repaints only when the text really changed.
void TStatusPanel::SetText(const QString& t) {
    setToolTip(t);
    if (t == FText) return;
    FText = t;
    update();
}

void TStatusPanel::paintEvent(QPaintEvent*) {
    const TSkinColors& c = SkinData().Colors();
    QPainter p(this);
    p.fillRect(rect(), c.StatusColor);
    p.setPen(c.PanelBorderColor);
    p.drawRect(rect().adjusted(0, 0, -1, -1));
    if (FText.isEmpty()) return;
    p.setFont(SkinData().Font());
    p.setPen(c.StatusFontColor);
    // A text longer than the panel ends in an ellipsis; the whole of it is the tooltip.
    const QRect r = rect().adjusted(4, 0, -4, 0);
    const QString shown = p.fontMetrics().elidedText(FText, Qt::ElideRight, r.width());
    p.drawText(r, Qt::AlignVCenter | Qt::AlignLeft, shown);
}

// The 8 pixels are the 4-pixel margins on each side of the text rectangle in paintEvent, and the 2
// pixels are the border lines.
int TStatusPanel::TextWidth(const QString& t) {
    // Measured in the font the panel paints with, plus its margins.
    return QFontMetrics(SkinData().Font()).horizontalAdvance(t) + 8 + 2;
}

TStatusBar::TStatusBar(QWidget* parent) : QWidget(parent) {
    setFixedHeight(DefaultHeight);
    connect(&SkinData(), &TSkinData::SkinChanged, this, [this] {
        update();
        for (auto* p : FPanels)
            p->update();
    });
}

TStatusPanel* TStatusBar::AddPanel(TStatusPanel::Align align, int width) {
    auto* p = new TStatusPanel(this, align, width);
    FPanels.append(p);
    Realign();
    // lower() sends the new panel beneath its siblings, so controls placed on the bar earlier stay
    // on top.
    p->lower(); // free controls placed on the bar stay above the panels
    return p;
}

// Fixed panels start at x=1 and y=1, with a one-pixel gap between them. For example, with bar
// width 300 and panels of 50 and 80, they go to x=1 and x=52. The client panel then goes to x=133
// with width 300-133-1=166. If several panels are client-aligned, only the last one is placed.
void TStatusBar::Realign() {
    int x = 1;
    TStatusPanel* fill = nullptr;
    for (auto* p : FPanels) {
        // Only panels hidden with hide() are skipped. A panel that isn't visible merely because
        // the bar isn't shown yet still gets its place.
        if (!p->isVisibleTo(this) && p->isHidden()) continue;
        if (p->Alignment() == TStatusPanel::alClient) {
            fill = p;
            continue;
        }
        p->setGeometry(x, 1, p->PanelWidth(), height() - 2);
        x += p->PanelWidth() + 1;
    }
    if (fill) fill->setGeometry(x, 1, std::max(0, width() - x - 1), height() - 2);
}

void TStatusBar::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    Realign();
}

void TStatusBar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), SkinData().Colors().StatusColor);
}

} // namespace tk
