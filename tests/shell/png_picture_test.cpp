// The pictures decoded by libpng are Qt's own pixel for pixel; the preload names real pictures and hands each
// out once; a damaged or missing picture comes out null.
#include "shell/png_picture.h"

#include "shell/splash.h"
#include "shell/winmain.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageReader>

#include <vector>

namespace {

std::vector<QString> ArtworkPaths() {
    std::vector<QString> paths;
    for (const QString& name : QDir(":/artwork").entryList({"*.png"}, QDir::Files, QDir::Name))
        paths.push_back(":/artwork/" + name);
    return paths;
}

// The picture as Qt's own PNG reader gives it, in the format the program's decoder gives.
QImage ReadByQt(const QString& path) {
    QImageReader reader(path, "png");
    return reader.read().convertToFormat(QImage::Format_ARGB32);
}

QByteArray FileBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

TEST(PngPictureTest, EveryArtworkPictureDecodesToQtsOwnPixels) {
    const std::vector<QString> paths = ArtworkPaths();
    ASSERT_GE(paths.size(), 10u);
    for (const QString& path : paths) {
        SCOPED_TRACE(path.toStdString());
        const QImage decoded = DecodePngPicture(path);
        ASSERT_FALSE(decoded.isNull());
        EXPECT_EQ(decoded.format(), QImage::Format_ARGB32);
        EXPECT_EQ(decoded, ReadByQt(path));
        EXPECT_EQ(PngPicture(path).toImage(), QPixmap::fromImage(ReadByQt(path)).toImage());
    }
}

TEST(PngPictureTest, ThePicturesNamedForThePreloadAreTheOnesTheFirstWindowsRead) {
    std::vector<QString> named = TfmSplashScreen::Pictures();
    for (const QString& path : TfmWinMain::PicturesOfConstruction()) named.push_back(path);
    ASSERT_EQ(named.size(), 10u);  // the splash, the window icon and the tool bar's eight
    for (const QString& path : named) EXPECT_FALSE(DecodePngPicture(path).isNull()) << path.toStdString();
}

TEST(PngPictureTest, DamagedOrMissingPicturesAreNull) {
    const QByteArray whole = FileBytes(":/artwork/splash.png");
    ASSERT_FALSE(DecodePng(whole).isNull());
    struct Case {
        const char* what;
        QByteArray bytes;
    };
    QByteArray corrupted = whole;
    corrupted[corrupted.size() / 2] = static_cast<char>(corrupted[corrupted.size() / 2] ^ 0x5a);
    const Case cases[] = {
        {"empty", QByteArray()},
        {"signature only", whole.left(8)},
        {"header only", whole.left(33)},
        {"cut in the pixel data", whole.left(whole.size() / 2)},
        {"pixel data corrupted", corrupted},
        {"not a PNG at all", QByteArray("GIF89a not a png picture at all, not even close")},
    };
    for (const Case& c : cases) EXPECT_TRUE(DecodePng(c.bytes).isNull()) << c.what;
    EXPECT_TRUE(DecodePngPicture(":/artwork/no-such-picture.png").isNull());
    EXPECT_TRUE(PngPicture(":/artwork/no-such-picture.png").isNull());
}

TEST(PngPictureTest, PreloadHandsOutEachPictureOnceAndTheRestAreDecodedAsBefore) {
    const QString splash = ":/artwork/splash.png";
    const QString icon = ":/artwork/icon.png";
    const QString about = ":/artwork/about.png";
    {
        PicturePreload preload({splash, icon, ":/artwork/no-such-picture.png"});
        EXPECT_EQ(PngPicture(splash).toImage(), QPixmap::fromImage(ReadByQt(splash)).toImage());
        // Taken once: the preload no longer holds it, and the picture is decoded anew.
        EXPECT_TRUE(preload.Take(splash).isNull());
        EXPECT_EQ(PngPicture(splash).toImage(), QPixmap::fromImage(ReadByQt(splash)).toImage());
        // Not preloaded: decoded when asked for.
        EXPECT_EQ(PngPicture(about).toImage(), QPixmap::fromImage(ReadByQt(about)).toImage());
        EXPECT_TRUE(PngPicture(":/artwork/no-such-picture.png").isNull());
        EXPECT_EQ(preload.Take(icon), ReadByQt(icon));
    }
    // With the preload gone, pictures are decoded as before.
    EXPECT_EQ(PngPicture(icon).toImage(), QPixmap::fromImage(ReadByQt(icon)).toImage());
}

}  // namespace
