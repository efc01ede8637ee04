// LazyExtensionIconStyle: bars made under it load no image plug-in, and their overflow icon, once drawn,
// is the platform style's own.
#include "shell/lazy_extension_icon_style.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLibraryInfo>
#include <QMainWindow>
#include <QMenuBar>
#include <QPixmap>
#include <QStyleFactory>
#include <QToolBar>

#include <memory>

namespace {

// Whether an image-format plug-in is loaded in this process (its library mapped).
bool ImagePluginLoaded() {
    QFile maps("/proc/self/maps");
    if (!maps.open(QIODevice::ReadOnly)) return false;
    return maps.readAll().contains("/imageformats/");
}

QImage Drawn(const QIcon& icon, QIcon::Mode mode) {
    return icon.pixmap(QSize(16, 16), mode).toImage();
}

TEST(StartupExtensionIconTest, BarsLoadNoImagePluginAndTheirIconIsTheStylesOwnWhenDrawn) {
    if (!QFile::exists("/proc/self/maps")) GTEST_SKIP() << "no /proc to see the loaded libraries in";
    ASSERT_FALSE(ImagePluginLoaded()) << "something before the test loaded an image plug-in";
    auto* style = new LazyExtensionIconStyle;
    QApplication::setStyle(style);  // the application owns it from here
    {
        QMainWindow window;
        window.menuBar()->addMenu("File");
        window.addToolBar("tools")->addAction("one");
        window.show();
        QApplication::processEvents();
        EXPECT_FALSE(ImagePluginLoaded());
    }

    // The platform's style, made apart, for its own icons.
    const std::unique_ptr<QStyle> platform(QStyleFactory::create(style->baseStyle()->name()));
    ASSERT_NE(platform, nullptr);
    for (const QStyle::StandardPixmap which :
         {QStyle::SP_ToolBarHorizontalExtensionButton, QStyle::SP_ToolBarVerticalExtensionButton}) {
        SCOPED_TRACE(which);
        const QIcon lazy = style->standardIcon(which);
        EXPECT_FALSE(lazy.isNull());
        for (const QIcon::Mode mode : {QIcon::Normal, QIcon::Disabled}) {
            const QImage own = Drawn(platform->standardIcon(which), mode);
            ASSERT_FALSE(own.isNull());
            EXPECT_EQ(Drawn(lazy, mode), own);
        }
    }
    // Reading the real icons went through the plug-ins, so the check above could have seen them.
    if (!QDir(QLibraryInfo::path(QLibraryInfo::PluginsPath) + "/imageformats").isEmpty()) {
        EXPECT_TRUE(ImagePluginLoaded());
    }
    // Any other icon is the platform style's at once.
    EXPECT_EQ(Drawn(style->standardIcon(QStyle::SP_ArrowUp), QIcon::Normal),
              Drawn(platform->standardIcon(QStyle::SP_ArrowUp), QIcon::Normal));
}

}  // namespace
