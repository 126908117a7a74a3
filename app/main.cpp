// Program entry. Until the main window lands this shows a plain placeholder window.
#include "core/UCommon.h"
#include "core/UConfig.h"

#include <QApplication>
#include <QLabel>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName("Quelora");
    CreateGlobals();
    QLabel placeholder("Quelora");
    placeholder.setWindowTitle("Quelora");
    placeholder.resize(320, 120);
    placeholder.show();
    int rc = QApplication::exec();
    FreeGlobals();
    return rc;
}
