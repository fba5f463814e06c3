#include <QApplication>
#include <cstdlib>
#include <gtest/gtest.h>

// Every Qt test runs on the offscreen platform, so no display is needed.
int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
