// Printer jobs on a real QPrinter, writing through Qt's own PDF print engine (the same QPrinter and
// painter path a printer queue gets), read back with poppler.
#include "shell/printer_jobs.h"

#include "canvas/canvas.h"
#include "core/subject_record.h"
#include "printing/qprint.h"
#include "printing/scrrept.h"
#include "support/process_run.h"

#include <gtest/gtest.h>

#include <QMarginsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPrinter>

#include <filesystem>
#include <memory>
#include <string>

namespace {

class PrinterJobsTest : public CliTest {
  protected:
    // A letter printer at 1200 dpi with quarter-inch margins, printing to `file`, asked for `copies`.
    std::unique_ptr<QPrinter> Printer(const std::string& file, int copies) const {
        auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
        printer->setOutputFormat(QPrinter::PdfFormat);
        printer->setOutputFileName(QString::fromStdString(file));
        printer->setPageLayout(QPageLayout(QPageSize(QPageSize::Letter), QPageLayout::Portrait,
                                           QMarginsF(0.25, 0.25, 0.25, 0.25), QPageLayout::Inch));
        printer->setCopyCount(copies);
        return printer;
    }
    std::string PdfInfo(const std::string& pdf) const {
        const ProcessRun run = Exec("pdfinfo", {pdf});
        EXPECT_EQ(run.Exit, 0) << run.Err;
        return run.Out;
    }
};

TEST_F(PrinterJobsTest, EachJobIsOneDocumentOnThePrintableAreaAndCopiesAreJobs) {
    ResetSubjectRecord({2024, 3, 5});
    WriteTextField(CurrentSubjectRecord.LastName, "Nieminen");
    const std::string file = Out("queue.pdf");
    auto printer = Printer(file, 3);
    QPrinter* device = printer.get();
    PrinterJobs jobs(std::move(printer), device->copyCount());
    EXPECT_EQ(jobs.Copies(), 3);
    EXPECT_EQ(device->copyCount(), 1) << "the printer would print every job three times";

    int width = 0, height = 0;
    jobs.Run(QuestionnaireJobTitle, [&](Canvas& canvas) {
        width = canvas.Width();
        height = canvas.Height();
        DrawQuestionnaire(canvas, true, true);
    });
    // Letter at 1200 dpi less a quarter inch (300 pixels) on every side.
    EXPECT_EQ(width, 10200 - 600);
    EXPECT_EQ(height, 13200 - 600);
    std::string info = PdfInfo(file);
    EXPECT_NE(info.find("Pages:           4"), std::string::npos) << info;
    EXPECT_NE(info.find("Title:           KESTO questionnaire"), std::string::npos) << info;
    const std::string text = Exec("pdftotext", {file, "-"}).Out;
    EXPECT_NE(text.find("Nieminen"), std::string::npos);

    // The next job on the same printer is a document of its own, with its own name.
    jobs.Run(ScoreReportJobTitle, [](Canvas& canvas) {
        DrawScoreReport(canvas, {NormSet::Linear, "NIEMINEN.KSQ", "March 5, 2024", '.'});
    });
    info = PdfInfo(file);
    EXPECT_NE(info.find("Pages:           1"), std::string::npos) << info;
    EXPECT_NE(info.find("Title:           KESTO score report"), std::string::npos) << info;
}

}  // namespace
