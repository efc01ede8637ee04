// Test main for tests that need Qt: a QApplication on the offscreen platform, then every GoogleTest case.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFont>

#include <cstdlib>

int main(int argc, char** argv) {
    // CTest's discovery runs the binary without the tests' environment, so choose the platform here.
    if (std::getenv("QT_QPA_PLATFORM") == nullptr) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    ::testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    QFont::insertSubstitution("MS Sans Serif", "Liberation Sans");
    QFont::insertSubstitution("System", "Liberation Sans");
    return RUN_ALL_TESTS();
}
