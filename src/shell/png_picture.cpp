// Reading the program's pictures with libpng straight from the resources, and decoding them ahead of need.
#include "shell/png_picture.h"

#include <QResource>
#include <QtGlobal>

#include <png.h>

#include <system_error>
#include <utility>

namespace {

// The one preload PngPicture takes from; set and cleared on the main thread.
PicturePreload* runningPreload = nullptr;

// Qt's ARGB32 holds a pixel as one 32-bit 0xAARRGGBB word, so its bytes run the other way round on a
// little-endian machine.
constexpr png_uint_32 QtArgb32Layout = Q_BYTE_ORDER == Q_LITTLE_ENDIAN ? PNG_FORMAT_BGRA : PNG_FORMAT_ARGB;

std::map<QString, QImage> DecodeAll(const std::vector<QString>& paths) {
    std::map<QString, QImage> images;
    for (const QString& path : paths) images[path] = DecodePngPicture(path);
    return images;
}

}  // namespace

QImage DecodePngPicture(const QString& path) {
    const QResource resource(path);
    if (!resource.isValid()) return {};
    return DecodePng(resource.uncompressedData());
}

QImage DecodePng(const QByteArray& bytes) {
    // libpng's simplified reader keeps its errors to itself (no longjmp through our frames) and turns
    // every kind of PNG into 8-bit colour with alpha, not premultiplied, as Qt's ARGB32 wants.
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&png, bytes.constData(), static_cast<size_t>(bytes.size())))
        return {};
    png.format = QtArgb32Layout;
    QImage image(static_cast<int>(png.width), static_cast<int>(png.height), QImage::Format_ARGB32);
    if (image.isNull()) {
        png_image_free(&png);
        return {};
    }
    if (!png_image_finish_read(&png, nullptr, image.bits(), static_cast<png_int_32>(image.bytesPerLine()),
                               nullptr)) {
        png_image_free(&png);
        return {};
    }
    return image;
}

QPixmap PngPicture(const QString& path) {
    QImage image = runningPreload ? runningPreload->Take(path) : QImage();
    if (image.isNull()) image = DecodePngPicture(path);
    return QPixmap::fromImage(std::move(image));
}

QIcon PngIcon(const QString& path) {
    return QIcon(PngPicture(path));
}

PicturePreload::PicturePreload(std::vector<QString> paths) {
    auto decode = [paths = std::move(paths)] { return DecodeAll(paths); };
    try {
        decoding_ = std::async(std::launch::async, decode);
    } catch (const std::system_error&) {
        // No thread to be had: the pictures are decoded when first asked for.
        decoding_ = std::async(std::launch::deferred, std::move(decode));
    }
    runningPreload = this;
}

PicturePreload::~PicturePreload() {
    if (runningPreload == this) runningPreload = nullptr;
    if (decoding_.valid()) decoding_.wait();
}

QImage PicturePreload::Take(const QString& path) {
    if (!waited_) {
        waited_ = true;
        decoded_ = decoding_.get();
    }
    const auto found = decoded_.find(path);
    if (found == decoded_.end()) return {};
    QImage image = std::move(found->second);
    decoded_.erase(found);
    return image;
}
