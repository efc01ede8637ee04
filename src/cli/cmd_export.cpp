// kesto-cli export: FHIR R4 bundles (one per subject file) and a CSV table (one row per file).
#include "cli/commands.h"
#include "cli/input_files.h"
#include "cli/output_file.h"
#include "exports/json_string.h"

#include "core/norms.h"
#include "core/ordered_work.h"
#include "exports/csv_table.h"
#include "exports/fhir_bundle.h"
#include "exports/fhir_settings.h"
#include "files/atomic_file.h"
#include "files/ini_file.h"
#include "files/subject_file.h"

#include <filesystem>
#include <future>
#include <iostream>
#include <optional>
#include <system_error>
#include <unordered_map>
#include <vector>

const char* const ExportUsage =
    "kesto-cli export --format fhir|csv [--norms Linear|Elderly|Young|WDRC] [--bundle "
    "collection|transaction] "
    "[--bom] [--ini FILE] (FILE | FOLDER)... [--files-from LIST] [--files-from0 LIST] [-o OUT]\n"
    "       kesto-cli export --format fhir --questionnaire A|B [--ini FILE] [-o OUT]\n"
    "       kesto-cli export --format fhir --definitions [--bundle collection|transaction] [--ini FILE] [-o "
    "OUT]";

namespace fs = std::filesystem;

namespace {

struct ExportOptions {
    std::string Format;  // "fhir" or "csv"
    NormSet Norms = NormSet::Linear;
    BundleType Bundle = BundleType::Collection;
    bool Bom = false;
    std::string Ini = "KESTO2.INI";
    std::string Output;
    std::optional<char> QuestionnaireForm;  // 'A' or 'B'
    bool Definitions = false;
    bool BundleGiven = false;
    InputSources Inputs;  // files and folders, and --files-from lists
};

const CommandSyntax ExportSyntax{
    {{"--format", "fhir or csv"},
     {NormsOption, "a norm set"},
     {"--bundle", "collection or transaction"},
     {"--bom", {}},
     {"--ini", "a file name"},
     {"--questionnaire", "A or B"},
     {"--definitions", {}},
     {"--files-from", "a list"},
     {"--files-from0", "a list"},
     {"-o", "an output file or folder", "the file to write, or the folder of the bundles of several files"}}};

// A name as the messages show it: quoted, stray bytes as U+FFFD.
std::string Shown(const std::string& path) {
    std::string shown = "\"";
    shown += ValidUtf8(path);
    shown += '"';
    return shown;
}

// The options of the command line; throws UsageProblem for what does not go together.
ExportOptions ParseOptions(const Args& args) {
    const ParsedArgs parsed = ParseArgs(args, ExportSyntax);
    ExportOptions o;
    o.Format = parsed.Value("--format").value_or("");
    if (o.Format.empty()) throw UsageProblem("--format fhir or --format csv is needed");
    if (o.Format != "fhir" && o.Format != "csv") throw UsageProblem("--format needs fhir or csv");
    o.Norms = NormsChosen(parsed);
    if (const auto bundle = parsed.Value("--bundle")) {
        if (*bundle != "collection" && *bundle != "transaction")
            throw UsageProblem("--bundle needs collection or transaction");
        if (o.Format != "fhir") throw UsageProblem("--bundle is for --format fhir");
        o.Bundle = *bundle == "transaction" ? BundleType::Transaction : BundleType::Collection;
        o.BundleGiven = true;
    }
    o.Bom = parsed.Has("--bom");
    if (o.Bom && o.Format != "csv") throw UsageProblem("--bom is for --format csv");
    o.Ini = parsed.Value("--ini").value_or(o.Ini);
    if (parsed.Count("-o") > 1) throw UsageProblem("more than one output");
    o.Output = parsed.Value("-o").value_or("");
    o.Inputs = InputSources{parsed.Operands, parsed.Values("--files-from"), parsed.Values("--files-from0")};
    const bool anyInput = !o.Inputs.Empty();
    o.Definitions = parsed.Has("--definitions");
    if (o.Definitions) {
        if (o.Format != "fhir") throw UsageProblem("--definitions is for --format fhir");
        if (parsed.Value("--questionnaire")) throw UsageProblem("--definitions and --questionnaire go apart");
        if (anyInput) throw UsageProblem("--definitions takes no subject files");
    } else if (const auto form = parsed.Value("--questionnaire")) {
        if (*form != "A" && *form != "B") throw UsageProblem("--questionnaire needs A or B");
        if (o.Format != "fhir") throw UsageProblem("--questionnaire is for --format fhir");
        if (anyInput) throw UsageProblem("--questionnaire takes no subject files");
        o.QuestionnaireForm = (*form)[0];
    } else if (!anyInput) {
        throw UsageProblem("no subject file given");
    }
    return o;
}

// A name of nothing is reported as reading it would report it.
void ReportMissing(const fs::path& file) {
    try {
        LoadSubjectFile(file.string());
    } catch (const SubjectFileError& e) {
        PrintProblem(e.what());
    }
}

// The name of a subject file's bundle in a folder of bundles.
std::string BundleName(const fs::path& input) {
    return input.stem().string() + ".json";
}

// A bundle that could not be written, worded as the other outputs' failures.
std::string CannotWrite(const std::string& output, const std::string& reason) {
    return "Cannot write " + Shown(output) + ": " + reason + ".";
}

// Writes the output file atomically, or prints it when no file is named; false (and a message) on failure.
bool Deliver(const std::string& output, const std::string& text) {
    try {
        if (output.empty())
            WriteStandardOutput(text);
        else
            WriteOutputFile(fs::path(output), text, "Cannot write");  // the name's bytes as given
        return true;
    } catch (const OutputFileError& e) {
        PrintProblem(e.what());
        return false;
    }
}

int ExportQuestionnaire(const ExportOptions& o, const FhirSettings& settings) {
    std::error_code ec;
    if (!o.Output.empty() && fs::is_directory(o.Output, ec))
        throw UsageProblem("-o " + Shown(o.Output) + " is a folder; name the file to write");
    return Deliver(o.Output, FhirQuestionnaireJson(*o.QuestionnaireForm == 'A', settings)) ? 0 : 1;
}

// The definitions go to a server as a transaction unless a collection is asked for.
int ExportDefinitions(const ExportOptions& o, const FhirSettings& settings) {
    std::error_code ec;
    if (!o.Output.empty() && fs::is_directory(o.Output, ec))
        throw UsageProblem("-o \"" + o.Output + "\" is a folder; name the file to write");
    const BundleType type = o.BundleGiven ? o.Bundle : BundleType::Transaction;
    return Deliver(o.Output, FhirDefinitionsJson(settings, type)) ? 0 : 1;
}

// Rows go out as each file is read, so a table of any number of files costs the memory of one row.
int ExportCsv(const ExportOptions& o) {
    std::error_code ec;
    if (!o.Output.empty() && fs::is_directory(o.Output, ec))
        throw UsageProblem("-o " + Shown(o.Output) + " is a folder; name the table file to write");
    bool failed = false;
    try {
        OutputFileStream table(fs::path(o.Output), "Cannot write");  // the name's bytes as given
        table.Write(CsvHeader(o.Bom));
        VisitExistingInputFiles(
            o.Inputs,
            [&](const fs::path& file) {
                table.RefuseAsInput(file);
                try {
                    // --bom is the table for spreadsheet programs.
                    table.Write(CsvRow(file.string(), LoadSubjectFile(file.string()), o.Norms,
                                       o.Bom ? CsvReader::Spreadsheet : CsvReader::Analysis));
                } catch (const SubjectFileError& e) {
                    PrintProblem(e.what());
                    failed = true;
                }
            },
            [&failed](const fs::path& file) {
                failed = true;
                ReportMissing(file);
            },
            [&failed](const InputProblem& problem) {
                PrintProblem(problem);
                failed = true;
            });
        table.Finish();
    } catch (const OutputFileError& e) {
        PrintProblem(e.what());
        return 1;
    }
    return failed ? 1 : 0;
}

// Each batch of bundles is flushed and renamed on a thread of its own while the next one is written,
// so the wait for the disk overlaps the work. A batch's failures are still reported after the
// messages of its files and before those of the next batch, which wait until it is done.
class CommitsBehind {
  public:
    explicit CommitsBehind(bool& failed) : failed_(failed) {}
    CommitsBehind(const CommitsBehind&) = delete;
    CommitsBehind& operator=(const CommitsBehind&) = delete;
    ~CommitsBehind() {
        if (running_.valid()) running_.wait();  // an error is leaving: the batch still ends whole
    }

    // A file's problem, printed now or, while a batch is being committed, after its failures.
    void Problem(std::string text) {
        failed_ = true;
        if (running_.valid())
            held_.push_back(std::move(text));
        else
            PrintProblem(text);
    }
    // Commits `batch` behind the caller's back, once the one before it is done.
    void Start(AtomicFileBatch batch) {
        Finish();
        if (batch.Size() == 0) return;
        running_ = std::async(std::launch::async, [b = std::move(batch)]() mutable { return b.Commit(); });
    }
    // Waits for the batch being committed and prints its failures, then the problems held back.
    void Finish() {
        if (!running_.valid()) return;
        for (const AtomicFileBatch::Failure& f : running_.get()) {
            PrintProblem(CannotWrite(f.Path.string(), f.Error.Reason()));
            failed_ = true;
        }
        for (const std::string& text : held_) PrintProblem(text);
        held_.clear();
    }

  private:
    bool& failed_;
    std::future<std::vector<AtomicFileBatch::Failure>> running_;
    std::vector<std::string> held_;
};

// A bundle built, or the message that says why a file has none.
struct BuiltBundle {
    std::string Bundle;
    std::optional<std::string> Problem;
};

int ExportFhir(const ExportOptions& o, const FhirSettings& settings, const std::vector<std::string>& files,
               bool failed) {
    std::error_code ec;
    const bool intoFolder = files.size() > 1 || (!o.Output.empty() && fs::is_directory(o.Output, ec));
    if (files.size() > 1 && o.Output.empty())
        throw UsageProblem("several subject files need -o FOLDER (one bundle per file)");
    if (files.size() > 1 && fs::exists(o.Output, ec) && !fs::is_directory(o.Output, ec))
        throw UsageProblem("-o " + Shown(o.Output) + " is a file; several bundles need a folder");
    // Each bundle is FOLDER/NAME.json; two inputs of one name were refused as the list was read.
    const auto outputOf = [&](const std::string& input) {
        return intoFolder ? (fs::path(o.Output) / BundleName(input)).string() : o.Output;
    };
    const InputFileList inputs(files);
    if (!o.Output.empty())
        for (const std::string& f : files) {
            const std::string output = outputOf(f);
            inputs.RefuseAsOutput(output);
            RefuseOwnFileAsOutput(output);
        }
    if (files.size() > 1 && !fs::exists(o.Output, ec)) {
        fs::create_directories(o.Output, ec);
        if (ec) {
            PrintProblem("cannot create the folder " + Shown(o.Output) + ": " + ec.message() + ".");
            return 1;
        }
    }
    // Bundles into a folder are flushed to the disk a batch at a time, each still whole or absent
    // after a crash; a single bundle goes out on its own.
    AtomicFileBatch batch;
    constexpr std::size_t BatchSize = 64;
    CommitsBehind commits(failed);
    // Bundles are built on a few threads and written here in the order of the list, so the bundles,
    // the messages and the exit are those of building them one by one; a few wait at most.
    const std::size_t workers = WorkerThreads(4);
    try {
        UseInOrder(
            files.size(), workers, 4 * workers,
            [&](std::size_t i) {
                const std::string& input = files[i];
                BuiltBundle built;
                try {
                    built.Bundle = FhirBundleJson(LoadSubjectFile(input), o.Norms, o.Bundle, settings);
                } catch (const SubjectFileError& e) {
                    built.Problem = e.what();
                } catch (const FhirBundleRefused& e) {
                    built.Problem = Shown(input) + " " + e.what() + ".";
                }
                return built;
            },
            [&](std::size_t i, BuiltBundle built) {
                if (built.Problem) {
                    commits.Problem(*built.Problem);
                    return;
                }
                const std::string output = outputOf(files[i]);
                if (!intoFolder) {
                    if (!Deliver(output, built.Bundle)) failed = true;
                    return;
                }
                try {
                    batch.Add(fs::path(output), built.Bundle, fs::file_time_type::clock::now());
                } catch (const FileWriteError& e) {
                    commits.Problem(CannotWrite(output, e.Reason()));
                }
                if (batch.Size() >= BatchSize) commits.Start(std::move(batch));
            });
    } catch (...) {
        commits.Finish();  // what was committed is reported before the error ends the export
        throw;
    }
    commits.Start(std::move(batch));
    commits.Finish();
    return failed ? 1 : 0;
}

}  // namespace

int RunExport(const Args& args) {
    const ExportOptions options = ParseOptions(args);
    UseSettingsFile(options.Ini);
    // A settings file that cannot be read ends every export (the top-level handler names it); only FHIR
    // checks the [Fhir] values, so a bad one there leaves CSV alone.
    FhirSettings settings;
    if (options.Format == "fhir")
        settings = ReadFhirSettings(options.Ini);
    else
        IniFile::Read(options.Ini);
    if (options.Definitions) return ExportDefinitions(options, settings);
    if (options.QuestionnaireForm) return ExportQuestionnaire(options, settings);
    if (options.Format == "csv") return ExportCsv(options);
    // The whole list first: several bundles need their names checked before anything is written. A
    // name of nothing is reported as it comes, as reading it would.
    bool failed = false;
    std::vector<std::string> files;
    std::vector<InputProblem> problems;
    // Two bundles of one name are refused as soon as the second comes, so that a list naming one file
    // endlessly ends at once instead of growing.
    std::unordered_map<std::string, std::size_t> bundleNames;  // the name, the file's place in `files`
    VisitExistingInputFiles(
        options.Inputs,
        [&](const fs::path& file) {
            files.push_back(file.string());
            const std::string name = BundleName(file);
            if (const auto [it, added] = bundleNames.emplace(name, files.size() - 1); !added)
                throw UsageProblem(Shown(files[it->second]) + " and " + Shown(file.string()) +
                                   " would both be written as " + ValidUtf8(name));
        },
        [&failed](const fs::path& file) {
            failed = true;
            ReportMissing(file);
        },
        [&problems](const InputProblem& problem) { problems.push_back(problem); });
    for (const InputProblem& problem : problems) PrintProblem(problem);
    failed = failed || !problems.empty();
    if (files.empty()) {
        PrintProblem("no subject file found to export.");
        return 1;
    }
    return ExportFhir(options, settings, files, failed);
}
