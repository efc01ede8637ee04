// The KESTO desktop program: single-instance guard, splash, the windows in order, the message loop.
#include "canvas/qt/qt_canvas.h"
#include "core/real_date.h"
#include "shell/png_picture.h"
#include "shell/qt_prompts.h"
#include "shell/single_instance.h"
#include "shell/splash.h"
#include "shell/startup.h"
#include "shell/winmain.h"

#include <QApplication>
#include <QDir>
#include <QScopeGuard>
#include <QThread>

#include <future>
#include <memory>
#include <system_error>
#include <utility>
#include <vector>

namespace {

// Taking the lock writes the lock file and syncs it to disk, a few milliseconds that need nothing of
// the QApplication: done on a thread of its own while the QApplication is built.
std::future<bool> AcquireBesideStartUp(SingleInstanceGuard& guard) {
    const auto acquire = [&guard] { return guard.Acquire(); };
    try {
        return std::async(std::launch::async, acquire);
    } catch (const std::system_error&) {
        return std::async(std::launch::deferred, acquire);
    }
}

}  // namespace

int main(int argc, char** argv) {
    // Qt takes the first thread that asks for its thread data as the main thread; the lock below is taken
    // on a thread of its own that would otherwise win that race on a busy machine.
    QThread::currentThread();
    FontWarmUp fonts;
    // The first windows' pictures, decoded while the QApplication is built.
    std::vector<QString> pictures = TfmSplashScreen::Pictures();
    for (QString& path : TfmWinMain::PicturesOfConstruction()) pictures.push_back(std::move(path));
    const PicturePreload preload(std::move(pictures));
    // Held until the process ends, however long it runs.
    SingleInstanceGuard guard;
    std::future<bool> acquired = AcquireBesideStartUp(guard);

    QApplication app(argc, argv);
    const auto waitForFonts = qScopeGuard([&fonts] { fonts.Wait(); });  // before the QApplication goes
    if (!acquired.get()) {
        const QStringList arguments = QApplication::arguments();
        ShowFatalError("Error", AlreadyRunningMessage(arguments.size() > 1 ? arguments[1] : QString()));
        return 1;
    }

    InstallFontSubstitutions();
    fonts.ApplicationReady();
#ifdef KESTO_APP_ID
    // The desktop entry's name, so that a Wayland compositor matches the window to its entry and icon.
    QGuiApplication::setDesktopFileName(KESTO_APP_ID);
#endif

    QtPrompts prompts;
    return RunDesktopProgram([&prompts] {
        const QStringList arguments = QApplication::arguments();
        const std::string firstArgument = arguments.size() > 1 ? arguments[1].toStdString() : std::string();
        const std::string startFolder = QDir::toNativeSeparators(QDir::currentPath() + "/").toStdString();
        auto mainWindow = std::make_unique<TfmWinMain>(prompts, startFolder, firstArgument, LocalToday);
        prompts.SetParent(mainWindow.get());
        mainWindow->show();
        return std::unique_ptr<QWidget>(std::move(mainWindow));
    });
}
