// The step handlers run on the GUI thread through Qt queued calls, so the tests
// run with a QCoreApplication and wait with plat::WaitWithSynchronize.
#include <QCoreApplication>

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    QCoreApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
