// Print jobs on a real printer: the print dialog and one QPrinter job per copy.
#pragma once

#include "files/prompts.h"

#include <memory>

class QPrinter;
class QWidget;

// Runs jobs on a printer the user chose: full-page mode, the canvas offset by the printer's own
// margins and reporting its printable area, the job named after its title. The printer's copy count
// is set back to 1 so each job prints once; Copies() tells how many jobs to run.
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

// Shows the print dialog; nullptr when it is cancelled.
std::unique_ptr<PrintJobs> AskPrinterWithDialog(QWidget* parent);
