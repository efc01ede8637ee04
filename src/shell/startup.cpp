// Start-up of the desktop program: the splash, the main window, the message loop and the exit code.
#include "shell/startup.h"

#include "shell/lazy_extension_icon_style.h"
#include "shell/png_picture.h"
#include "shell/splash.h"

#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QScopeGuard>

#include <cstdio>
#include <exception>

namespace {

// A box nobody can answer would keep the process alive on a platform without a screen.
bool HeadlessPlatform() {
    const QString platform = QGuiApplication::platformName();
    return platform == "offscreen" || platform == "minimal";
}

}  // namespace

void ShowFatalError(const QString& caption, const QString& text) {
    std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
    if (!HeadlessPlatform()) QMessageBox::critical(nullptr, caption, text);
}

int RunDesktopProgram(const MainWindowOpener& openMainWindow) {
    // The splash deletes itself when its timer fires; one still there when the run ends goes here.
    QPointer<TfmSplashScreen> splash;
    const auto removeSplash = qScopeGuard([&splash] { delete splash; });
    try {
        // Before the first widget, which fixes the application's style.
        QApplication::setStyle(new LazyExtensionIconStyle);
        splash = new TfmSplashScreen;
        // Qt paints a splash screen shown before the event loop runs within show() itself (it processes
        // the events for it), so it is on screen before any other window exists; a repaint would only
        // paint it a second time.
        splash->show();
        QApplication::processEvents();

        QApplication::setApplicationName("KESTO");
        QApplication::setWindowIcon(PngIcon(":/artwork/icon.png"));

        const std::unique_ptr<QWidget> mainWindow = openMainWindow();
        return QApplication::exec();
    } catch (const std::exception& error) {
        ShowFatalError("KESTO", QString::fromLocal8Bit(error.what()));
    } catch (...) {
        ShowFatalError("KESTO", "An unexpected error ended the program.");
    }
    return 1;
}
