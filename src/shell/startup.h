// Start-up of the desktop program after the single-instance check: the splash, the main window and the
// message loop, ending with the run's exit code.
#pragma once

#include <QString>
#include <QWidget>

#include <functional>
#include <memory>

// A fatal start-up error: on stderr, and in a message box titled caption where there is a screen.
void ShowFatalError(const QString& caption, const QString& text);

// Builds and shows the program's main window, which stays open while the message loop runs.
using MainWindowOpener = std::function<std::unique_ptr<QWidget>()>;

// The program after the single-instance check: shows the splash at once, opens the main window and runs
// the message loop. Returns the loop's exit code, or 1 after an error that ended start-up or escaped the
// loop (shown with ShowFatalError first).
int RunDesktopProgram(const MainWindowOpener& openMainWindow);
