#pragma once
// A plain drawing surface whose owner paints it through OnPaint.
#include <QWidget>

#include <functional>

class QPainter;

namespace tk {

class TPaintBox : public QWidget {
    Q_OBJECT
  public:
    explicit TPaintBox(QWidget* parent = nullptr) : QWidget(parent) { setAttribute(Qt::WA_OpaquePaintEvent); }
    std::function<void(QPainter&)> OnPaint;

  protected:
    void paintEvent(QPaintEvent* e) override;
};

} // namespace tk
