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

// Where the record a save writes came from: edited here, or a kept version restored.
enum class SaveOrigin { Edited, Restored };

// The question asked when the file a save would overwrite changed on disk since it was loaded.
std::string ChangedOnDiskText(const std::string& fileName, const std::string& keptProblem);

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
    // Runs after a file was written at absolutePath; may throw, which never fails the save. `origin`
    // says whether the record saved is a restored version.
    virtual void AfterSave(const std::string& absolutePath, SaveOrigin origin) = 0;
    // Keeps what a file holds, found on disk just before a save overwrites it, as a version of the
    // file (another workstation or program wrote it); throws when it cannot be kept.
    virtual void KeepContentFoundOnDisk(const std::string& absolutePath, const SubjectRecord& content) = 0;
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
    // Makes a kept version of the current file the record on screen, as an unsaved change: the next
    // save writes it and keeps it as a version of kind "restore". Unsaved changes are asked about
    // first, as before a load; false when that was cancelled.
    bool TakeRestoredVersion(const SubjectRecord& record);
    // Makes a record read from elsewhere (a FHIR response) the subject on screen as a new subject that
    // is not saved yet, marked modified, so it is looked at before it is saved. Unsaved changes are
    // asked about first; then `read` asks for and reads the record (nothing: cancelled). What `read`
    // throws changes nothing. False when cancelled.
    bool ImportSubject(const std::function<std::optional<SubjectRecord>()>& read);

  private:
    enum class DiskCheck { Overwrite, SaveAsNew, Cancel };
    // Before a save overwrites the current file: when the file changed since it was loaded or last
    // saved here, keeps what it holds as a version and asks what to do.
    DiskCheck SettleChangeOnDisk(const ChosenFile& file);
    // Before Save as replaces an existing file: keeps what it holds as a version (the save dialog has
    // asked about replacing it).
    void KeepReplacedFile(const ChosenFile& file);
    // The unsaved-changes question: true to go on (saved, or the changes dropped).
    bool SettleUnsavedChanges();
    void TakeLoadedRecord(const ChosenFile& file, const SubjectRecord& record);
    void ClearModified();

    Prompts& prompts_;
    FileCommandHost& host_;
    std::function<CalendarDate()> today_;
    // What the current file held when it was loaded or last saved here: the content a save expects to
    // find on disk. Nothing for a new subject.
    std::optional<SubjectRecord> onDisk_;
    // The record on screen is a restored version that has not been saved yet.
    bool restoredUnsaved_ = false;
};
