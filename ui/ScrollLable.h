#pragma once
// A one-line label that scrolls its text from right to left in a loop when
// the text is wider than the control; drawn through an off-screen bitmap so
// it never flickers. Text is measured in the label's own font.
#include <QImage>
#include <QTimer>
#include <QWidget>

#include <cstdint>
#include <string>

enum class TScrollDirect { sdToLeft };

class TScrollLable : public QWidget {
    Q_OBJECT
  public:
    explicit TScrollLable(QWidget* parent = nullptr);
    ~TScrollLable() override;

    QColor Color() const { return FColor; }
    void SetColor(const QColor& c);
    void SetFontColor(const QColor& c);
    QColor FontColor() const { return FFontColor; }

    uint32_t Interval() const { return FInterval; }
    void SetInterval(uint32_t ms);
    uint8_t Step = 5;
    TScrollDirect ScrollDirect = TScrollDirect::sdToLeft;
    bool Enabled() const { return FEnabled; }
    void SetEnabled(bool on);
    // Caption in the program's ANSI code page.
    const std::string& Caption() const { return FCaption; }
    void SetCaption(const std::string& text);
    bool AutoScroll() const { return FAutoScroll; }
    void SetAutoScroll(bool on);

    int Offset() const { return FOffset; }
    int TextTop() const { return FTextTop; }
    int TextWidth() const;
    // One scroll step, as the timer runs it.
    void TimerTick();

  protected:
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

  private:
    void RenderBitmap();
    QColor FColor;
    QColor FFontColor{Qt::black};
    uint32_t FInterval = 100;
    bool FEnabled = false;
    std::string FCaption;
    QString FText;
    bool FAutoScroll = true;
    int FOffset = 0;
    int FTextTop = 0;
    QTimer FTimer;
    QImage FBitmap;
};
