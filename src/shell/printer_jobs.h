// Print jobs on a real printer: the print dialog, one QPrinter job per copy, and the print preview.
#pragma once

#include "files/prompts.h"

#include <functional>
#include <memory>
#include <string_view>

class QPrinter;
class QWidget;

// The printer the print dialog and the print preview start from: high resolution, the system's default.
std::unique_ptr<QPrinter> MakePrinter();

// Draws one document on the printer as one job: full-page mode, the canvas offset by the printer's own
// margins and reporting its printable area, the job named after its title.
void RunPrinterJob(QPrinter& printer, std::string_view title, const std::function<void(Canvas&)>& draw);

// Runs jobs on a printer the user chose. The printer's copy count is set back to 1 so each job prints
// once; Copies() tells how many jobs to run.
class PrinterJobs : public PrintJobs {
  public:
    PrinterJobs(std::unique_ptr<QPrinter> printer, int copies);
    ~PrinterJobs() override;
    int Copies() const override { return copies_; }
    void Run(std::string_view title, const std::function<void(Canvas&)>& draw) override;

  private:
    std::unique_ptr<QPrinter> printer_;
    int copies_;
};

// Shows the print dialog, offering to print to a file only when `toFile`; nullptr when it is cancelled.
std::unique_ptr<PrintJobs> AskPrinterWithDialog(QWidget* parent, bool toFile = true);

// Shows the print preview of one document, drawn by `draw` on a printer from MakePrinter() through
// RunPrinterJob, so the preview shows what the printer gets. Its Print button runs `print`, which
// returns true when it printed (the preview then closes) and false when its dialog was cancelled.
// Returns when the preview is closed; an error of `draw` or `print` closes it and is thrown here.
void ShowPrintPreview(QWidget* parent, std::string_view title, const std::function<void(Canvas&)>& draw,
                      const std::function<bool()>& print);
