// kesto-cli export: FHIR R4 bundles (one per subject file) and a CSV table (one row per file).
#include "cli/commands.h"
#include "cli/input_files.h"

#include "core/norms.h"
#include "exports/csv_table.h"
#include "exports/fhir_bundle.h"
#include "exports/fhir_settings.h"
#include "files/atomic_file.h"
#include "files/subject_file.h"

#include <filesystem>
#include <iostream>
#include <map>
#include <optional>
#include <system_error>

const char* const ExportUsage =
    "kesto-cli export --format fhir|csv [--norms Linear|Elderly|Young|WDRC] [--bundle "
    "collection|transaction] "
    "[--bom] [--ini FILE] (FILE | FOLDER)... [--files-from LIST] [-o OUT]\n"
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

const CommandSyntax ExportSyntax{{{"--format", "fhir or csv"},
                                  {NormsOption, "a norm set"},
                                  {"--bundle", "collection or transaction"},
                                  {"--bom", {}},
                                  {"--ini", "a file name"},
                                  {"--questionnaire", "A or B"},
                                  {"--definitions", {}},
                                  {"--files-from", "a list"},
                                  {"-o", "an output file or folder"}}};

bool SameFile(const std::string& a, const std::string& b) {
    std::error_code ec;
    return fs::equivalent(a, b, ec) && !ec;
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
    o.Inputs = InputSources{parsed.Operands, parsed.Values("--files-from")};
    const bool anyInput = !o.Inputs.Operands.empty() || !o.Inputs.Lists.empty();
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

// Writes the output file atomically, or prints it when no file is named; false (and a message) on failure.
bool Deliver(const std::string& output, const std::string& text) {
    if (output.empty()) {
        std::cout << text;
        std::cout.flush();
        return static_cast<bool>(std::cout);
    }
    try {
        WriteFileAtomically(fs::path(output), text);  // the name's bytes as given
        return true;
    } catch (const FileWriteError& e) {
        std::cerr << "kesto-cli: " << e.what() << "\n";
        return false;
    }
}

int ExportQuestionnaire(const ExportOptions& o, const FhirSettings& settings) {
    std::error_code ec;
    if (!o.Output.empty() && fs::is_directory(o.Output, ec))
        throw UsageProblem("-o \"" + o.Output + "\" is a folder; name the file to write");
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

int ExportCsv(const ExportOptions& o, const std::vector<std::string>& files, bool failed) {
    std::error_code ec;
    if (!o.Output.empty() && fs::is_directory(o.Output, ec))
        throw UsageProblem("-o \"" + o.Output + "\" is a folder; name the table file to write");
    for (const std::string& f : files)
        if (!o.Output.empty() && SameFile(f, o.Output))
            throw UsageProblem("-o \"" + o.Output + "\" is one of the subject files");
    std::string table = CsvHeader(o.Bom);
    for (const std::string& path : files) {
        try {
            table += CsvRow(path, LoadSubjectFile(path), o.Norms);
        } catch (const SubjectFileError& e) {
            std::cerr << "kesto-cli: " << e.what() << "\n";
            failed = true;
        }
    }
    if (!Deliver(o.Output, table)) return 1;
    return failed ? 1 : 0;
}

int ExportFhir(const ExportOptions& o, const FhirSettings& settings, const std::vector<std::string>& files,
               bool failed) {
    std::error_code ec;
    const bool intoFolder = files.size() > 1 || (!o.Output.empty() && fs::is_directory(o.Output, ec));
    if (files.size() > 1 && o.Output.empty())
        throw UsageProblem("several subject files need -o FOLDER (one bundle per file)");
    if (files.size() > 1 && fs::exists(o.Output, ec) && !fs::is_directory(o.Output, ec))
        throw UsageProblem("-o \"" + o.Output + "\" is a file; several bundles need a folder");
    // Each bundle is FOLDER/NAME.json: two inputs of one name would overwrite each other.
    std::vector<std::pair<std::string, std::string>> targets;  // input, output
    std::map<std::string, std::string> byName;
    for (const std::string& f : files) {
        std::string output = o.Output;
        if (intoFolder) {
            const std::string name = fs::path(f).stem().string() + ".json";
            if (const auto [it, added] = byName.emplace(name, f); !added)
                throw UsageProblem("\"" + it->second + "\" and \"" + f + "\" would both be written as " +
                                   name);
            output = (fs::path(o.Output) / name).string();
        }
        for (const std::string& input : files)
            if (!output.empty() && SameFile(input, output))
                throw UsageProblem("\"" + output + "\" is one of the subject files");
        targets.emplace_back(f, output);
    }
    if (files.size() > 1 && !fs::exists(o.Output, ec)) {
        fs::create_directories(o.Output, ec);
        if (ec) {
            std::cerr << "kesto-cli: cannot create the folder \"" << o.Output << "\": " << ec.message()
                      << ".\n";
            return 1;
        }
    }
    for (const auto& [input, output] : targets) {
        try {
            const std::string bundle = FhirBundleJson(LoadSubjectFile(input), o.Norms, o.Bundle, settings);
            if (!Deliver(output, bundle)) failed = true;
        } catch (const SubjectFileError& e) {
            std::cerr << "kesto-cli: " << e.what() << "\n";
            failed = true;
        } catch (const FhirBundleRefused& e) {
            std::cerr << "kesto-cli: \"" << input << "\" " << e.what() << ".\n";
            failed = true;
        }
    }
    return failed ? 1 : 0;
}

}  // namespace

int RunExport(const Args& args) {
    const ExportOptions options = ParseOptions(args);
    FhirSettings settings;
    try {
        if (options.Format == "fhir") settings = ReadFhirSettings(options.Ini);
    } catch (const std::runtime_error& e) {  // a bad [Fhir] value, or a settings file that cannot be read
        std::cerr << "kesto-cli: " << e.what() << "\n";
        return 1;
    }
    if (options.Definitions) return ExportDefinitions(options, settings);
    if (options.QuestionnaireForm) return ExportQuestionnaire(options, settings);
    // The whole list first: several bundles need their names checked before anything is written.
    const InputFiles inputs = CollectInputFiles(options.Inputs);
    for (const InputProblem& problem : inputs.Problems) std::cerr << "kesto-cli: " << problem << "\n";
    const bool failed = !inputs.Problems.empty();
    std::vector<std::string> files;
    for (const fs::path& path : inputs.Files) files.push_back(path.string());
    if (options.Format == "csv") return ExportCsv(options, files, failed);
    if (files.empty()) {
        std::cerr << "kesto-cli: no subject file found to export.\n";
        return 1;
    }
    return ExportFhir(options, settings, files, failed);
}
