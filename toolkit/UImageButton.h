#pragma once
// A button drawn from images: normal, hover (under the mouse) and down
// (pressed, or held down as a toggle). A mask image gives its shape: dark
// mask pixels belong to the button, white ones are transparent and do not
// take clicks. A toggle button flips its down state on each click, before
// OnClick runs; SetDown changes the state without calling OnClick.
#include <QImage>
#include <QWidget>

#include <functional>

namespace tk {

class TImageButton : public QWidget {
    Q_OBJECT
  public:
    explicit TImageButton(QWidget* parent = nullptr);

    void SetImages(const QImage& normal, const QImage& hover, const QImage& down);
    // Pixels darker than mid-grey are inside; a null mask makes the whole rectangle the button.
    void SetMask(const QImage& mask);
    const QImage& NormalImage() const { return FNormal; }
    const QImage& HoverImage() const { return FHover; }
    const QImage& DownImage() const { return FDown; }
    const QImage& MaskImage() const { return FMaskImage; }

    void SetToggle(bool on) { FToggle = on; }
    bool Toggle() const { return FToggle; }
    bool Down() const { return FIsDown; }
    void SetDown(bool down);
    bool Hot() const { return FHot; }
    // The image the button shows now.
    const QImage& CurrentImage() const;
    // Runs the click as a user click would (toggle flip, then OnClick).
    void Click();

    std::function<void()> OnClick;

  protected:
    void paintEvent(QPaintEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void enterEvent(QEnterEvent* e) override;
    void leaveEvent(QEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

  private:
    void UpdateShape();
    QImage FNormal, FHover, FDown, FMaskImage;
    QSize FShapeSize{-1, -1}; // the size the mask was made for
    bool FToggle = false;
    bool FIsDown = false;
    bool FPressed = false;
    bool FHot = false;
};

} // namespace tk
