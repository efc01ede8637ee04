// The program's own pictures (Qt resources), decoded by libpng itself, optionally ahead of need on a thread.
#pragma once

#include <QByteArray>
#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QString>

#include <future>
#include <map>
#include <vector>

// The PNG picture at path (":/artwork/splash.png") as an image in Qt's ARGB32 format; a null image when
// it cannot be read. Neither Qt's image reader nor its plug-ins take part, so this is safe on any thread
// and before the QApplication exists.
QImage DecodePngPicture(const QString& path);
// The same for the bytes of a PNG file; a null image when they are not a whole PNG picture.
QImage DecodePng(const QByteArray& bytes);

// The picture as a pixmap: taken from the running PicturePreload when it holds it, else decoded now.
QPixmap PngPicture(const QString& path);
// The same picture as an icon, every mode drawn from it.
QIcon PngIcon(const QString& path);

// Decodes pictures on a thread of its own from the moment it is made, so that the first windows find
// them ready instead of decoding them on the main thread. Make one in main() before the QApplication;
// while it lives, PngPicture takes each picture it holds from it (once: a later call decodes again).
// Only the main thread may call PngPicture while one exists.
class PicturePreload {
  public:
    explicit PicturePreload(std::vector<QString> paths);
    ~PicturePreload();
    PicturePreload(const PicturePreload&) = delete;
    PicturePreload& operator=(const PicturePreload&) = delete;

    // The picture at path, moved out of the preload; a null image when it was not preloaded (or was
    // taken already).
    QImage Take(const QString& path);

  private:
    std::future<std::map<QString, QImage>> decoding_;
    std::map<QString, QImage> decoded_;
    bool waited_ = false;
};
