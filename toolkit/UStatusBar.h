#pragma once
// A skinned status bar along the bottom of a window, holding panels: fixed
// width panels aligned to the left, then at most one panel that fills the rest.
// Other controls (a scrolling label) may be placed on it freely.
#include <QWidget>

namespace tk {

class TStatusPanel : public QWidget {
    Q_OBJECT
  public:
    enum Align { alLeft, alClient };
    explicit TStatusPanel(QWidget* parent = nullptr, Align align = alLeft, int width = 50);
    Align Alignment() const { return FAlign; }
    void SetAlignment(Align a);
    int PanelWidth() const { return FWidth; }
    void SetPanelWidth(int w);
    QString Text() const { return FText; }
    void SetText(const QString& t);
    // The panel width that shows `t` whole.
    static int TextWidth(const QString& t);

  protected:
    void paintEvent(QPaintEvent* e) override;

  private:
    Align FAlign;
    int FWidth;
    QString FText;
};

class TStatusBar : public QWidget {
    Q_OBJECT
  public:
    static constexpr int DefaultHeight = 21;
    explicit TStatusBar(QWidget* parent = nullptr);
    TStatusPanel* AddPanel(TStatusPanel::Align align, int width);
    // Re-places the panels by their alignment (call after a panel's bounds were set by hand).
    void Realign();

  protected:
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

  private:
    QList<TStatusPanel*> FPanels;
};

} // namespace tk
