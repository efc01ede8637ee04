// Print jobs on a real printer through QPrintDialog and QPrinter.
#include "shell/printer_jobs.h"

#include "canvas/qt_canvas.h"

#include <QPageLayout>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>

#include <algorithm>
#include <stdexcept>

PrinterJobs::PrinterJobs(std::unique_ptr<QPrinter> printer, int copies)
    : printer_(std::move(printer)), copies_(std::max(1, copies)) {
    // The jobs are repeated instead, so a copy is never printed twice over.
    printer_->setCopyCount(1);
}

PrinterJobs::~PrinterJobs() = default;

void PrinterJobs::Run(std::string_view title, const std::function<void(Canvas&)>& draw) {
    QPrinter& printer = *printer_;
    printer.setDocName(QString::fromStdString(std::string(title)));
    // The printable area is the page less the printer's margins; drawing in full-page mode with the
    // origin moved by the margins keeps Qt from snapping the margins to whole points.
    const QPageLayout layout = printer.pageLayout();
    const int resolution = printer.resolution();
    const QRect full = layout.fullRectPixels(resolution);
    const QMargins margins = layout.marginsPixels(resolution);
    printer.setFullPage(true);

    QPainter painter;
    if (!painter.begin(&printer))
        throw std::runtime_error("The printer \"" + printer.printerName().toStdString() +
                                 "\" could not start the print job.");
    QtCanvas canvas(painter, full.width() - margins.left() - margins.right(),
                    full.height() - margins.top() - margins.bottom(), QPoint(margins.left(), margins.top()));
    canvas.SetNewPageHandler([&printer] {
        if (!printer.newPage()) throw std::runtime_error("The printer could not start a new page.");
    });
    try {
        canvas.BeginDocument(title);
        draw(canvas);
        canvas.EndDocument();
    } catch (...) {
        printer.abort();
        throw;
    }
    if (!painter.end()) throw std::runtime_error("The print job could not be handed to the printer.");
}

std::unique_ptr<PrintJobs> AskPrinterWithDialog(QWidget* parent) {
    auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    QPrintDialog dialog(printer.get(), parent);
    if (dialog.exec() != QDialog::Accepted) return nullptr;
    const int copies = printer->copyCount();
    return std::make_unique<PrinterJobs>(std::move(printer), copies);
}
