#include <cstdlib>

#include <QApplication>
#include <gtest/gtest.h>

int main(int argc, char** argv) {
    // Widgets render offscreen unless a test run asks for a real X server.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);  // sets the process locale from the environment
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
