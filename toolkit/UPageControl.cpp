/*
 * Document-mode tabs where each new page is a plain widget with a zero-margin vertical layout,
 * parented to the control.
 */
#include "toolkit/UPageControl.h"

#include <QVBoxLayout>

namespace tk {

TPageControl::TPageControl(QWidget* parent) : QTabWidget(parent) {
    setDocumentMode(true);
}

QWidget* TPageControl::AddPage(const QString& caption) {
    auto* page = new QWidget(this);
    auto* lay = new QVBoxLayout(page);
    lay->setContentsMargins(0, 0, 0, 0);
    addTab(page, caption);
    return page;
}

} // namespace tk
