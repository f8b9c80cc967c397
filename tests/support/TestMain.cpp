#include <clocale>

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    // Take the locale from the environment, as a GUI process does, so that a run under
    // LC_ALL=de_DE.UTF-8 exposes any number formatting that depends on it.
    std::setlocale(LC_ALL, "");
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
