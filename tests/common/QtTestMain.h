#pragma once
// main() for the GoogleTest programs that need a QApplication: windows are made
// offscreen unless the caller chose a platform.
#include <QApplication>
#include <gtest/gtest.h>

#include <cstdlib>

inline int RunQtGTests(int argc, char** argv) {
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
