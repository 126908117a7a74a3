#pragma once
// A frameless window with a skinned caption (title, minimise and close
// buttons) and a client area, dragged by its caption or by any free spot of
// the client area. The main window paints the skin's background picture in
// its client area; secondary windows take the skin's colours and fonts.
#include <QWidget>

#include <functional>

class QLabel;
class QSizeGrip;
class QToolButton;

namespace tk {

class TSkinCaption;

class TSkinForm : public QWidget {
    Q_OBJECT
  public:
    explicit TSkinForm(QWidget* parent = nullptr);

    // The area children are placed in (below the caption, inside the border).
    QWidget* Client() const { return FClient; }
    // Sizes the window so that its client area gets w x h... or takes w x h
    // as the outer size (the main window's skin gives the outer size).
    void SetOuterSize(int w, int h);
    void SetClientSize(int w, int h);
    void SetCaption(const QString& text);
    QString Caption() const;
    // Paint the skin's background picture over the client area (main window).
    void SetPaintBackground(bool on);
    void SetShowMinimize(bool on);
    // A window without a close button offers none in its caption nor to the window manager.
    void SetShowClose(bool on);
    bool ShowsClose() const;
    // The caption's buttons in form coordinates (empty when absent).
    QRect CloseButtonRect() const;
    QRect MinimizeButtonRect() const;
    // Lets the user resize the window by its edges and corner, down to `minimum` (outer size).
    void SetResizable(bool on, QSize minimum = {});
    bool Resizable() const { return FResizable; }

    std::function<void()> OnMoved;         // after every move (docking)
    std::function<void()> OnCloseClick;    // caption close button; default: close()
    std::function<void()> OnMinimizeClick; // default: showMinimized()

  protected:
    // Hands the move to the window manager; false where it refuses (offscreen), then the
    // form follows the pointer itself.
    virtual bool BeginSystemMove();
    void paintEvent(QPaintEvent* e) override;
    void moveEvent(QMoveEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    bool eventFilter(QObject* o, QEvent* e) override;

  private:
    void ApplySkinData();
    void Relayout();
    bool DragMove(QMouseEvent* e);

    TSkinCaption* FCaption = nullptr;
    QWidget* FClient = nullptr;
    bool FPaintBackground = false;
    bool FDragging = false;
    bool FPressPending = false; // left button down on a free spot, not moved far enough yet
    QPoint FPressGlobal;
    QPoint FDragOffset;
    bool FResizable = false;
    QSizeGrip* FGrip = nullptr;
};

} // namespace tk
