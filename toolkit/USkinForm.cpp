/*
 * A frameless top-level window that draws its own skinned frame: a painted caption strip with the
 * title and minimize and close glyphs, a one-pixel border, an optional background picture, an
 * optional size grip, and a client widget where children go. Relayout places the caption, client
 * and grip using the skin's CaptionHeight. ApplySkinData reruns the layout with the new palette
 * each time SkinData emits SkinChanged. The form filters mouse events on the caption and client,
 * so a left press followed by a drag moves the window: through the window manager when it accepts,
 * otherwise by moving the window directly. Clicks on the caption buttons still reach the caption.
 */
#include "toolkit/USkinForm.h"

#include "toolkit/USkinData.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QSizeGrip>
#include <QWindow>

namespace tk {

// The caption strip: a gradient with the title and two glyph buttons, all painted here.
class TSkinCaption : public QWidget {
  public:
    // Mouse tracking lets hover highlighting follow the pointer even when no button is held.
    explicit TSkinCaption(TSkinForm* form) : QWidget(form) { setMouseTracking(true); }
    QString Text;
    bool ShowMinimize = true;
    bool ShowClose = true;
    std::function<void()> OnClose, OnMinimize;

    // Each button is a square as tall as the caption, at the right edge. For a 300x20 caption,
    // close starts at x 280, and minimize starts at 260 when close is shown (280 otherwise). A
    // hidden button gives a null rect, which contains no point.
    [[nodiscard]] QRect CloseRect() const {
        return ShowClose ? QRect(width() - height(), 0, height(), height()) : QRect();
    }
    [[nodiscard]] QRect MinRect() const {
        if (!ShowMinimize) return {};
        return {width() - height() * (ShowClose ? 2 : 1), 0, height(), height()};
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        const TSkinColors& c = SkinData().Colors();
        QPainter p(this);
        QLinearGradient g(0, 0, 0, height());
        g.setColorAt(0, c.CaptionColor);
        g.setColorAt(1, c.CaptionColor2);
        p.fillRect(rect(), g);
        QFont f = SkinData().Font();
        f.setBold(true);
        p.setFont(f);
        p.setPen(c.CaptionFontColor);
        // The title stops 4 px before the leftmost button that is shown. It is elided to fit, with
        // the width clamped to 0 on a very narrow caption.
        int right = (ShowMinimize ? MinRect().left() : ShowClose ? CloseRect().left() : width()) - 4;
        p.drawText(QRect(8, 0, std::max(0, right - 8), height()), Qt::AlignVCenter | Qt::AlignLeft,
                   p.fontMetrics().elidedText(Text, Qt::ElideRight, std::max(0, right - 8)));
        p.setRenderHint(QPainter::Antialiasing);
        auto glyphRect = [&](QRect r) {
            // The glyph is drawn in the middle third of the button square.
            return r.adjusted(r.width() / 3, r.height() / 3, -r.width() / 3, -r.height() / 3);
        };
        // Pass 0 draws close (a cross, red when hovered) and pass 1 draws minimize (a bar). A
        // hidden button is skipped.
        for (int i = 0; i < 2; ++i) {
            QRect r = i == 0 ? CloseRect() : MinRect();
            if (r.isNull()) continue;
            if (r == FHot) p.fillRect(r, i == 0 ? QColor(0xC0, 0x40, 0x40) : c.ButtonHotColor);
            p.setPen(QPen(c.CaptionFontColor, 1.6));
            QRect gr = glyphRect(r);
            if (i == 0) {
                p.drawLine(gr.topLeft(), gr.bottomRight());
                p.drawLine(gr.topRight(), gr.bottomLeft());
            } else {
                p.drawLine(gr.left(), gr.bottom(), gr.right(), gr.bottom());
            }
        }
    }
    // The hot button is stored as its rect, and the caption repaints only when that rect changes.
    void mouseMoveEvent(QMouseEvent* e) override {
        QRect hot = CloseRect().contains(e->position().toPoint()) ? CloseRect()
                    : MinRect().contains(e->position().toPoint()) ? MinRect()
                                                                  : QRect();
        if (hot != FHot) {
            FHot = hot;
            update();
        }
        QWidget::mouseMoveEvent(e);
    }
    void leaveEvent(QEvent*) override {
        FHot = QRect();
        update();
    }
    // A left press on a button is remembered (1 for close, 2 for minimize) and accepted. Any other
    // press is ignored, so it propagates to the form.
    void mousePressEvent(QMouseEvent* e) override {
        QPoint pt = e->position().toPoint();
        if (e->button() == Qt::LeftButton && (CloseRect().contains(pt) || MinRect().contains(pt))) {
            FPressed = CloseRect().contains(pt) ? 1 : 2;
            return;
        }
        FPressed = 0;
        e->ignore(); // the form drags
    }
    // A button acts only when it is released over the same button that was pressed, so sliding off
    // before release cancels the action.
    void mouseReleaseEvent(QMouseEvent* e) override {
        QPoint pt = e->position().toPoint();
        int pressed = FPressed;
        FPressed = 0;
        if (pressed == 1 && CloseRect().contains(pt) && OnClose)
            OnClose();
        else if (pressed == 2 && MinRect().contains(pt) && OnMinimize)
            OnMinimize();
        else
            e->ignore();
    }

  private:
    QRect FHot;
    int FPressed = 0;
};

// When no click callback is set, close and minimize fall back to close() and showMinimized(). Both
// child widgets are filtered for window dragging.
TSkinForm::TSkinForm(QWidget* parent) : QWidget(parent, Qt::Window | Qt::FramelessWindowHint) {
    FCaption = new TSkinCaption(this);
    FCaption->OnClose = [this] {
        if (OnCloseClick)
            OnCloseClick();
        else
            close();
    };
    FCaption->OnMinimize = [this] {
        if (OnMinimizeClick)
            OnMinimizeClick();
        else
            showMinimized();
    };
    // This object name is what the client-only style rule in ApplySkinData matches.
    FClient = new QWidget(this);
    FClient->setObjectName("SkinFormClient");
    FClient->installEventFilter(this);
    FCaption->installEventFilter(this);
    // paintEvent fills the whole rect, so Qt need not clear the background first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    connect(&SkinData(), &TSkinData::SkinChanged, this, &TSkinForm::ApplySkinData);
    ApplySkinData();
}

// ApplyTo styles the whole form. The client's own rule then makes its background transparent, so
// the form's painted colour or picture shows through. Relayout runs because CaptionHeight may have
// changed.
void TSkinForm::ApplySkinData() {
    SkinData().ApplyTo(this);
    // Children set their own looks; the caption and client backgrounds are painted. The rule
    // names the client alone: a bare rule would reach the tooltips of its children too.
    FClient->setStyleSheet("QWidget#SkinFormClient { background: transparent; }");
    FClient->setAutoFillBackground(false);
    Relayout();
    update();
}

void TSkinForm::SetCaption(const QString& text) {
    FCaption->Text = text;
    setWindowTitle(text);
    FCaption->update();
}

QString TSkinForm::Caption() const {
    return FCaption->Text;
}

void TSkinForm::SetPaintBackground(bool on) {
    FPaintBackground = on;
    update();
}

void TSkinForm::SetShowMinimize(bool on) {
    FCaption->ShowMinimize = on;
    FCaption->update();
}

// setWindowFlags hides a visible window, so the window is shown again when it was visible before.
void TSkinForm::SetShowClose(bool on) {
    FCaption->ShowClose = on;
    FCaption->update();
    Qt::WindowFlags f = windowFlags();
    if (on)
        f = (f & ~Qt::CustomizeWindowHint) | Qt::WindowCloseButtonHint;
    else // no close function for the window manager either
        f = (f | Qt::CustomizeWindowHint | Qt::WindowTitleHint) & ~Qt::WindowCloseButtonHint;
    const bool shown = isVisible();
    setWindowFlags(f);
    if (shown) show();
}

bool TSkinForm::ShowsClose() const {
    return FCaption->ShowClose;
}

// The rect is in form coordinates, and null when the button is hidden or the caption has height 0.
QRect TSkinForm::CloseButtonRect() const {
    const QRect r = FCaption->CloseRect();
    return r.isNull() || !FCaption->isVisible() ? QRect() : r.translated(FCaption->pos());
}

QRect TSkinForm::MinimizeButtonRect() const {
    const QRect r = FCaption->MinRect();
    return r.isNull() || !FCaption->isVisible() ? QRect() : r.translated(FCaption->pos());
}

// The minimum defaults to 1x1 and the maximum is lifted. The grip is created once and is only
// hidden when resizing is turned off.
void TSkinForm::SetResizable(bool on, QSize minimum) {
    FResizable = on;
    if (on) {
        setMinimumSize(minimum.isValid() ? minimum : QSize(1, 1));
        setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
        if (!FGrip) FGrip = new QSizeGrip(this);
        FGrip->show();
    } else if (FGrip) {
        FGrip->hide();
    }
    Relayout();
}

void TSkinForm::SetOuterSize(int w, int h) {
    setFixedSize(std::max(w, 1), std::max(h, 1));
    Relayout(); // a hidden window gets its resize event only when shown; children are placed now
}

void TSkinForm::SetClientSize(int w, int h) {
    // The outer size adds the two border pixels and the caption: a 400x300 client with
    // CaptionHeight 20 gives 402x322.
    resize(w + 2, h + SkinData().Colors().CaptionHeight + 2);
    Relayout();
}

// Both parts sit inside the one-pixel border: a 402x322 form with height 20 puts the caption at
// (1,1) sized 400x20 and the client at (1,21) sized 400x300. Height 0 hides the caption and lets
// the client fill the frame. The grip is raised above the client at the bottom-right corner.
void TSkinForm::Relayout() {
    int ch = SkinData().Colors().CaptionHeight;
    FCaption->setGeometry(1, 1, std::max(0, width() - 2), ch);
    FCaption->setVisible(ch > 0);
    FClient->setGeometry(1, 1 + ch, std::max(0, width() - 2), std::max(0, height() - ch - 2));
    if (FGrip) {
        const QSize g = FGrip->sizeHint();
        FGrip->setGeometry(width() - g.width() - 1, height() - g.height() - 1, g.width(), g.height());
        FGrip->raise();
    }
}

void TSkinForm::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    Relayout();
}

void TSkinForm::moveEvent(QMoveEvent* e) {
    QWidget::moveEvent(e);
    if (OnMoved) OnMoved();
}

// The background picture is stretched over the client's geometry, and the border is drawn last so
// nothing covers it.
void TSkinForm::paintEvent(QPaintEvent*) {
    const TSkinColors& c = SkinData().Colors();
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform); // skin bitmaps on a HiDPI screen
    p.fillRect(rect(), c.FormColor);
    if (FPaintBackground && !c.Background.isNull()) p.drawImage(FClient->geometry(), c.Background);
    p.setPen(c.BorderColor);
    p.drawRect(rect().adjusted(0, 0, -1, -1));
}

bool TSkinForm::BeginSystemMove() {
    // A window manager move is smoother and works under Wayland; offscreen it is refused.
    return windowHandle() && windowHandle()->startSystemMove();
}

// Returns true when the move event is consumed. A drag is armed by a press (FPressPending). Moves
// within the start-drag distance are swallowed. Beyond that distance the window manager is asked
// to move the window, or else the form follows the pointer itself (FDragging) until release.
bool TSkinForm::DragMove(QMouseEvent* e) {
    const QPoint global = e->globalPosition().toPoint();
    if (FDragging) {
        move(global - FDragOffset);
        return true;
    }
    if (!FPressPending) return false;
    if (!(e->buttons() & Qt::LeftButton)) {
        FPressPending = false; // the release went elsewhere
        return false;
    }
    if ((global - FPressGlobal).manhattanLength() < QApplication::startDragDistance()) return true;
    // The move starts only while the button is held: a window manager asked on the press of
    // a short click would get the request after the release and follow the pointer until the
    // next click.
    FPressPending = false;
    if (BeginSystemMove()) return true;
    FDragging = true;
    // FDragOffset keeps the grabbed point under the pointer: a press 30 px right of the frame's
    // left edge keeps the frame 30 px left of the pointer.
    move(global - FDragOffset);
    return true;
}

// Left presses on the client, or on the caption outside its buttons, are consumed to arm a drag.
// Button clicks and other mouse buttons pass through. A release is consumed only when a drag was
// running or armed.
bool TSkinForm::eventFilter(QObject* o, QEvent* e) {
    if (o == FClient || o == FCaption) {
        switch (e->type()) {
        case QEvent::MouseButtonPress: {
            auto* me = static_cast<QMouseEvent*>(e);
            QPoint pt = me->position().toPoint();
            if (o == FCaption && (FCaption->CloseRect().contains(pt) || FCaption->MinRect().contains(pt)))
                break;
            if (me->button() != Qt::LeftButton) break;
            FPressPending = true;
            FPressGlobal = me->globalPosition().toPoint();
            // The offset is measured from the frame's top-left, which is where move() positions
            // the window.
            FDragOffset = FPressGlobal - frameGeometry().topLeft();
            return true;
        }
        case QEvent::MouseMove:
            if (DragMove(static_cast<QMouseEvent*>(e))) return true;
            break;
        case QEvent::MouseButtonRelease: {
            const bool was = FDragging || FPressPending;
            FDragging = false;
            FPressPending = false;
            if (was) return true;
            break;
        }
        default:
            break;
        }
    }
    return QWidget::eventFilter(o, e);
}

} // namespace tk
