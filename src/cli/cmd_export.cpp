// kesto-cli export: FHIR R4 bundles (one per subject file) and a CSV table (one row per file).
#include "cli/commands.h"

#include "core/norms.h"
#include "exports/csv_table.h"
#include "exports/fhir_bundle.h"
#include "exports/fhir_settings.h"
#include "files/atomic_file.h"
#include "files/subject_file.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <optional>
#include <system_error>

const char* const ExportUsage =
    "kesto-cli export --format fhir|csv [--norms Linear|Elderly|Young|WDRC] [--bundle "
    "collection|transaction] "
    "[--bom] [--ini FILE] (FILE | FOLDER)... [--files-from LIST] [-o OUT]\n"
    "       kesto-cli export --format fhir --questionnaire A|B [--ini FILE] [-o OUT]";

namespace fs = std::filesystem;

namespace {

struct ExportOptions {
    std::string Format;  // "fhir" or "csv"
    NormSet Norms = NormSet::Linear;
    BundleType Bundle = BundleType::Collection;
    bool BundleGiven = false;
    bool Bom = false;
    std::string Ini = "KESTO2.INI";
    std::string Output;
    std::optional<char> QuestionnaireForm;  // 'A' or 'B'
    std::vector<std::string> Inputs;        // files and folders, in the order given
    std::vector<std::string> FileLists;     // --files-from
};

std::optional<NormSet> NormSetNamed(const std::string& name) {
    for (std::size_t k = 0; k < NormSetNames.size(); ++k)
        if (name == NormSetNames[k]) return static_cast<NormSet>(k);
    return std::nullopt;
}

bool HasSubjectExtension(const fs::path& path) {
    std::string ext = path.extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char ch) { return std::toupper(ch); });
    return ext == ".KSQ";
}

// The subject files of a folder and its subfolders, sorted by path.
std::vector<std::string> SubjectFilesIn(const std::string& folder, bool& failed) {
    std::vector<std::string> files;
    std::error_code ec;
    fs::recursive_directory_iterator it(folder, ec), end;
    for (; !ec && it != end; it.increment(ec)) {
        std::error_code typeError;
        if (it->is_regular_file(typeError) && HasSubjectExtension(it->path()))
            files.push_back(it->path().string());
    }
    if (ec) {
        std::cerr << "kesto-cli: cannot read the folder \"" << folder << "\": " << ec.message() << ".\n";
        failed = true;
    }
    std::sort(files.begin(), files.end());
    return files;
}

// The files named one per line in a list ("-": standard input); blank lines are skipped.
bool ReadFileList(const std::string& list, std::vector<std::string>& paths) {
    std::ifstream file;
    if (list != "-") {
        file.open(list, std::ios::binary);
        if (!file) {
            std::cerr << "kesto-cli: cannot read the file list \"" << list << "\".\n";
            return false;
        }
    }
    std::istream& in = list == "-" ? std::cin : file;
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!line.empty()) paths.push_back(line);
    }
    return true;
}

// The subject files to export: each file as given, each folder's subject files, each list's lines.
std::vector<std::string> SubjectFiles(const ExportOptions& options, bool& failed) {
    std::vector<std::string> files;
    for (const std::string& input : options.Inputs) {
        std::error_code ec;
        if (fs::is_directory(input, ec)) {
            for (std::string& f : SubjectFilesIn(input, failed)) files.push_back(std::move(f));
        } else {
            files.push_back(input);  // a missing file is named when it is read
        }
    }
    for (const std::string& list : options.FileLists)
        if (!ReadFileList(list, files)) failed = true;
    return files;
}

bool SameFile(const std::string& a, const std::string& b) {
    std::error_code ec;
    return fs::equivalent(a, b, ec) && !ec;
}

// Parses the arguments; returns the exit code of a usage error, or nothing.
std::optional<int> ParseArguments(const Args& args, ExportOptions& o) {
    auto value = [&](std::size_t& i, const std::string& option) -> std::optional<std::string> {
        const std::string& a = args[i];
        if (a.size() > option.size() && a.compare(0, option.size() + 1, option + "=") == 0)
            return a.substr(option.size() + 1);
        if (i + 1 >= args.size()) return std::nullopt;
        return args[++i];
    };
    auto is = [&](const std::string& a, const std::string& option) {
        return a == option || a.rfind(option + "=", 0) == 0;
    };
    bool onlyFiles = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (onlyFiles || a == "-" || a.empty() || a[0] != '-') {
            o.Inputs.push_back(a);
        } else if (a == "--") {
            onlyFiles = true;
        } else if (is(a, "--format")) {
            const auto v = value(i, "--format");
            if (!v || (*v != "fhir" && *v != "csv"))
                return UsageError(ExportUsage, "--format needs fhir or csv");
            o.Format = *v;
        } else if (is(a, "--norms")) {
            const auto v = value(i, "--norms");
            if (!v) return UsageError(ExportUsage, "--norms needs a norm set");
            const auto set = NormSetNamed(*v);
            if (!set) return UsageError(ExportUsage, "unknown norm set \"" + *v + "\"");
            o.Norms = *set;
        } else if (is(a, "--bundle")) {
            const auto v = value(i, "--bundle");
            if (!v || (*v != "collection" && *v != "transaction"))
                return UsageError(ExportUsage, "--bundle needs collection or transaction");
            o.Bundle = *v == "transaction" ? BundleType::Transaction : BundleType::Collection;
            o.BundleGiven = true;
        } else if (a == "--bom") {
            o.Bom = true;
        } else if (is(a, "--ini")) {
            const auto v = value(i, "--ini");
            if (!v) return UsageError(ExportUsage, "--ini needs a file name");
            o.Ini = *v;
        } else if (is(a, "--questionnaire")) {
            const auto v = value(i, "--questionnaire");
            if (!v || (*v != "A" && *v != "B"))
                return UsageError(ExportUsage, "--questionnaire needs A or B");
            o.QuestionnaireForm = (*v)[0];
        } else if (is(a, "--files-from")) {
            const auto v = value(i, "--files-from");
            if (!v) return UsageError(ExportUsage, "--files-from needs a list file");
            o.FileLists.push_back(*v);
        } else if (a == "-o") {
            if (i + 1 >= args.size()) return UsageError(ExportUsage, "-o needs an output file or folder");
            if (!o.Output.empty()) return UsageError(ExportUsage, "more than one output");
            o.Output = args[++i];
        } else {
            return UsageError(ExportUsage, "unknown option \"" + a + "\"");
        }
    }
    if (o.Format.empty()) return UsageError(ExportUsage, "--format fhir or --format csv is needed");
    if (o.Format == "csv" && (o.BundleGiven || o.QuestionnaireForm))
        return UsageError(ExportUsage, o.BundleGiven ? "--bundle is for --format fhir"
                                                     : "--questionnaire is for --format fhir");
    if (o.Format == "fhir" && o.Bom) return UsageError(ExportUsage, "--bom is for --format csv");
    if (o.QuestionnaireForm && (!o.Inputs.empty() || !o.FileLists.empty()))
        return UsageError(ExportUsage, "--questionnaire takes no subject files");
    if (!o.QuestionnaireForm && o.Inputs.empty() && o.FileLists.empty())
        return UsageError(ExportUsage, "no subject file given");
    return std::nullopt;
}

// Writes the output file atomically, or prints it when no file is named; false (and a message) on failure.
bool Deliver(const std::string& output, const std::string& text) {
    if (output.empty()) {
        std::cout << text;
        std::cout.flush();
        return static_cast<bool>(std::cout);
    }
    try {
        WriteFileAtomically(output, text);
        return true;
    } catch (const FileWriteError& e) {
        std::cerr << "kesto-cli: " << e.what() << "\n";
        return false;
    }
}

int ExportQuestionnaire(const ExportOptions& o, const FhirSettings& settings) {
    std::error_code ec;
    if (!o.Output.empty() && fs::is_directory(o.Output, ec))
        return UsageError(ExportUsage, "-o \"" + o.Output + "\" is a folder; name the file to write");
    return Deliver(o.Output, FhirQuestionnaireJson(*o.QuestionnaireForm == 'A', settings)) ? 0 : 1;
}

int ExportCsv(const ExportOptions& o, const std::vector<std::string>& files, bool failed) {
    std::error_code ec;
    if (!o.Output.empty() && fs::is_directory(o.Output, ec))
        return UsageError(ExportUsage, "-o \"" + o.Output + "\" is a folder; name the table file to write");
    for (const std::string& f : files)
        if (!o.Output.empty() && SameFile(f, o.Output))
            return UsageError(ExportUsage, "-o \"" + o.Output + "\" is one of the subject files");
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
        return UsageError(ExportUsage, "several subject files need -o FOLDER (one bundle per file)");
    if (files.size() > 1 && fs::exists(o.Output, ec) && !fs::is_directory(o.Output, ec))
        return UsageError(ExportUsage, "-o \"" + o.Output + "\" is a file; several bundles need a folder");
    // Each bundle is FOLDER/NAME.json: two inputs of one name would overwrite each other.
    std::vector<std::pair<std::string, std::string>> targets;  // input, output
    std::map<std::string, std::string> byName;
    for (const std::string& f : files) {
        std::string output = o.Output;
        if (intoFolder) {
            const std::string name = fs::path(f).stem().string() + ".json";
            if (const auto [it, added] = byName.emplace(name, f); !added)
                return UsageError(
                    ExportUsage, "\"" + it->second + "\" and \"" + f + "\" would both be written as " + name);
            output = (fs::path(o.Output) / name).string();
        }
        for (const std::string& input : files)
            if (!output.empty() && SameFile(input, output))
                return UsageError(ExportUsage, "\"" + output + "\" is one of the subject files");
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
        }
    }
    return failed ? 1 : 0;
}

}  // namespace

int RunExport(const Args& args) {
    ExportOptions options;
    if (const auto usage = ParseArguments(args, options)) return *usage;
    const FhirSettings settings = ReadFhirSettings(options.Ini);
    if (options.QuestionnaireForm) return ExportQuestionnaire(options, settings);
    bool failed = false;
    const std::vector<std::string> files = SubjectFiles(options, failed);
    if (options.Format == "csv") return ExportCsv(options, files, failed);
    if (files.empty()) {
        std::cerr << "kesto-cli: no subject file found to export.\n";
        return 1;
    }
    return ExportFhir(options, settings, files, failed);
}
