// The Reports menu's commands: print dialog, record refresh, one job per copy, PDF export, print preview.
#include "shell/print_commands.h"

#include "core/subject_record.h"
#include "printing/pdf/pdf_output.h"
#include "printing/pdf/report_locale.h"
#include "printing/qprint.h"
#include "printing/scrrept.h"
#include "shell/printer_jobs.h"

#include <QFileInfo>

namespace {

// Carries out one menu command by choosing where the output goes and then drawing on it.
// RunReportCommand gets the target first, a printer or a PDF path from the prompts or else the
// preview window, and a cancelled prompt ends the command there. refreshRecord then brings the
// shared CurrentSubjectRecord up to date, and the two job runners draw from it once per copy.
// Drawing or reading the form before the refresh would use old answers; blank questionnaires need
// no record and skip it.
void RunQuestionnaireJobs(PrintJobs& jobs, bool filled, bool formA) {
    for (int copy = 0; copy < jobs.Copies(); ++copy)
        jobs.Run(QuestionnaireJobTitle, [=](Canvas& canvas) { DrawQuestionnaire(canvas, filled, formA); });
}

void RunReportJobs(PrintJobs& jobs, NormSet norms) {
    for (int copy = 0; copy < jobs.Copies(); ++copy) {
        // Each copy is drawn from the record as it is at that moment, dated when it is drawn.
        const ReportInputs inputs = SystemReportInputs(norms, CurrentFileName);
        // The lambda holds inputs by reference, which works because PrinterJobs::Run finishes
        // drawing before it returns; a Run that put the drawing off would need a copy.
        jobs.Run(ScoreReportJobTitle, [&inputs](Canvas& canvas) { DrawScoreReport(canvas, inputs); });
    }
}

// Where the export dialog starts: beside the subject's file, named after it.
std::string SuggestedPdfName(std::string_view suffix) {
    // DataPath is joined without a separator, so it has to end in one.
    if (CurrentFilePath.empty()) return DataPath + "KESTO " + std::string(suffix) + ".pdf";
    const QFileInfo info(QString::fromStdString(CurrentFilePath));
    // Only the last extension is dropped: "/home/a/smith.2.KSQ" with "scores" gives
    // "/home/a/smith.2 scores.pdf".
    return (info.path() + "/" + info.completeBaseName()).toStdString() + " " + std::string(suffix) + ".pdf";
}

bool CurrentFormA() {
    // Any value other than 1 is drawn as the other form.
    return CurrentSubjectRecord.FormA == 1;
}

}  // namespace

void RunReportCommand(ReportCommand command, Prompts& prompts, NormSet displayNorms,
                      const std::function<void()>& refreshRecord, QWidget* dialogParent) {
    switch (command) {
        case ReportCommand::BlankQuestionnaireA:
        case ReportCommand::BlankQuestionnaireB: {
            const std::unique_ptr<PrintJobs> jobs = prompts.AskPrinter();
            if (!jobs) return;
            RunQuestionnaireJobs(*jobs, false, command == ReportCommand::BlankQuestionnaireA);
            return;
        }
        case ReportCommand::CurrentQuestionnaire: {
            const std::unique_ptr<PrintJobs> jobs = prompts.AskPrinter();
            if (!jobs) return;
            refreshRecord();
            // CurrentFormA() reads the record, so it has to come after the refresh, which may
            // change the form.
            RunQuestionnaireJobs(*jobs, true, CurrentFormA());
            return;
        }
        case ReportCommand::CurrentScores: {
            const std::unique_ptr<PrintJobs> jobs = prompts.AskPrinter();
            if (!jobs) return;
            refreshRecord();
            RunReportJobs(*jobs, displayNorms);
            return;
        }
        case ReportCommand::ExportScoresPdf: {
            const auto path = prompts.AskSaveFile("Export Current Subject Scores as PDF", "",
                                                  SuggestedPdfName("scores"), FileKind::Pdf);
            if (!path) return;
            refreshRecord();
            PdfPrintJobs jobs(*path);
            RunReportJobs(jobs, displayNorms);
            return;
        }
        case ReportCommand::ExportQuestionnairePdf: {
            const auto path = prompts.AskSaveFile("Export Current Subject Questionnaire as PDF", "",
                                                  SuggestedPdfName("questionnaire"), FileKind::Pdf);
            if (!path) return;
            refreshRecord();
            PdfPrintJobs jobs(*path);
            RunQuestionnaireJobs(jobs, true, CurrentFormA());
            return;
        }
        case ReportCommand::PreviewScores: {
            // No prompt comes before a preview, so the record is refreshed even if the user closes
            // the window without printing.
            refreshRecord();
            // Dated and named as a job printed now; the Print button draws its jobs afresh.
            const ReportInputs inputs = SystemReportInputs(displayNorms, CurrentFileName);
            ShowPrintPreview(
                dialogParent, ScoreReportJobTitle,
                [&inputs](Canvas& canvas) { DrawScoreReport(canvas, inputs); },
                [&] {
                    // Returning false after a cancelled printer dialog leaves the preview open.
                    // The record is not refreshed again here, so the jobs print what it has held
                    // since the preview opened.
                    const std::unique_ptr<PrintJobs> jobs = prompts.AskPrinter();
                    if (!jobs) return false;
                    RunReportJobs(*jobs, displayNorms);
                    return true;
                });
            return;
        }
        case ReportCommand::PreviewQuestionnaire: {
            refreshRecord();
            // Read once, so that the preview and the jobs its Print button runs use the same form.
            const bool formA = CurrentFormA();
            ShowPrintPreview(
                dialogParent, QuestionnaireJobTitle,
                [formA](Canvas& canvas) { DrawQuestionnaire(canvas, true, formA); },
                [&] {
                    const std::unique_ptr<PrintJobs> jobs = prompts.AskPrinter();
                    if (!jobs) return false;
                    RunQuestionnaireJobs(*jobs, true, formA);
                    return true;
                });
            return;
        }
    }
}
