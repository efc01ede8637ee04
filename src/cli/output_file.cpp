// Output files of kesto-cli: the same-file check against the inputs, and the messages of the one writer.
#include "cli/output_file.h"

#include "canvas/qt/qt_canvas.h"
#include "cli/options.h"
#include "exports/json_string.h"
#include "files/atomic_file.h"

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageWriter>
#include <QPainter>

#include <system_error>

namespace fs = std::filesystem;

namespace {

// As the system says it, with any stray bytes of a name made readable.
std::string Shown(const fs::path& path) {
    return "\"" + ValidUtf8(path.string()) + "\"";
}

}  // namespace

void RefuseOutputOverInput(const fs::path& output, const std::vector<fs::path>& inputs) {
    for (const fs::path& input : inputs) {
        std::error_code ec;
        if (fs::equivalent(output, input, ec) && !ec)
            throw UsageProblem("the output " + Shown(output) + " is the input " + Shown(input) +
                               ": writing it would destroy the input");
    }
}

void WriteOutputFile(const fs::path& path, std::string_view bytes, const std::string& what) {
    try {
        WriteFileAtomically(path, bytes);
    } catch (const FileWriteError& e) {
        throw OutputFileError(what + " " + Shown(path) + ": " + e.Reason() + ".");
    }
}

void WritePngFile(const fs::path& path, int width, int height, const std::function<void(Canvas&)>& draw) {
    QImage image(width, height, QImage::Format_RGB32);
    if (image.isNull())
        throw OutputFileError("cannot make a " + std::to_string(width) + " x " + std::to_string(height) +
                              " image");
    // 96 dots per inch, the screen's resolution; a QImage's default of 72 would shrink every font.
    image.setDotsPerMeterX(3780);
    image.setDotsPerMeterY(3780);
    image.fill(Qt::white);
    {
        QPainter painter(&image);
        QtCanvas canvas(painter, width, height);
        draw(canvas);
    }

    // Encoded here and written by our own writer, so the file gets exactly the name given (Qt would
    // re-encode a name that is not UTF-8) and a failed write leaves nothing half done.
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "png");
    if (!writer.write(image))
        throw OutputFileError("cannot make the PNG image: " + writer.errorString().toStdString());
    WriteOutputFile(path, std::string_view(png.constData(), static_cast<std::size_t>(png.size())),
                    "Cannot write the PNG file");
}
