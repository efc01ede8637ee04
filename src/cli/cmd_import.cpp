// kesto-cli import: a FHIR QuestionnaireResponse (a file, or the server's new ones) into subject files.
#include "cli/commands.h"
#include "cli/output_file.h"

#include "core/real_date.h"
#include "core/text_encoding.h"
#include "exports/fhir_settings.h"
#include "fhir/fhir_client.h"
#include "fhir/response_fetch.h"
#include "fhir/response_reader.h"
#include "files/atomic_file.h"
#include "files/subject_file.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <random>
#include <system_error>

// Turns questionnaire responses into subject records and saves each as the raw bytes of its
// SubjectRecord. RunImport sorts out the options and either converts one response file itself or
// hands over to FetchFromServer, which converts responses one by one as the fetch delivers them.
// Fetched records get their names from PlaceFetched, which also recognises earlier imports by
// comparing bytes, and are saved by WriteNewSubjectFile. A local response takes that same route to
// disk only when neither -o nor --subject was given.
const char* const ImportUsage =
    "kesto-cli import RESPONSE.json [-o OUT.KSQ] [--subject EXISTING.KSQ] [--ini FILE]\n"
    "       kesto-cli import --server URL [--since DATETIME] [--ini FILE] -o FOLDER";

namespace fs = std::filesystem;

namespace {

// For messages only: the text is made valid UTF-8 and quoted, so it may differ from the real name
// and must not be used to open a file.
std::string Shown(const std::string& path) {
    return "\"" + ValidUtf8(path) + "\"";
}

// Counts the bytes from 'A' to 'G' in one condition's answers, 0 for the first and 1 for the
// second; any other byte counts as no answer.
int Answered(const SubjectRecord& r, int condition) {
    int n = 0;
    for (const char byte : r.Responses[condition]) n += byte >= 'A' && byte <= 'G' ? 1 : 0;
    return n;
}

// "Form A, first condition 24 answers, second not tested".
std::string Summary(const SubjectRecord& r) {
    std::string text = std::string("Form ") + (r.FormA == 1 ? "A" : "B");
    for (int c = 0; c < 2; ++c) {
        text += c == 0 ? ", first condition " : ", second ";
        // The enabled flag decides, not the answers: a condition that is switched off reads "not
        // tested" even if its array holds letters.
        const bool tested = (c == 0 ? r.FirstEnabled : r.SecondEnabled) == 1;
        text += tested ? std::to_string(Answered(r, c)) + " answers" : std::string("not tested");
    }
    return text;
}

// Writes a record as a new file: written whole under a temporary name beside it, then linked to its
// name, which fails when a file of that name exists, so none is ever replaced; a failure leaves
// nothing. Throws SubjectFileError.
void WriteNewSubjectFile(const std::string& path, const SubjectRecord& record) {
    const fs::path target(path);
    // The temporary file goes into the target's own folder because a hard link cannot cross from
    // one file system to another.
    const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
    std::random_device random;
    // For out.KSQ this gives a name like .out.KSQ.123456.import.tmp; the random number keeps two
    // runs saving the same name from sharing one temporary file.
    const fs::path temp =
        folder / ("." + target.filename().string() + "." + std::to_string(random()) + ".import.tmp");
    try {
        // The memory layout of SubjectRecord is the file format here, so a change to its fields or
        // padding changes the files, and PlaceFetched would no longer match earlier imports.
        WriteFileAtomically(temp, std::string_view(reinterpret_cast<const char*>(&record), sizeof record));
    } catch (const FileWriteError& e) {
        throw SubjectFileError("Cannot save " + Shown(path) + ": " + e.Reason() + ".");
    }
    std::error_code ec;
    // A link is used rather than a rename because a rename may replace an existing target, while
    // this reports file_exists.
    fs::create_hard_link(temp, target, ec);
    if (ec && ec != std::errc::file_exists && !fs::exists(target)) {
        // A file system without hard links (a memory stick): the name was free a moment ago.
        fs::rename(temp, target, ec);
    }
    std::error_code ignored;
    // After a successful link both names lead to the same file, so removing this one leaves the
    // target whole. It has its own error code so that ec still tells how the save went.
    fs::remove(temp, ignored);
    if (ec == std::errc::file_exists)
        throw SubjectFileError("Cannot save " + Shown(path) + ": a file of that name exists.");
    if (ec) throw SubjectFileError("Cannot save " + Shown(path) + ": " + ec.message() + ".");
}

// A file name part made of a text: letters, digits, '-' and '_' kept, anything else as '_'.
std::string NamePart(const std::string& text) {
    std::string out;
    for (const char ch : text) {
        const bool plain = (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z') || (ch >= '0' && ch <= '9') ||
                           ch == '-' || ch == '_';
        out += plain ? ch : '_';
    }
    return out;
}

// The file of a fetched response: FOLDER/ID_DATE.KSQ, then ID_DATE-2.KSQ and so on past names taken.
// A file already holding exactly these bytes is this response imported before: nothing to write.
struct Placement {
    std::string Path;
    bool AlreadyThere = false;
};
Placement PlaceFetched(const fs::path& folder, const SubjectRecord& record, const std::string& serverId) {
    std::string id = NamePart(ReadTextField(record.SubjectId));
    // A record without a subject ID is named after the response's own ID on the server.
    if (id.empty()) id = "response-" + NamePart(serverId);
    const std::optional<std::string> iso = IsoDateOf(ReadTextField(record.TestDate));
    const std::string stem = id + "_" + (iso ? *iso : std::string("undated"));
    const std::string bytes(reinterpret_cast<const char*>(&record), sizeof record);
    // Ends at the first free name or the first file with equal bytes. If P7_undated.KSQ holds
    // another record, P7_undated-2.KSQ is tried next. A file that cannot be opened reads as empty,
    // never equals a record and is passed over in the same way.
    for (int n = 1;; ++n) {
        const fs::path path = folder / (stem + (n == 1 ? "" : "-" + std::to_string(n)) + ".KSQ");
        std::error_code ec;
        if (!fs::exists(path, ec)) return {path.string(), false};
        std::ifstream in(path, std::ios::binary);
        std::string existing((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (existing == bytes) return {path.string(), true};
    }
}

int FetchFromServer(const ParsedArgs& parsed, const std::string& ini) {
    // These checks stand before the try block so that they reach the caller as usage problems;
    // inside it they would be printed as a stopped run.
    if (parsed.Has("--subject")) throw UsageProblem("--subject is for a response file");
    if (!parsed.Has("-o")) throw UsageProblem("fetching from a server needs -o FOLDER");
    const fs::path folder(*parsed.Value("-o"));
    std::error_code ec;
    // A folder that does not exist yet passes, as it is created further down.
    if (fs::exists(folder, ec) && !fs::is_directory(folder, ec))
        throw UsageProblem("-o " + Shown(folder.string()) +
                           " is a file; responses from a server need a folder");
    // Declared outside the try block and changed by the callbacks through references, so the
    // handler can still say how many files were written before the run stopped.
    int written = 0, skipped = 0, refused = 0;
    try {
        const FhirSettings settings = ReadFhirSettings(ini);
        const std::string since =
            parsed.Has("--since") ? CheckedSince(*parsed.Value("--since")) : std::string();
        const FhirClient client(ReadFhirConnection(ini, parsed.Value("--server").value_or("")));
        // Comes after the settings, the --since value and the connection have been read, so a
        // mistake in one of those leaves no new folder behind. A folder already there is no error.
        fs::create_directories(folder, ec);
        if (ec)
            throw std::runtime_error("cannot create the folder " + Shown(folder.string()) + ": " +
                                     ec.message());
        FetchCompletedResponses(
            client, settings, since,
            [&](const nlohmann::json& response, const nlohmann::json* patient) {
                const std::string name = "QuestionnaireResponse/" + response.value("id", "?");
                ImportedResponse imported;
                try {
                    imported = RecordFromResponse(response, patient, settings, nullptr);
                } catch (const ResponseImportError& e) {
                    // A response that cannot be converted is counted and left out, and the fetch
                    // carries on with the next one.
                    PrintProblem(name + ": " + e.what() + "; not imported");
                    ++refused;
                    return;
                }
                const Placement place = PlaceFetched(folder, imported.Record, imported.ResponseId);
                // Makes a repeated fetch harmless to the folder: a response whose record comes out
                // the same again is counted here and not written under a new number.
                if (place.AlreadyThere) {
                    ++skipped;
                    return;
                }
                // A failed write (a full disk) ends the run: the files written so far are whole.
                WriteNewSubjectFile(place.Path, imported.Record);
                ++written;
                // Flushed for each file so that the line is out as soon as the file is written,
                // even if a later response stops the run.
                std::cout << name << " -> " << ValidUtf8(place.Path) << ": " << Summary(imported.Record)
                          << "\n"
                          << std::flush;
            },
            [&](const std::string& problem) {
                PrintProblem(problem);
                // Problems reported by the fetch itself count as refused too, so they also turn
                // the exit code to 1.
                ++refused;
            });
    } catch (const std::exception& e) {
        PrintProblem(e.what());
        PrintProblem("stopped: " + std::to_string(written) + " file(s) written, the rest not started");
        return 1;
    }
    std::cout << written << " written, " << skipped << " already there, " << refused << " refused\n";
    // Responses already there do not count as a failure; a single refused one does, even when
    // others were written.
    return refused > 0 ? 1 : 0;
}

}  // namespace

int RunImport(const Args& args) {
    static const CommandSyntax syntax{
        {{"-o", "an output file or folder",
          "the subject file to write, or with --server the folder of the fetched ones"},
         {"--subject", "a subject file", "the subject whose record takes the answers"},
         {"--ini", "a file name"},
         {"--server", "a URL"},
         {"--since", "a date and time"}},
        CommandSyntax::Operands::One,
        "one response file at a time"};
    const ParsedArgs parsed = ParseArgs(args, syntax);
    if (parsed.Count("-o") > 1) throw UsageProblem("more than one output file");
    if (parsed.Count("--subject") > 1) throw UsageProblem("more than one --subject");
    const std::string ini = parsed.Value("--ini").value_or("KESTO2.INI");
    // --since alone is enough to choose the server, so the URL need not be on the command line.
    const bool fromServer = parsed.Has("--server") || parsed.Has("--since");
    // The order of these three checks matters: a server fetch without an operand leaves here, a
    // missing operand is reported next, and what remains for the third is a response file given
    // along with a server option.
    if (parsed.Operands.empty() && fromServer) return FetchFromServer(parsed, ini);
    if (parsed.Operands.empty())
        throw UsageProblem("no response file given (or --server URL to fetch from a server)");
    if (fromServer) throw UsageProblem("a response file or --server, not both");
    const std::string input = parsed.Operands[0];
    const std::optional<std::string> subject = parsed.Value("--subject");
    // Merged answers go back into the subject's own file unless told otherwise; a new subject beside the
    // response, never over a file already there.
    const bool named = parsed.Has("-o");
    std::string output = named ? *parsed.Value("-o") : subject.value_or("");
    // With neither -o nor --subject, in/r1.json gives in/r1.KSQ.
    if (output.empty())
        output = (fs::path(input).parent_path() / (fs::path(input).stem().string() + ".KSQ")).string();
    UseSettingsFile(ini);
    // Only the response file is listed as an input. The subject file is left out on purpose, since
    // merging writes back to it by default.
    RefuseOutputOverInput(output, {fs::path(input)});
    try {
        const FhirSettings settings = ReadFhirSettings(ini);
        // Holds the subject's record in memory before anything is written, which lets the output
        // be the same file. Without --subject it stays empty and the conversion gets a null
        // pointer.
        std::optional<SubjectRecord> base;
        if (subject) base = LoadSubjectFile(*subject);
        const std::string text = ReadResponseFile(input);
        ImportedResponse imported;
        try {
            imported = RecordFromResponseJson(text, settings, base ? &*base : nullptr);
        } catch (const ResponseImportError& e) {
            // Conversion comes before either write below, so a refused response leaves the output
            // file as it was.
            PrintProblem(Shown(input) + ": " + e.what() + "; nothing written");
            return 1;
        }
        // Only a name worked out from the response goes to the writer that refuses an existing
        // file; a name the user gave, through -o or --subject, does not.
        if (named || subject)
            WriteSubjectFile(output, imported.Record);
        else
            WriteNewSubjectFile(output, imported.Record);
        std::cout << ValidUtf8(input) << " -> " << ValidUtf8(output) << ": " << Summary(imported.Record)
                  << "\n";
        return 0;
    } catch (const std::exception& e) {
        PrintProblem(e.what());
        return 1;
    }
}
