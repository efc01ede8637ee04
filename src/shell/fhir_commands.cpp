// The FHIR server's menu entries, through the Prompts so tests can answer the dialogs.
#include "shell/fhir_commands.h"

#include "core/subject_record.h"
#include "exports/fhir_bundle.h"
#include "exports/fhir_settings.h"
#include "fhir/fhir_client.h"
#include "fhir/fhir_connection.h"
#include "fhir/response_reader.h"
#include "fhir/transaction_send.h"
#include "files/ini_file.h"

#include <QApplication>
#include <QCursor>

#include <fstream>
#include <iterator>
#include <stdexcept>

namespace {

// The wait cursor while the server is asked, put back however the request ends.
class WaitCursor {
  public:
    // Qt stacks override cursors, so this one needs exactly one matching restore.
    WaitCursor() { QApplication::setOverrideCursor(QCursor(Qt::WaitCursor)); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
    // A copy would restore the cursor a second time.
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;
};

}  // namespace

void ImportFhirResponse(FileCommands& commands, Prompts& prompts, const std::string& settingsFile) {
    // The callback returns nullopt when the dialog is cancelled and otherwise the record read from
    // the file.
    commands.ImportSubject([&]() -> std::optional<SubjectRecord> {
        const auto path = prompts.AskOpenFileOfKind(ImportFhirTitle, DataPath, FileKind::Json);
        if (!path) return std::nullopt;
        // Read outside the try block, so its own errors pass on without the "cannot be imported"
        // wording.
        const std::string text = ReadResponseFile(*path);
        try {
            return RecordFromResponseJson(text, ReadFhirSettings(settingsFile), nullptr).Record;
        } catch (const ResponseImportError& e) {
            throw std::runtime_error("\"" + *path + "\" cannot be imported: " + e.what() + ".");
        }
    });
}

bool FhirServerIsSet(const std::string& settingsFile) {
    try {
        return !ReadIniString(settingsFile, "Fhir", "ServerUrl", "").empty();
    } catch (const IniFileError&) {
        // Settings that cannot be read count as having no server, so the question itself does not
        // fail on them.
        return false;
    }
}

void SendCurrentSubject(Prompts& prompts, NormSet norms, const std::string& settingsFile,
                        const std::function<void()>& refreshRecord) {
    // Runs before the check below, so that an ID just typed on the page is already in the record.
    refreshRecord();
    if (TransactionRefusal(CurrentSubjectRecord))
        throw std::runtime_error(
            "This subject has no ID#, so a FHIR server could not tell which patient it is. Type the "
            "subject's ID on the demographics page first.");
    // Settings, connection and bundle are prepared before the server is contacted, so an error in
    // them is thrown with nothing sent.
    const FhirSettings settings = ReadFhirSettings(settingsFile);
    const FhirClient client(ReadFhirConnection(settingsFile));
    const std::string bundle = FhirBundleJson(CurrentSubjectRecord, norms, BundleType::Transaction, settings);
    std::string outcome;
    {
        // The inner block ends the wait cursor before the message is shown, and also when a
        // request throws.
        const WaitCursor wait;
        // Goes first, so that a failure here keeps the subject's bundle from being sent.
        EnsureDefinitions(client, settings);
        outcome = SendTransaction(client, bundle);
    }
    prompts.ShowInformation("Sent to " + client.ServerUrl() + ": " + outcome + ".");
}
