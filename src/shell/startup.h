// Start-up of the desktop program: fonts made ready beside the QApplication, then the splash, the main
// window and the message loop, ending with the run's exit code.
#pragma once

#include <QString>
#include <QWidget>

#include <functional>
#include <future>
#include <memory>
#include <thread>

// The first font anyone asks for makes fontconfig read its configuration and font caches, and Qt then
// lists every installed font: several milliseconds, before the first window can be laid out or painted.
// FontWarmUp does that work on a thread of its own while the main thread builds the QApplication and
// the splash. Make it first thing in main(), and call ApplicationReady() once the QApplication exists
// and the font substitutions are in; the destructor waits for the thread.
class FontWarmUp {
  public:
    FontWarmUp();
    ~FontWarmUp();
    FontWarmUp(const FontWarmUp&) = delete;
    FontWarmUp& operator=(const FontWarmUp&) = delete;

    // The QApplication exists: the thread goes on to fill Qt's font list.
    void ApplicationReady();
    // Waits for the thread to end (at once if ApplicationReady() was never called). Call it before the
    // QApplication goes.
    void Wait();

  private:
    // Set once: true when the QApplication is ready, false when the program ends without one.
    std::promise<bool> applicationReady_;
    bool told_ = false;
    std::thread thread_;
};

// A fatal start-up error: on stderr, and in a message box titled caption where there is a screen.
void ShowFatalError(const QString& caption, const QString& text);

// Builds and shows the program's main window, which stays open while the message loop runs.
using MainWindowOpener = std::function<std::unique_ptr<QWidget>()>;

// The program after the single-instance check: shows the splash at once, opens the main window and runs
// the message loop. Returns the loop's exit code, or 1 after an error that ended start-up or escaped the
// loop (shown with ShowFatalError first).
int RunDesktopProgram(const MainWindowOpener& openMainWindow);
