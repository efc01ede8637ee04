// The program's own pictures (Qt resources), read as PNG without consulting the image plug-ins.
#pragma once

#include <QIcon>
#include <QPixmap>
#include <QString>

// The PNG picture at path (":/artwork/splash.png"); a null pixmap when it cannot be read.
QPixmap PngPicture(const QString& path);
// The same picture as an icon, every mode drawn from it.
QIcon PngIcon(const QString& path);
