// The desktop program's exit code: the message loop's own, and 1 after an error that ends start-up,
// which is shown and leaves no window behind.
#include "shell/startup.h"

#include "shell/window_test_support.h"
#include "shell/winmain.h"
#include "support/scripted_prompts.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QFile>
#include <QLabel>
#include <QTemporaryDir>
#include <QTimer>

#include <memory>
#include <stdexcept>
#include <string>

namespace {

// The top-level widgets still there, deleted or not yet.
int TopLevelWidgetsLeft() {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return static_cast<int>(QApplication::topLevelWidgets().size());
}

struct EndOfRun {
    const char* Name;
    MainWindowOpener Open;
    int ExitCode;
    std::string Stderr;  // what the run writes to stderr
};

// A shown window whose message loop is ended with code by the first timer event.
MainWindowOpener WindowEndingTheLoopWith(int code) {
    return [code] {
        auto window = std::make_unique<QLabel>("main window");
        window->show();
        QTimer::singleShot(0, [code] { QCoreApplication::exit(code); });
        return std::unique_ptr<QWidget>(std::move(window));
    };
}

TEST(StartupExitCodeTest, TheRunEndsWithTheLoopsCodeOrOneAfterAFatalStartUpError) {
    const EndOfRun cases[] = {
        {"loop ends with 0", WindowEndingTheLoopWith(0), 0, ""},
        {"loop ends with 3", WindowEndingTheLoopWith(3), 3, ""},
        {"main window fails to open",
         []() -> std::unique_ptr<QWidget> { throw std::runtime_error("Cannot open the main window."); }, 1,
         "Cannot open the main window.\n"},
        {"something not an exception class thrown", []() -> std::unique_ptr<QWidget> { throw 42; }, 1,
         "An unexpected error ended the program.\n"},
    };
    for (const EndOfRun& run : cases) {
        SCOPED_TRACE(run.Name);
        testing::internal::CaptureStderr();
        EXPECT_EQ(RunDesktopProgram(run.Open), run.ExitCode);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), run.Stderr);
        // Neither the splash nor a half-made main window outlives the run.
        EXPECT_EQ(TopLevelWidgetsLeft(), 0);
    }
}

TEST(StartupExitCodeTest, ClosingTheMainWindowEndsTheRunWithZero) {
    QTemporaryDir startFolder;
    ASSERT_TRUE(startFolder.isValid());
    ScriptedPrompts prompts;
    const int code = RunDesktopProgram([&] {
        auto window = std::make_unique<TfmWinMain>(prompts, startFolder.path().toStdString() + "/", "",
                                                   [] { return Today; });
        window->show();
        QTimer::singleShot(0, window.get(), &QWidget::close);
        return std::unique_ptr<QWidget>(std::move(window));
    });
    EXPECT_EQ(code, 0);
    // The close ran its usual course, writing the settings file, and asked nothing of an unchanged subject.
    EXPECT_TRUE(QFile::exists(startFolder.filePath("KESTO2.INI")));
    EXPECT_TRUE(prompts.Asked.empty());
    // The loop ends with the main window, the splash's time on screen or not.
    EXPECT_EQ(TopLevelWidgetsLeft(), 0);
}

}  // namespace
