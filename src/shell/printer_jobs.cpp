// Print jobs on a real printer through QPrintDialog and QPrinter, and the preview over the same jobs.
#include "shell/printer_jobs.h"

#include "canvas/qt/qt_canvas.h"

#include <QAction>
#include <QGuiApplication>
#include <QPageLayout>
#include <QPainter>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QScreen>
#include <QToolBar>

#include <algorithm>
#include <exception>
#include <stdexcept>
#include <string>

std::unique_ptr<QPrinter> MakePrinter() {
    return std::make_unique<QPrinter>(QPrinter::HighResolution);
}

void RunPrinterJob(QPrinter& printer, std::string_view title, const std::function<void(Canvas&)>& draw) {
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

PrinterJobs::PrinterJobs(std::unique_ptr<QPrinter> printer, int copies)
    : printer_(std::move(printer)), copies_(std::max(1, copies)) {
    // The jobs are repeated instead, so a copy is never printed twice over.
    printer_->setCopyCount(1);
}

PrinterJobs::~PrinterJobs() = default;

void PrinterJobs::Run(std::string_view title, const std::function<void(Canvas&)>& draw) {
    RunPrinterJob(*printer_, title, draw);
}

std::unique_ptr<PrintJobs> AskPrinterWithDialog(QWidget* parent, bool toFile) {
    std::unique_ptr<QPrinter> printer = MakePrinter();
    QPrintDialog dialog(printer.get(), parent);
    // Printing to a file means a file browser.
    dialog.setOption(QAbstractPrintDialog::PrintToFile, toFile);
    if (dialog.exec() != QDialog::Accepted) return nullptr;
    const int copies = printer->copyCount();
    return std::make_unique<PrinterJobs>(std::move(printer), copies);
}

namespace {

// The preview's own tool bar, whose last action is its Print button (Qt has kept this order since
// the dialog first appeared). Nothing else identifies the button but its translated text.
QToolBar* PreviewToolBar(QPrintPreviewDialog& dialog) {
    return dialog.findChild<QToolBar*>();
}

}  // namespace

void ShowPrintPreview(QWidget* parent, std::string_view title, const std::function<void(Canvas&)>& draw,
                      const std::function<bool()>& print) {
    const std::unique_ptr<QPrinter> printer = MakePrinter();
    printer->setDocName(QString::fromStdString(std::string(title)));  // the preview's caption names it
    QPrintPreviewDialog dialog(printer.get(), parent);

    // Exceptions must not cross Qt's signal delivery: keep the first one, close, rethrow below.
    std::exception_ptr failure;
    const auto guarded = [&dialog, &failure](const std::function<void()>& step) {
        try {
            step();
        } catch (...) {
            if (!failure) failure = std::current_exception();
            QMetaObject::invokeMethod(&dialog, &QDialog::reject, Qt::QueuedConnection);
        }
    };
    QObject::connect(&dialog, &QPrintPreviewDialog::paintRequested, &dialog,
                     [&](QPrinter* target) { guarded([&] { RunPrinterJob(*target, title, draw); }); });

    QToolBar* toolBar = PreviewToolBar(dialog);
    if (!toolBar || toolBar->actions().isEmpty())
        throw std::logic_error("The print preview has no Print button to print with.");
    QAction* printAction = toolBar->actions().back();
    // Qt's own Print would print the preview's pages once with the dialog's copy count; print the
    // jobs the Print command runs instead, one per copy.
    QObject::disconnect(printAction, nullptr, &dialog, nullptr);
    QObject::connect(printAction, &QAction::triggered, &dialog, [&] {
        guarded([&] {
            if (print()) dialog.accept();
        });
    });
    // The layouts are portrait pages whose paper the print dialog chooses; a landscape page or a page
    // set up here would show what the printer does not get. No translator is loaded, so the texts are Qt's.
    for (QAction* action : toolBar->actions()) {
        const QString text = action->text();
        if (text == "Portrait" || text == "Landscape" || text == "Page setup") action->setVisible(false);
    }

    // Tall enough to read a whole page, and wide enough for the whole tool bar.
    if (const QScreen* screen = parent ? parent->screen() : QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        const int height = area.height() * 9 / 10;
        const int width = std::max(height * 4 / 5, toolBar->sizeHint().width() + 32);
        dialog.resize(std::min(area.width(), width), height);
    }

    dialog.exec();
    if (failure) std::rethrow_exception(failure);
}
