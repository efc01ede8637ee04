// The real Prompts: Qt's file dialogs, message boxes and the print dialog.
#pragma once

#include "files/prompts.h"

#include <QString>

class QFileDialog;
class QWidget;

inline constexpr const char* SubjectFileFilter = "KESTO Files (*.KSQ)";
inline constexpr const char* PdfFileFilter = "PDF Files (*.pdf)";
inline constexpr const char* JsonFileFilter = "FHIR JSON Files (*.json)";
inline constexpr const char* CsvFileFilter = "CSV Files (*.csv)";

// The file dialog the open and save commands use, set up but not shown: the title, the one filter, the
// default suffix and Qt's own dialog (whose filter matches without regard to case, so *.ksq shows too).
void ConfigureFileDialog(QFileDialog& dialog, const QString& title, FileKind kind, bool save);

class QtPrompts : public Prompts {
  public:
    explicit QtPrompts(QWidget* parent = nullptr) : parent_(parent) {}
    void SetParent(QWidget* parent) { parent_ = parent; }

    SaveAnswer AskToSaveChanges() override;
    ChangedFileAnswer AskOverwriteChangedFile(std::string_view text) override;
    std::optional<std::string> AskOpenFile(std::string_view title, const std::string& folder) override;
    std::optional<std::string> AskOpenFileOfKind(std::string_view title, const std::string& folder,
                                                 FileKind kind) override;
    std::optional<std::vector<std::string>> AskOpenFiles(std::string_view title,
                                                         const std::string& folder) override;
    std::optional<std::string> AskSaveFile(std::string_view title, const std::string& folder,
                                           const std::string& initialName, FileKind kind) override;
    std::unique_ptr<PrintJobs> AskPrinter() override;
    void ShowError(std::string_view text) override;
    void ShowInformation(std::string_view text) override;
    void SetPatientLock(bool locked) override { locked_ = locked; }

  private:
    QWidget* parent_;
    bool locked_ = false;
};
