// Test main for tests that need Qt: a QApplication on the offscreen platform, then every GoogleTest case.
#include "canvas/qt/qt_canvas.h"

#include <gtest/gtest.h>

#include <QApplication>

int main(int argc, char** argv) {
    // CTest's discovery runs the binary without the tests' environment, so choose the platform here.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    ::testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    InstallFontSubstitutions();
    return RUN_ALL_TESTS();
}
