// Start-up of the desktop program: the font warm-up thread, the splash, the main window and the exit code.
#include "shell/startup.h"

#include "shell/lazy_extension_icon_style.h"
#include "shell/png_picture.h"
#include "shell/splash.h"

#include <QApplication>
#include <QFontDatabase>
#include <QMessageBox>
#include <QPointer>
#include <QScopeGuard>

#include <cstdio>
#include <exception>
#include <system_error>

#ifdef KESTO_HAVE_FONTCONFIG
#include <fontconfig/fontconfig.h>
#endif

namespace {

// Qt finds fonts through fontconfig on Linux and the BSDs; its set-up reads every font folder and cache
// and needs nothing of Qt, so it can run while the QApplication is being built.
void InitialiseFontconfig() {
#ifdef KESTO_HAVE_FONTCONFIG
    FcInit();
#endif
}

// A box nobody can answer would keep the process alive on a platform without a screen.
bool HeadlessPlatform() {
    const QString platform = QGuiApplication::platformName();
    return platform == "offscreen" || platform == "minimal";
}

}  // namespace

FontWarmUp::FontWarmUp() {
    try {
        thread_ = std::thread([ready = applicationReady_.get_future()]() mutable {
            // Fontconfig's set-up is its own; Qt's font list needs the QApplication. Both are safe beside
            // the main thread: fontconfig guards its set-up, and Qt's font database every call.
            InitialiseFontconfig();
            if (ready.get()) QFontDatabase::families();
        });
    } catch (const std::system_error&) {
        // No thread to be had: the fonts are read when first used, as they would be without this.
    }
}

FontWarmUp::~FontWarmUp() {
    Wait();
}

void FontWarmUp::ApplicationReady() {
    if (told_) return;
    told_ = true;
    applicationReady_.set_value(true);
}

void FontWarmUp::Wait() {
    if (!told_) {
        told_ = true;
        applicationReady_.set_value(false);
    }
    if (thread_.joinable()) thread_.join();
}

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
