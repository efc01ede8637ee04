// The file commands New, Load, Save, Save as, the command-line file and the close query.
#pragma once

#include "core/subject_record.h"
#include "files/prompts.h"

#include <functional>
#include <optional>
#include <string>

inline constexpr const char* UnsavedChangesText =
    "You have unsaved changes in the current file.  Would you like to save before continuing?";
inline constexpr const char* OpenDialogTitle = "Load a file";
inline constexpr const char* SaveDialogTitle = "Save this file as...";

// What the commands need of the main window.
class FileCommandHost {
public:
    virtual ~FileCommandHost() = default;
    // Copies the visible entry page into the record and rescores (before a save).
    virtual void StoreVisiblePage() = 0;
    // Hides the clinician entry, patient entry and graph pages that are visible (they store and score).
    virtual void HideEntryAndGraphPages() = 0;
    // Shows the demographics page, or reloads it from the record when it is on show; its button down.
    virtual void ShowDemographicsPage() = 0;
    // The caption: the base title alone for an empty name, else with the upper-cased file name.
    virtual void SetCaptionFileName(const std::string& fileName) = 0;
    // The status bar's second panel.
    virtual void SetModifiedText(const std::string& text) = 0;
    // Runs after a file was written at absolutePath; may throw, which never fails the save.
    virtual void AfterSave(const std::string& absolutePath) = 0;
};

// Splits a chosen path into its absolute form, its file name and its folder (ending in a separator).
struct ChosenFile {
    std::string Path;
    std::string Name;
    std::string Folder;
};
ChosenFile SplitChosenPath(const std::string& path);

class FileCommands {
public:
    FileCommands(Prompts& prompts, FileCommandHost& host, std::function<CalendarDate()> today);

    // Each returns false when the user cancelled it; a failing file operation throws and leaves the
    // record, the working values and the caption as they were.
    bool NewSubject();
    // With a path the open dialog is skipped (a subject chosen in the search dialog).
    bool LoadSubject(const std::optional<std::string>& chosenPath = std::nullopt);
    bool SaveSubject(bool saveAs);
    // Loads the file named as the first argument; a name with no file behind it is ignored.
    void OpenCommandLineFile(const std::string& argument);
    // The close query: true when the main window may close.
    bool CanCloseMainWindow();

private:
    // The unsaved-changes question: true to go on (saved, or the changes dropped).
    bool SettleUnsavedChanges();
    void TakeLoadedRecord(const ChosenFile& file, const SubjectRecord& record);
    void ClearModified();

    Prompts& prompts_;
    FileCommandHost& host_;
    std::function<CalendarDate()> today_;
};
