// kesto-cli index (bring subject files into the patient index) and search (list its rows as the dialog does).
#include "cli/commands.h"

#include "files/subject_file.h"
#include "index/index_file_path.h"
#include "index/patient_index.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <stdexcept>
#include <system_error>

#ifdef _WIN32
#include <io.h>
#define KESTO_ISATTY _isatty
#else
#include <unistd.h>
#define KESTO_ISATTY isatty
#endif

const char* const IndexUsage = "kesto-cli index [--ini FILE] FOLDER...";
const char* const SearchUsage = "kesto-cli search [--ini FILE] [--id TEXT] [--name TEXT] [--date TEXT]";

namespace fs = std::filesystem;

namespace {

bool IsSubjectFileName(const fs::path& path) {
    std::string ext = path.extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return char(std::toupper(c)); });
    return ext == ".KSQ";
}

struct Found {
    std::vector<std::string> Files;
    std::vector<std::string> Problems;  // folders or entries that could not be listed
};

void CollectSubjectFiles(const std::string& folder, Found& found) {
    std::error_code ec;
    if (!fs::is_directory(folder, ec)) {
        found.Problems.push_back(folder + ": not a folder that can be read");
        return;
    }
    fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec);
    if (ec) {
        found.Problems.push_back(folder + ": " + ec.message());
        return;
    }
    for (const fs::recursive_directory_iterator end; it != end; it.increment(ec)) {
        if (ec) {
            found.Problems.push_back(folder + ": " + ec.message());
            break;
        }
        std::error_code typeError;
        if (it->is_regular_file(typeError) && IsSubjectFileName(it->path()))
            found.Files.push_back(fs::absolute(it->path()).lexically_normal().string());
    }
}

// Progress goes to a terminal only, so that a log of the run holds just the problems.
class Progress {
  public:
    explicit Progress(std::size_t total) : total_(total), shown_(KESTO_ISATTY(2) != 0) {}
    void Step(std::size_t done) {
        if (shown_) std::fprintf(stderr, "\rindexing %zu of %zu subject files", done, total_);
    }
    void Finish() {
        if (shown_ && total_ > 0) std::fprintf(stderr, "\n");
    }

  private:
    std::size_t total_;
    bool shown_;
};

// "--ini FILE" names the settings file; the default is the working folder's "KESTO2.INI".
constexpr OptionSpec IniOption{"--ini", "a file name"};
std::string IniChosen(const ParsedArgs& parsed) {
    return parsed.Value(IniOption.Name).value_or("KESTO2.INI");
}

}  // namespace

int RunIndex(const Args& args) {
    static const CommandSyntax syntax{{IniOption}};
    const ParsedArgs parsed = ParseArgs(args, syntax);
    const std::string ini = IniChosen(parsed);
    if (parsed.Operands.empty()) throw UsageProblem("name at least one folder");

    Found found;
    for (const std::string& folder : parsed.Operands) CollectSubjectFiles(folder, found);
    std::sort(found.Files.begin(), found.Files.end());
    found.Files.erase(std::unique(found.Files.begin(), found.Files.end()), found.Files.end());

    try {
        PatientIndex index(ReadIndexSettings(ini));
        Progress progress(found.Files.size());
        std::size_t done = 0, recorded = 0;
        for (const std::string& path : found.Files) {
            // One file that cannot be read or recorded stops nothing: it is listed and the run goes on.
            try {
                index.Record(EntryFromRecord(path, LoadSubjectFile(path)), UtcTimestampNow());
                ++recorded;
            } catch (const std::runtime_error& e) {
                found.Problems.push_back(e.what());
            }
            progress.Step(++done);
        }
        progress.Finish();
        std::cout << "recorded " << recorded << " subject files in the patient index\n";
    } catch (const std::exception& e) {
        std::cerr << "kesto-cli: " << e.what() << "\n";
        return 1;
    }
    if (found.Problems.empty()) return 0;
    std::cerr << "kesto-cli: these could not be read:\n";
    for (const std::string& p : found.Problems) std::cerr << "  " << PathForDisplay(p) << "\n";
    return 1;
}

int RunSearch(const Args& args) {
    static const CommandSyntax syntax{
        {IniOption, {"--id", "a text"}, {"--name", "a text"}, {"--date", "a text"}},
        CommandSyntax::Operands::None};
    const ParsedArgs parsed = ParseArgs(args, syntax);
    const std::string ini = IniChosen(parsed);
    IndexSearch search;
    search.Id = parsed.Value("--id").value_or("");
    search.Name = parsed.Value("--name").value_or("");
    search.Date = parsed.Value("--date").value_or("");
    try {
        const PatientIndex index(ReadIndexSettings(ini));
        for (const IndexEntry& row : index.Search(search))
            std::cout << row.PatientId << '\t' << row.LastName << '\t' << row.TestDate << '\t'
                      << PathForDisplay(row.FilePath) << '\n';
    } catch (const std::exception& e) {
        std::cerr << "kesto-cli: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
