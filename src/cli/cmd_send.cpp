// kesto-cli send: each subject's transaction bundle posted to the FHIR server, its outcome per entry.
#include "cli/commands.h"
#include "cli/input_files.h"

#include "core/text_encoding.h"
#include "exports/fhir_bundle.h"
#include "exports/fhir_settings.h"
#include "fhir/fhir_client.h"
#include "fhir/transaction_send.h"
#include "files/subject_file.h"

#include <iostream>

// Sends subject files to a FHIR server, one transaction bundle a file, and prints the server's
// answer to each. The settings and the connection are read once, before the input walk starts; the
// walk then hands over one path at a time, which is loaded, checked, turned into a bundle and
// posted before the next. The callbacks share a few flags: a problem with one file marks the run
// as failed and goes on, while one that would hit the other files too also ends the sending.
const char* const SendUsage =
    "kesto-cli send [--server URL] [--norms Linear|Elderly|Young|WDRC] [--ini FILE] (FILE | FOLDER)... "
    "[--files-from LIST] [--files-from0 LIST]";

int RunSend(const Args& args) {
    static const CommandSyntax syntax{{{"--server", "a URL"},
                                       {NormsOption, "a norm set"},
                                       {"--ini", "a file name"},
                                       {"--files-from", "a list"},
                                       {"--files-from0", "a list"}}};
    const ParsedArgs parsed = ParseArgs(args, syntax);
    const NormSet norms = NormsChosen(parsed);
    const InputSources inputs{parsed.Operands, parsed.Values("--files-from"), parsed.Values("--files-from0")};
    if (inputs.Empty()) throw UsageProblem("no subject file given");
    const std::string ini = parsed.Value("--ini").value_or("KESTO2.INI");
    FhirSettings settings;
    std::optional<FhirClient> client;
    try {
        settings = ReadFhirSettings(ini);
        // An optional because the client is made inside the try but used after it. An exception
        // here returns 1, so the callback below can dereference it without a check.
        client.emplace(ReadFhirConnection(ini, parsed.Value("--server").value_or("")));
    } catch (const std::exception& e) {
        PrintProblem(e.what());
        return 1;
    }
    bool failed = false, stopped = false;
    int sent = 0;
    bool definitionsChecked = false;
    VisitInputFiles(
        inputs,
        [&](const std::filesystem::path& path) {
            // A callback cannot end the walk short of throwing, so the walk runs on and the
            // remaining files leave here unread.
            if (stopped) return;
            const std::string file = path.string();
            try {
                const SubjectRecord record = LoadSubjectFile(file);
                if (const auto refusal = TransactionRefusal(record)) {
                    PrintProblem("\"" + ValidUtf8(file) + "\" " + *refusal + "; not sent");
                    failed = true;
                    return;
                }
                const std::string bundle = FhirBundleJson(record, norms, BundleType::Transaction, settings);
                // Once a run, before the first bundle that refers to them.
                if (!definitionsChecked) {
                    try {
                        const std::string posted = EnsureDefinitions(*client, settings);
                        if (!posted.empty()) std::cout << "definitions: " << posted << "\n" << std::flush;
                    } catch (const FhirError& e) {
                        // Without them no bundle can be taken: the file is named, as any file not sent.
                        PrintProblem("\"" + ValidUtf8(file) + "\" not sent: " + e.what());
                        // Stops whatever the status was, unlike the handler further down: the next
                        // bundle would need the definitions too.
                        failed = stopped = true;
                        return;
                    }
                    definitionsChecked = true;
                }
                std::cout << ValidUtf8(file) << ": " << SendTransaction(*client, bundle) << "\n"
                          << std::flush;
                // Reached only once SendTransaction has returned, so files that threw are not in
                // the count.
                ++sent;
            } catch (const SubjectFileError& e) {
                PrintProblem(e.what());
                failed = true;
            } catch (const FhirError& e) {
                PrintProblem("\"" + ValidUtf8(file) + "\" not sent: " + e.what());
                // Set along with stopped, so a stopped run exits with 1 as well. Status 422, for
                // example, leaves stopped false and the next file is tried, while 500 ends the
                // sending.
                failed = true;
                // A refused bundle concerns that file alone; a server that is down, busy or refusing
                // the token would refuse every other file too.
                stopped = e.Status == 0 || e.Status == 401 || e.Status == 403 || e.Status == 429 ||
                          e.Status == 503 || e.Status >= 500;
            }
        },
        [&](const InputProblem& problem) {
            PrintProblem(problem);
            failed = true;
        });
    if (stopped)
        PrintProblem("stopped after " + std::to_string(sent) + " file(s) sent; the rest were not sent");
    return failed ? 1 : 0;
}
