// A Prompts that answers from queues a test fills, logs every question, and records print jobs.
#pragma once

#include "canvas/recording_canvas.h"
#include "files/prompts.h"

#include <deque>
#include <optional>
#include <string>
#include <vector>

struct RecordedJob {
    std::string Title;
    std::vector<RecordedOp> Ops;
};

class ScriptedPrompts : public Prompts {
  public:
    // Answers, taken from the front; an empty queue answers Cancel / nothing / cancelled printer.
    std::deque<SaveAnswer> SaveAnswers;
    std::deque<ChangedFileAnswer> ChangedFileAnswers;
    std::deque<std::optional<std::string>> OpenAnswers;
    std::deque<std::optional<std::vector<std::string>>> OpenFilesAnswers;
    std::deque<std::optional<std::string>> SaveFileAnswers;
    std::deque<int> PrinterCopies;  // copies chosen in the print dialog; 0 cancels it

    // The texts of the changed-file questions, in order.
    std::vector<std::string> ChangedFileTexts;
    // What was asked, in order: "AskToSaveChanges", "AskOverwriteChangedFile", "AskOpenFile
    // <title>|<folder>", "AskOpenFiles <title>|<folder>", "AskSaveFile <title>|<initial name>", "AskPrinter".
    std::vector<std::string> Asked;
    // The folder each save dialog opened in, in order (empty: the platform's default).
    std::vector<std::string> SaveFolders;
    std::vector<std::string> Errors;
    std::vector<std::string> Informations;
    // Every print job run on a chosen printer, drawn on a RecordingCanvas of 4800 x 6360.
    std::vector<RecordedJob> Jobs;

    SaveAnswer AskToSaveChanges() override;
    ChangedFileAnswer AskOverwriteChangedFile(std::string_view text) override;
    std::optional<std::string> AskOpenFile(std::string_view title, const std::string& folder) override;
    std::optional<std::vector<std::string>> AskOpenFiles(std::string_view title,
                                                         const std::string& folder) override;
    std::optional<std::string> AskSaveFile(std::string_view title, const std::string& folder,
                                           const std::string& initialName, FileKind kind) override;
    std::unique_ptr<PrintJobs> AskPrinter() override;
    void ShowError(std::string_view text) override;
    void ShowInformation(std::string_view text) override;
    // Kept, not obeyed, so a test sees what the window itself shuts while the lock is on.
    void SetPatientLock(bool locked) override { PatientLock = locked; }
    bool PatientLock = false;
};
