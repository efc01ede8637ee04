// The file commands: they read into a buffer before replacing the record and write before taking a new
// name, so a failing command leaves everything as it was.
#include "files/file_commands.h"

#include "files/subject_file.h"

#include <cstring>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace {

// Paths are UTF-8 text in this program; go through char8_t so a Windows build reads them the same way.
fs::path PathFromUtf8(const std::string& text) {
    return fs::path(std::u8string(text.begin(), text.end()));
}

std::string Utf8FromPath(const fs::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

bool SameBytes(const SubjectRecord& a, const SubjectRecord& b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

bool Exists(const std::string& path) {
    std::error_code error;
    return fs::exists(fs::symlink_status(PathFromUtf8(path), error));
}

}  // namespace

std::string ChangedOnDiskText(const std::string& fileName, const std::string& keptProblem) {
    std::string text = fileName +
                       " was changed on disk after it was loaded here, by another workstation or "
                       "program.\n\n";
    if (keptProblem.empty())
        text +=
            "What it holds now is kept as a version in the patient index (File, Versions of This "
            "Subject...).";
    else
        text += "What it holds now could not be kept as a version, so overwriting it loses that content: " +
                keptProblem;
    text +=
        "\n\nOverwrite it with the subject on screen, save the subject on screen as a new file, or cancel "
        "the save?";
    return text;
}

ChosenFile SplitChosenPath(const std::string& path) {
    std::error_code error;
    fs::path absolute = fs::absolute(PathFromUtf8(path), error);
    if (error) absolute = PathFromUtf8(path);
    absolute = absolute.lexically_normal();
    ChosenFile file;
    file.Path = Utf8FromPath(absolute);
    file.Name = Utf8FromPath(absolute.filename());
    file.Folder = Utf8FromPath(absolute.parent_path());
    if (file.Folder.empty() || file.Folder.back() != static_cast<char>(fs::path::preferred_separator))
        file.Folder += static_cast<char>(fs::path::preferred_separator);
    return file;
}

FileCommands::FileCommands(Prompts& prompts, FileCommandHost& host, std::function<CalendarDate()> today)
    : prompts_(prompts), host_(host), today_(std::move(today)) {}

bool FileCommands::SettleUnsavedChanges() {
    if (!Modified) return true;
    switch (prompts_.AskToSaveChanges()) {
        case SaveAnswer::Cancel:
            return false;
        case SaveAnswer::No:
            return true;
        case SaveAnswer::Yes:
            // A save cancelled in its dialog cancels the whole command, so nothing is lost.
            return SaveSubject(false);
    }
    return false;
}

void FileCommands::ClearModified() {
    Modified = false;
    host_.SetModifiedText("");
}

bool FileCommands::NewSubject() {
    if (!SettleUnsavedChanges()) return false;
    CurrentFilePath.clear();
    CurrentFileName.clear();
    host_.SetCaptionFileName("");
    host_.HideEntryAndGraphPages();
    ResetSubjectRecord(today_());
    onDisk_.reset();
    restoredUnsaved_ = false;
    host_.ShowDemographicsPage();
    ClearModified();
    return true;
}

void FileCommands::TakeLoadedRecord(const ChosenFile& file, const SubjectRecord& record) {
    CurrentFilePath = file.Path;
    CurrentFileName = file.Name;
    DataPath = file.Folder;
    CurrentSubjectRecord = record;
    onDisk_ = record;
    restoredUnsaved_ = false;
    host_.ShowDemographicsPage();
    host_.SetCaptionFileName(CurrentFileName);
    ClearModified();
}

bool FileCommands::LoadSubject(const std::optional<std::string>& chosenPath) {
    if (!SettleUnsavedChanges()) return false;
    std::optional<std::string> path = chosenPath;
    if (!path) path = prompts_.AskOpenFile(OpenDialogTitle, DataPath);
    if (!path) return false;
    const ChosenFile file = SplitChosenPath(*path);
    // Read first: a file that cannot be read changes nothing.
    const SubjectRecord loaded = LoadSubjectFile(file.Path);
    // Hiding the pages stores them into the record that is about to be replaced.
    host_.HideEntryAndGraphPages();
    TakeLoadedRecord(file, loaded);
    return true;
}

FileCommands::DiskCheck FileCommands::SettleChangeOnDisk(const ChosenFile& file) {
    // Gone, or as this program last saw it: nothing to lose.
    if (!onDisk_ || !Exists(file.Path)) return DiskCheck::Overwrite;
    std::string keptProblem;
    try {
        const SubjectRecord found = LoadSubjectFile(file.Path);
        if (SameBytes(found, *onDisk_)) return DiskCheck::Overwrite;
        try {
            host_.KeepContentFoundOnDisk(file.Path, found);
        } catch (const std::exception& error) {
            keptProblem = error.what();
        }
    } catch (const SubjectFileError& error) {
        // No longer a subject file (cut short, replaced by a folder): it cannot be kept as a version.
        keptProblem = error.what();
    }
    switch (prompts_.AskOverwriteChangedFile(ChangedOnDiskText(file.Name, keptProblem))) {
        case ChangedFileAnswer::Overwrite:
            return DiskCheck::Overwrite;
        case ChangedFileAnswer::SaveAsNew:
            return DiskCheck::SaveAsNew;
        case ChangedFileAnswer::Cancel:
            return DiskCheck::Cancel;
    }
    return DiskCheck::Cancel;
}

void FileCommands::KeepReplacedFile(const ChosenFile& file) {
    if (!Exists(file.Path)) return;
    if (file.Path == CurrentFilePath && onDisk_) {
        try {
            if (SameBytes(LoadSubjectFile(file.Path), *onDisk_)) return;
        } catch (const SubjectFileError&) {
            return;
        }
    }
    try {
        host_.KeepContentFoundOnDisk(file.Path, LoadSubjectFile(file.Path));
    } catch (const std::exception&) {
        // The user chose to replace this file in the save dialog; an index that cannot keep its content
        // is reported when the save records itself there.
    }
}

bool FileCommands::SaveSubject(bool saveAs) {
    ChosenFile file{CurrentFilePath, CurrentFileName, DataPath};
    bool newName = CurrentFilePath.empty() || saveAs;
    if (!newName) {
        switch (SettleChangeOnDisk(file)) {
            case DiskCheck::Overwrite:
                break;
            case DiskCheck::SaveAsNew:
                newName = true;
                break;
            case DiskCheck::Cancel:
                return false;
        }
    }
    if (newName) {
        // The dialog opens where the subject lives, so Save as does not send it to the start folder.
        const std::string folder =
            CurrentFilePath.empty() ? DataPath : SplitChosenPath(CurrentFilePath).Folder;
        const std::optional<std::string> path =
            prompts_.AskSaveFile(SaveDialogTitle, folder, CurrentFileName, FileKind::Subject);
        if (!path) return false;
        file = SplitChosenPath(*path);
        KeepReplacedFile(file);
    }
    host_.StoreVisiblePage();
    // Written before the new name is taken: a failed write keeps the old name, folder and caption.
    WriteSubjectFile(file.Path, CurrentSubjectRecord);
    onDisk_ = CurrentSubjectRecord;
    if (newName) {
        CurrentFilePath = file.Path;
        CurrentFileName = file.Name;
        DataPath = file.Folder;
    }
    host_.SetCaptionFileName(CurrentFileName);
    ClearModified();
    const SaveOrigin origin = restoredUnsaved_ ? SaveOrigin::Restored : SaveOrigin::Edited;
    restoredUnsaved_ = false;
    try {
        host_.AfterSave(CurrentFilePath, origin);
    } catch (const std::exception& error) {
        prompts_.ShowError(error.what());
    }
    return true;
}

void FileCommands::OpenCommandLineFile(const std::string& argument) {
    // Nothing there is ignored; anything else that is no subject file (a folder, a pipe) is refused.
    std::error_code error;
    if (argument.empty() || !fs::exists(PathFromUtf8(argument), error)) return;
    const ChosenFile file = SplitChosenPath(argument);
    const SubjectRecord loaded = LoadSubjectFile(file.Path);
    TakeLoadedRecord(file, loaded);
}

bool FileCommands::CanCloseMainWindow() {
    return SettleUnsavedChanges();
}

bool FileCommands::ImportSubject(const std::function<std::optional<SubjectRecord>()>& read) {
    if (!SettleUnsavedChanges()) return false;
    const std::optional<SubjectRecord> record = read();
    if (!record) return false;
    host_.HideEntryAndGraphPages();
    CurrentFilePath.clear();
    CurrentFileName.clear();
    host_.SetCaptionFileName("");
    CurrentSubjectRecord = *record;
    onDisk_.reset();
    restoredUnsaved_ = false;
    host_.ShowDemographicsPage();
    ClearModified();
    MarkModified();
    return true;
}

bool FileCommands::TakeRestoredVersion(const SubjectRecord& record) {
    // Unsaved edits are settled first, as before a load: the restore would replace them.
    if (!SettleUnsavedChanges()) return false;
    // Hiding the pages stores them into the record that is about to be replaced.
    host_.HideEntryAndGraphPages();
    CurrentSubjectRecord = record;
    restoredUnsaved_ = true;
    host_.ShowDemographicsPage();
    MarkModified();
    return true;
}
