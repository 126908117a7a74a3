#pragma once
// A skinned track bar. Events, as the seek logic of the main window relies on:
//  - OnStartDrag when the thumb is grabbed;
//  - OnChange on every value change, by the user or by the program;
//  - OnMouseUp whenever a button is released over the control, delivered
//    before a click on the track moves the value there;
//  - OnLastChange when a drag ends (after the OnMouseUp of its release).
// A click on the track jumps to the clicked position on release.
#include <QWidget>

#include <functional>

namespace tk {

class TTrackBar : public QWidget {
    Q_OBJECT
  public:
    explicit TTrackBar(QWidget* parent = nullptr);

    void SetRange(int min, int max);
    int Min() const { return FMin; }
    int Max() const { return FMax; }
    int Value() const { return FValue; }
    // Sets the value (clamped) and raises OnChange when it changed.
    void SetValue(int v);
    void SetVertical(bool on);
    bool Vertical() const { return FVertical; }
    // The maximum at the top (or left) end instead of the minimum.
    void SetInverted(bool on);
    bool Dragging() const { return FDragging; }

    // Value at a point of the control, and the thumb's rectangle (tests and painting).
    int ValueAt(QPoint pt) const;
    QRect ThumbRect() const;

    std::function<void()> OnStartDrag, OnChange, OnLastChange, OnMouseUp;

  protected:
    void paintEvent(QPaintEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void wheelEvent(QWheelEvent* e) override;
    void enterEvent(QEnterEvent* e) override;
    void leaveEvent(QEvent* e) override;

  private:
    int Length() const;
    int ThumbSize() const;
    int PosOfValue(int v) const;

    int FMin = 0, FMax = 10, FValue = 0;
    bool FVertical = false, FInverted = false;
    bool FDragging = false, FTrackClick = false, FHot = false;
    int FGrabOffset = 0;
};

// The vertical volume slider: a track bar standing upright, maximum at the top.
class TSlider : public TTrackBar {
    Q_OBJECT
  public:
    explicit TSlider(QWidget* parent = nullptr);
};

} // namespace tk
