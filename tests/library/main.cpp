// The searcher hands its reports to the GUI thread through Qt's queued calls, so
// every test of this module runs with a QCoreApplication on the main thread.
#include <QCoreApplication>
#include <gtest/gtest.h>

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    QCoreApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
