// Prompts: the one place where the program asks the user something. The real one uses Qt's dialogs;
// tests hand the main window a scripted one.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class Canvas;  // the drawing surface of a print job (canvas library)

enum class SaveAnswer { Yes, No, Cancel };

// The answer to a file changed on disk since it was loaded: overwrite it, save as a new file instead,
// or cancel the save.
enum class ChangedFileAnswer { Overwrite, SaveAsNew, Cancel };

// What a save dialog saves: subject files ("KESTO Files (*.KSQ)"), PDF documents, or the exports'
// FHIR JSON and CSV tables.
enum class FileKind { Subject, Pdf, Json, Csv };

// The printer chosen in the print dialog: its copy count and a way to run one job on it.
class PrintJobs {
  public:
    virtual ~PrintJobs() = default;
    virtual int Copies() const = 0;
    // Runs one print job: begin document with the title, draw, end document.
    virtual void Run(std::string_view title, const std::function<void(Canvas&)>& draw) = 0;
};

class Prompts {
  public:
    virtual ~Prompts() = default;
    // "You have unsaved changes in the current file.  Would you like to save before continuing?"
    virtual SaveAnswer AskToSaveChanges() = 0;
    // The file about to be overwritten changed on disk since it was loaded: `text` says which and
    // whether its content was kept; the buttons Overwrite, Save as New File... and Cancel.
    virtual ChangedFileAnswer AskOverwriteChangedFile(std::string_view text) = 0;
    // The open dialog; nothing when cancelled.
    virtual std::optional<std::string> AskOpenFile(std::string_view title, const std::string& folder) = 0;
    // The open dialog for a file of another kind (a FHIR response); by default the one above.
    virtual std::optional<std::string> AskOpenFileOfKind(std::string_view title, const std::string& folder,
                                                         FileKind kind) {
        (void)kind;
        return AskOpenFile(title, folder);
    }
    // The open dialog choosing one or more subject files; nothing when cancelled. Prompts that cannot
    // offer it answer as a cancelled dialog.
    virtual std::optional<std::vector<std::string>> AskOpenFiles(std::string_view title,
                                                                 const std::string& folder) {
        (void)title;
        (void)folder;
        return std::nullopt;
    }
    // The save dialog, opening in `folder` (the platform's default when empty) with the name preset:
    // adds the kind's extension to a name typed without one and asks before overwriting the file as
    // it will be written; nothing when cancelled.
    virtual std::optional<std::string> AskSaveFile(std::string_view title, const std::string& folder,
                                                   const std::string& initialName, FileKind kind) = 0;
    // The print dialog; nullptr when cancelled.
    virtual std::unique_ptr<PrintJobs> AskPrinter() = 0;
    // An error box captioned "KESTO".
    virtual void ShowError(std::string_view text) = 0;
    // An information box captioned "KESTO".
    virtual void ShowInformation(std::string_view text) = 0;
    // The patient lock (a patient answers on screen): while it is on, no dialog may lead to the file
    // system. The open and save dialogs answer as cancelled without showing, and the print dialog
    // offers no printing to a file.
    virtual void SetPatientLock(bool locked) { (void)locked; }
};
