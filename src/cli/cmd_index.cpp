// kesto-cli index (bring subject files into the patient index) and search (list its rows as the dialog does).
#include "cli/commands.h"
#include "cli/input_files.h"

#include "files/subject_file.h"
#include "index/index_file_path.h"
#include "index/patient_index.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <stdexcept>

#ifdef _WIN32
#include <io.h>
#define KESTO_ISATTY _isatty
#else
#include <unistd.h>
#define KESTO_ISATTY isatty
#endif

const char* const IndexUsage = "kesto-cli index [--ini FILE] [--files-from LIST] FILE|FOLDER...";
const char* const SearchUsage = "kesto-cli search [--ini FILE] [--id TEXT] [--name TEXT] [--date TEXT]";

namespace fs = std::filesystem;

namespace {

// Progress goes to a terminal only, so that a log of the run holds just the problems.
class Progress {
  public:
    explicit Progress(std::size_t total) : total_(total), shown_(KESTO_ISATTY(2) != 0) {}
    void Step(std::size_t done) {
        // Every file would make the terminal the slowest part of a large run.
        if (shown_ && (done % 64 == 0 || done == total_))
            std::fprintf(stderr, "\rindexing %zu of %zu subject files", done, total_);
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
    static const CommandSyntax syntax{{IniOption, {"--files-from", "a list"}}};
    const ParsedArgs parsed = ParseArgs(args, syntax);
    const std::string ini = IniChosen(parsed);
    const InputSources sources{parsed.Operands, parsed.Values("--files-from")};
    if (sources.Operands.empty() && sources.Lists.empty())
        throw UsageProblem("name at least one subject file or folder");

    // The whole list first: the progress counts it, and a file reached twice (two spellings of a
    // folder, a list naming a file of a folder also given) is recorded once.
    struct {
        std::vector<std::string> Files;
        std::vector<std::string> Problems;
    } found;
    InputFiles inputs = CollectInputFiles(sources);
    found.Problems = std::move(inputs.Problems);
    for (const fs::path& file : inputs.Files) found.Files.push_back(AbsoluteCleanPath(PathBytes(file)));
    std::sort(found.Files.begin(), found.Files.end());
    found.Files.erase(std::unique(found.Files.begin(), found.Files.end()), found.Files.end());

    try {
        PatientIndex index(ReadIndexSettings(ini));
        Progress progress(found.Files.size());
        std::size_t done = 0, recorded = 0;
        // Content that no version of its file holds yet is kept as a version: the first run keeps a
        // baseline of every file, later runs what changed elsewhere.
        std::vector<VersionedEntry> batch;
        batch.reserve(RecordBatchSize);
        // One file that cannot be read or recorded stops nothing: it is listed and the run goes on. A
        // database that refuses every row of a batch is failing as a whole, and the run stops there.
        const auto recordBatch = [&] {
            const std::vector<RecordProblem> refused =
                index.RecordManyWithVersions(batch, StampNow(VersionKind::Index)).Problems;
            if (batch.size() > 1 && refused.size() == batch.size())
                throw std::runtime_error(refused.front().Reason + " (and so every file of a batch of " +
                                         std::to_string(batch.size()) + "; " +
                                         std::to_string(found.Files.size() - done) + " more not tried)");
            for (const RecordProblem& problem : refused) found.Problems.push_back(problem.Reason);
            recorded += batch.size() - refused.size();
            batch.clear();
        };
        for (const std::string& path : found.Files) {
            try {
                const SubjectRecord record = LoadSubjectFile(path);
                batch.push_back({EntryFromCleanPath(path, record), record});
            } catch (const SubjectFileError& e) {
                found.Problems.push_back(e.what());
            }
            if (batch.size() == RecordBatchSize) recordBatch();
            progress.Step(++done);
        }
        recordBatch();
        progress.Finish();
        std::cout << "recorded " << recorded << " subject files in the patient index\n";
    } catch (const std::exception& e) {
        std::cerr << "kesto-cli: " << PathForDisplay(e.what()) << "\n";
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
