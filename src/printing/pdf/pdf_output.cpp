// PDF output through QtCanvas on a QPdfWriter, made in memory and written by the files' whole-file writer.
#include "printing/pdf/pdf_output.h"

#include "canvas/qt/qt_canvas.h"
#include "files/atomic_file.h"
#include "files/file_system.h"

#include <QBuffer>
#include <QMarginsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>

namespace {

// The printable area the layouts are designed for: US Letter at 600 dpi less the (150, 120) margins.
constexpr int Resolution = 600;
constexpr int PageWidth = 4800;
constexpr int PageHeight = 6360;
const QPoint PageOrigin(150, 120);

[[noreturn]] void Fail(const std::string& path, const QString& reason) {
    throw PdfError("Cannot write the PDF file \"" + path + "\": " + reason.toStdString());
}

// Draws one document onto the device; the reason when it could not be made, else nothing.
QString DrawPdf(QIODevice& device, std::string_view title, const std::function<void(Canvas&)>& draw) {
    QPdfWriter writer(&device);
    writer.setResolution(Resolution);
    // Qt snaps margins to whole points, so the page has none and the canvas offsets its origin.
    writer.setPageLayout(
        QPageLayout(QPageSize(QPageSize::Letter), QPageLayout::Portrait, QMarginsF(0, 0, 0, 0)));
    writer.setTitle(QString::fromStdString(std::string(title)));
    writer.setCreator(QStringLiteral("KESTO"));

    QPainter painter;
    if (!painter.begin(&writer)) return QStringLiteral("the PDF page could not be started");
    QtCanvas canvas(painter, PageWidth, PageHeight, PageOrigin);
    canvas.SetNewPageHandler([&writer] { writer.newPage(); });
    canvas.BeginDocument(title);
    draw(canvas);
    canvas.EndDocument();
    if (!painter.end()) return QStringLiteral("the PDF document could not be finished");
    return {};
}

}  // namespace

void WritePdf(const std::string& path, std::string_view title, const std::function<void(Canvas&)>& draw) {
    // Made whole in memory, then written by the one writer of whole files, which keeps the old file's
    // mode, group and other names and leaves it as it was when writing fails.
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    if (const QString problem = DrawPdf(buffer, title, draw); !problem.isEmpty()) Fail(path, problem);
    const QByteArray& document = buffer.data();
    try {
        WriteFileAtomically(PathFromUtf8(path), std::string_view(document.constData(),
                                                                 static_cast<std::size_t>(document.size())));
    } catch (const FileWriteError& e) {
        Fail(path, QString::fromStdString(e.Reason()));
    }
}

std::string PdfDocument(std::string_view title, const std::function<void(Canvas&)>& draw) {
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    if (const QString problem = DrawPdf(buffer, title, draw); !problem.isEmpty())
        throw PdfError("Cannot make the PDF document: " + problem.toStdString());
    return buffer.data().toStdString();
}
