// The exports of the Reports menu, through the Prompts so tests can answer the dialogs.
#include "shell/export_commands.h"

#include "core/subject_record.h"
#include "exports/csv_table.h"
#include "exports/fhir_bundle.h"
#include "exports/fhir_settings.h"
#include "files/atomic_file.h"
#include "files/file_system.h"
#include "files/subject_file.h"

#include <QFileInfo>

namespace {

// Where the FHIR dialog starts: beside the subject's file, named after it.
std::string SuggestedBundleName() {
    // The name is appended directly, so DataPath has to end with a separator.
    if (CurrentFilePath.empty()) return DataPath + "KESTO subject.json";
    const QFileInfo info(QString::fromStdString(CurrentFilePath));
    // Only the last suffix is dropped: "visit.2.dat" suggests "visit.2.json".
    return (info.path() + "/" + info.completeBaseName()).toStdString() + ".json";
}

void ExportCurrentSubjectFhir(Prompts& prompts, NormSet norms, const std::string& settingsFile,
                              const std::function<void()>& refreshRecord) {
    const auto path = prompts.AskSaveFile(ExportFhirTitle, "", SuggestedBundleName(), FileKind::Json);
    if (!path) return;
    refreshRecord();
    const std::string bundle =
        FhirBundleJson(CurrentSubjectRecord, norms, BundleType::Collection, ReadFhirSettings(settingsFile));
    // The bundle is complete by now, so an error while building it leaves the chosen file
    // untouched.
    WriteFileAtomically(PathFromUtf8(*path), bundle);
}

void ExportSubjectsCsv(Prompts& prompts, NormSet norms, const std::function<void()>& refreshRecord) {
    const auto files = prompts.AskOpenFiles(ChooseCsvSubjectsTitle, DataPath);
    // Confirming with no files chosen counts as a cancel.
    if (!files || files->empty()) return;
    const auto path = prompts.AskSaveFile(ExportCsvTitle, "", DataPath + "KESTO subjects.csv", FileKind::Csv);
    if (!path) return;
    refreshRecord();
    std::string table = CsvHeader(false);
    std::string unreadable;
    for (const std::string& file : *files) {
        // Caught for each file, so one bad file does not stop the rest. The row is finished before
        // it is appended, so a failed file leaves no partial row. Any other exception ends the
        // export before the table is written.
        try {
            table += CsvRow(file, LoadSubjectFile(file), norms, CsvReader::Spreadsheet);
        } catch (const SubjectFileError& e) {
            unreadable += std::string("\n") + e.what();
        }
    }
    // Comes before the error message, which states what the written table lacks; if the write
    // throws, that message is not shown. When no file could be read, the table holds just its
    // header.
    WriteFileAtomically(PathFromUtf8(*path), table);
    if (!unreadable.empty())
        prompts.ShowError("These subject files could not be read and are not in \"" + *path +
                          "\":" + unreadable);
}

}  // namespace

void RunExportCommand(ExportCommand command, Prompts& prompts, NormSet displayNorms,
                      const std::string& settingsFile, const std::function<void()>& refreshRecord) {
    // Without a default case, compilers can warn when a new command is not handled here.
    switch (command) {
        case ExportCommand::CurrentSubjectFhir:
            ExportCurrentSubjectFhir(prompts, displayNorms, settingsFile, refreshRecord);
            return;
        case ExportCommand::SubjectsCsv:
            ExportSubjectsCsv(prompts, displayNorms, refreshRecord);
            return;
    }
}
