#pragma once
// A page control: tabs over pages, in the skin's colours.
#include <QTabWidget>

namespace tk {

class TPageControl : public QTabWidget {
    Q_OBJECT
  public:
    explicit TPageControl(QWidget* parent = nullptr);
    // Adds a page with a caption and returns it; children go onto the page.
    QWidget* AddPage(const QString& caption);
};

} // namespace tk
