// Reading the program's pictures straight through Qt's built-in PNG decoder.
#include "shell/png_picture.h"

#include <QImage>
#include <QImageReader>

QPixmap PngPicture(const QString& path) {
    QImageReader reader(path, "png");
    // Even when told the format, a reader left to detect formats loads every image plug-in installed
    // to ask each whether it reads PNG, which costs start-up several milliseconds; without detection
    // it goes to the built-in decoder.
    reader.setAutoDetectImageFormat(false);
    return QPixmap::fromImage(reader.read());
}

QIcon PngIcon(const QString& path) {
    return QIcon(PngPicture(path));
}
