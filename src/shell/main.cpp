// The KESTO desktop program: single-instance guard, splash, the windows in order, the message loop.
#include "shell/png_picture.h"
#include "shell/qt_prompts.h"
#include "shell/single_instance.h"
#include "shell/splash.h"
#include "shell/winmain.h"

#include <QApplication>
#include <QDir>
#include <QFont>
#include <QMessageBox>

#include <cstdio>
#include <ctime>
#include <exception>

namespace {

CalendarDate Today() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
#ifdef _WIN32
    localtime_s(&local, &now);
#else
    localtime_r(&now, &local);
#endif
    return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday};
}

// A box nobody can answer would keep the process alive on a platform without a screen.
bool HeadlessPlatform() {
    const QString platform = QGuiApplication::platformName();
    return platform == "offscreen" || platform == "minimal";
}

void ShowFatal(const char* caption, const QString& text) {
    std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
    if (!HeadlessPlatform()) QMessageBox::critical(nullptr, caption, text);
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);

    // Held until the process ends, however long it runs.
    SingleInstanceGuard guard;
    if (!guard.Acquire()) {
        const QStringList arguments = QApplication::arguments();
        ShowFatal("Error", AlreadyRunningMessage(arguments.size() > 1 ? arguments[1] : QString()));
        return 1;
    }

    try {
        QFont::insertSubstitution("MS Sans Serif", "Liberation Sans");
        QFont::insertSubstitution("System", "Liberation Sans");

        auto* splash = new TfmSplashScreen;  // deletes itself when its timer fires
        // Qt paints a splash screen shown before the event loop runs within show() itself (it processes
        // the events for it), so it is on screen before any other window exists; a repaint would only
        // paint it a second time.
        splash->show();
        QApplication::processEvents();

        QApplication::setApplicationName("KESTO");
#ifdef KESTO_APP_ID
        // The desktop entry's name, so that a Wayland compositor matches the window to its entry and icon.
        QGuiApplication::setDesktopFileName(KESTO_APP_ID);
#endif
        QApplication::setWindowIcon(PngIcon(":/artwork/icon.png"));

        const QStringList arguments = QApplication::arguments();
        const std::string firstArgument = arguments.size() > 1 ? arguments[1].toStdString() : std::string();
        const std::string startFolder = QDir::toNativeSeparators(QDir::currentPath() + "/").toStdString();

        QtPrompts prompts;
        TfmWinMain mainWindow(prompts, startFolder, firstArgument, Today);
        prompts.SetParent(&mainWindow);
        mainWindow.show();
        app.exec();
        return 0;
    } catch (const std::exception& error) {
        ShowFatal("KESTO", QString::fromLocal8Bit(error.what()));
    } catch (...) {
        ShowFatal("KESTO", "An unexpected error ended the program.");
    }
    return 0;
}
