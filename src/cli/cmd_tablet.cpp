// kesto-cli tablet: serves one subject's questionnaire to a tablet and writes each answer to its file.
#include "cli/commands.h"

#include "core/text_encoding.h"
#include "files/file_system.h"
#include "files/subject_file.h"
#include "index/index_file_path.h"
#include "index/patient_index.h"
#include "tablet/tablet_answers.h"
#include "tablet/tablet_certificate.h"
#include "tablet/tablet_server.h"
#include "tablet/tablet_settings.h"

#include <QEventLoop>

#include <charconv>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <iostream>

// Runs one questionnaire session on a tablet and saves the record after each stored answer. The
// options are checked and the file loaded before the server starts; control then stays in a Qt
// event loop until the server signals the end of the session. Meanwhile the server's callback
// writes the shared record to the target, which is the given file until that is found changed on
// disk, and a new file from then on. Afterwards the server is torn down, the outcome goes into the
// patient index, and the exit code is 0 only if nothing timed out, was diverted or failed.
const char* const TabletUsage =
    "kesto-cli tablet FILE.KSQ [--ini FILE] [--listen ADDRESS:PORT] [--timeout MINUTES]";

namespace fs = std::filesystem;

namespace {

std::string Shown(const std::string& path) {
    std::string quoted = "\"";
    quoted += PathForDisplay(path);
    quoted += '"';
    return quoted;
}

// --timeout: minutes without a request before the session ends (a fraction is allowed).
std::chrono::milliseconds TimeoutChosen(const std::string& text) {
    double minutes = 0;
    // Takes neither leading spaces nor a locale's decimal comma: "1,5" stops at the comma, so the
    // end is not the end of the text and the value is refused below.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), minutes);
    // from_chars also reads "inf" and "nan". The isfinite test is what catches NaN, for which both
    // range comparisons are false.
    if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(minutes) || minutes <= 0 ||
        minutes > 24 * 60)
        throw UsageProblem("--timeout needs minutes (more than 0, at most 1440), not \"" + ValidUtf8(text) +
                           "\"");
    // Converted after the multiplication, so fractions count: 0.5 minutes gives 30000 ms, and the
    // cap of 1440 gives 86400000.
    return std::chrono::milliseconds(static_cast<long long>(minutes * 60'000));
}

// The file still holds what was read or last written, byte for byte.
bool StillHolds(const std::string& path, const SubjectRecord& expected) {
    try {
        const SubjectRecord now = LoadSubjectFile(path);
        // Compares the loaded records, not the files' raw bytes: a change is whatever makes
        // LoadSubjectFile fill the record differently.
        return std::memcmp(&now, &expected, sizeof now) == 0;
    } catch (const SubjectFileError&) {
        // A file that no longer loads counts as changed, so the answers are not written over it.
        return false;
    }
}

// "NAME-tablet.KSQ" beside the file, or "NAME-tablet-2.KSQ" and on when that is taken.
std::string NewFileBeside(const std::string& path) {
    const fs::path original = PathFromUtf8(path);
    const std::string stem = Utf8FromPath(original.stem());
    const std::string extension = Utf8FromPath(original.extension());
    for (int n = 1;; ++n) {
        // For "A12.KSQ" the names tried are "A12-tablet.KSQ", "A12-tablet-2.KSQ",
        // "A12-tablet-3.KSQ" and so on; the first has no number.
        const std::string name = stem + "-tablet" + (n == 1 ? "" : "-" + std::to_string(n)) + extension;
        const fs::path candidate = original.parent_path() / PathFromUtf8(name);
        std::error_code ec;
        if (!fs::exists(candidate, ec) && !ec) return Utf8FromPath(candidate);
    }
}

}  // namespace

int RunTablet(const Args& args) {
    static const CommandSyntax syntax{{{"--ini", "a file name"},
                                       {"--listen", "an address and port (ADDRESS:PORT)"},
                                       {"--timeout", "a number of minutes"}},
                                      CommandSyntax::Operands::One,
                                      "one subject file only"};
    const ParsedArgs parsed = ParseArgs(args, syntax);
    if (parsed.Operands.empty()) throw UsageProblem("name the subject file");
    const std::string file = parsed.Operands[0];
    const std::string ini = parsed.Value("--ini").value_or("KESTO2.INI");
    const std::optional<std::string> timeout = parsed.Value("--timeout");
    const std::optional<std::chrono::milliseconds> idleLimit =
        timeout ? std::optional(TimeoutChosen(*timeout)) : std::nullopt;

    // The server is built on this record and the callback writes it out, so it is declared before
    // the server and outlives it.
    SubjectRecord record{};
    std::unique_ptr<TabletServer> server;
    try {
        record = LoadSubjectFile(file);
        if (!HasEnabledCondition(record)) {
            PrintProblem(Shown(file) +
                         " has neither condition switched on (its demographics page), so there is nothing to "
                         "answer on a tablet");
            return 1;
        }
        TabletSettings settings = ReadTabletSettings(ini);
        if (const auto listen = parsed.Value("--listen")) SetListen(settings, *listen, "--listen");
        const std::string host = TabletHost(settings);
        TabletServerOptions options;
        options.Host = host;
        options.ListenAddress = settings.ListenAddress.empty()
                                    ? QHostAddress::Any
                                    : QHostAddress(QString::fromStdString(settings.ListenAddress));
        options.ListenPort = static_cast<quint16>(settings.ListenPort);
        options.ShowFirstName = settings.ShowFirstName;
        // --timeout wins over the settings file's idle minutes, which apply only when the option
        // is absent.
        options.IdleLimit = idleLimit.value_or(std::chrono::minutes(settings.IdleMinutes));
        TabletCredentials credentials = LoadTabletCredentials(settings, host);
        if (credentials.Made)
            PrintProblem("made the tablet's certificate " + PathForDisplay(credentials.CertificatePath));
        server = std::make_unique<TabletServer>(record, std::move(credentials), options);
        server->Start();
    } catch (const UsageProblem&) {
        // Passed on so that main reports it with the usage line and exit code 2, not as a plain
        // failure with 1 as below.
        throw;
    } catch (const std::exception& e) {
        PrintProblem(PathForDisplay(e.what()));
        return 1;
    }

    // Each answer is in the file before the tablet hears it was kept. A file someone else changed
    // meanwhile is left alone: the answers go to a new file beside it.
    SubjectRecord onDisk = record;
    std::string target = file;
    server->OnAnswerStored = [&](int) {
        // Compared with onDisk, not with record, which already holds the new answer and would
        // differ each time. Once the target has moved, the check is skipped and the later answers
        // go to that same new file.
        if (target == file && !StillHolds(file, onDisk)) {
            target = NewFileBeside(file);
            PrintProblem(Shown(file) + " was changed by someone else meanwhile and is left as it is; the " +
                         "tablet's answers go to " + Shown(target));
        }
        WriteSubjectFile(target, record);
        // Updated only after the write has returned, so onDisk stays what the next check should
        // find in the file.
        if (target == file) onDisk = record;
    };

    // endl flushes, so a program reading this through a pipe has the address before the event loop
    // blocks.
    std::cout << server->Address() << std::endl;
    PrintProblem("certificate SHA-256 " + CertificateFingerprint(server->Credentials().Certificate));

    TabletServer::Status why = TabletServer::Status::Ended;
    QEventLoop loop;
    QObject::connect(server.get(), &TabletServer::sessionEnded, &loop, [&](TabletServer::Status status) {
        why = status;
        loop.quit();
    });
    loop.exec();
    // The callback refers to target and onDisk, which are declared after the server and so would
    // be destroyed before it on return. Ending the server here keeps those references valid for as
    // long as it exists.
    server.reset();

    // The session's outcome is kept as a version in the index, whatever ended it.
    try {
        PatientIndex index(ReadIndexSettings(ini));
        index.RecordWithVersion(EntryFromRecord(target, record), record, StampNow(VersionKind::Tablet));
    } catch (const std::exception& e) {
        PrintProblem("the answers are in " + Shown(target) +
                     ", but the patient index did not record them: " + PathForDisplay(e.what()));
        return 1;
    }

    if (why == TabletServer::Status::TimedOut) {
        PrintProblem(
            "the tablet sent nothing for the time allowed, so the session ended; the answers given so "
            "far are in " +
            Shown(target));
        return 1;
    }
    // The answers were diverted to a new file, as the callback has already reported; the code 1
    // lets a script notice it.
    if (target != file) return 1;
    std::cout << "finished: the answers are in " << PathForDisplay(target) << std::endl;
    return 0;
}
