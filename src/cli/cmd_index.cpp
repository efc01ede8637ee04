// kesto-cli index (bring subject files into the patient index) and search (list its rows as the dialog does).
#include "cli/commands.h"
#include "cli/input_files.h"
#include "cli/output_file.h"
#include "exports/json_string.h"

#include "files/file_system.h"
#include "files/subject_file.h"
#include "index/index_file_path.h"
#include "index/patient_index.h"

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <exception>
#include <filesystem>
#include <iostream>
#include <mutex>
#include <set>
#include <stdexcept>
#include <stop_token>
#include <thread>
#include <utility>

#ifdef _WIN32
#include <io.h>
#define KESTO_ISATTY _isatty
#else
#include <unistd.h>
#define KESTO_ISATTY isatty
#endif

const char* const IndexUsage =
    "kesto-cli index [--ini FILE] [--files-from LIST] [--files-from0 LIST] FILE|FOLDER...";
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

// Reads the subject files and makes their rows on a thread of its own, up to two batches ahead of the
// batch being recorded: reading a file and making its row cost about a third of a run, which the
// database's time now covers. Batches are cut where the run cut them when it read them itself. A file
// whose stamp equals its row's is not opened at all: a run over unchanged files only looks at them.
class BatchReader {
  public:
    struct Batch {
        std::vector<VersionedEntry> Entries;
        std::vector<std::string> Problems;   // the files met since the batch before that could not be read
        std::vector<std::string> Unchanged;  // the files not read, their rows being up to date
        std::size_t Done = 0;  // files read before the one that filled the batch (all, at the end)
        bool Last = false;
    };

    BatchReader(const std::vector<std::string>& files, const IndexSettings& settings, Progress& progress)
        : files_(files),
          settings_(settings),
          progress_(progress),
          thread_([this](const std::stop_token& stop) { Read(stop); }) {}

    // The next batch, waiting for it to be read; what stopped the reader (out of memory) is thrown here.
    Batch Next() {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return !ready_.empty() || failure_; });
        if (ready_.empty()) std::rethrow_exception(failure_);
        Batch batch = std::move(ready_.front());
        ready_.pop_front();
        changed_.notify_all();
        return batch;
    }

  private:
    static constexpr std::size_t BatchesAhead = 2;
    static constexpr std::size_t LookupSize = 500;  // files whose stamps are looked up together

    void Read(const std::stop_token& stop) {
        try {
            // A connection of its own: one serves only the thread that opened it.
            PatientIndex stamps(settings_);
            Batch batch;
            batch.Entries.reserve(RecordBatchSize);
            std::size_t done = 0;
            std::vector<std::string> unchanged;
            for (const std::string& path : files_) {
                if (stop.stop_requested()) return;  // the run failed: nothing more is wanted
                if (done % LookupSize == 0) {
                    const auto from = files_.begin() + std::ptrdiff_t(done);
                    unchanged = stamps.UnchangedFiles(
                        {from, from + std::ptrdiff_t(std::min(LookupSize, files_.size() - done))});
                }
                if (std::string& canonical = unchanged[done % LookupSize]; !canonical.empty()) {
                    batch.Unchanged.push_back(std::move(canonical));
                } else {
                    try {
                        // The content and its time from the same open file (a file replaced meanwhile
                        // is read again when it is recorded).
                        batch.Entries.push_back(ReadVersionedEntry(path));
                    } catch (const SubjectFileError& e) {
                        batch.Problems.push_back(e.what());
                    }
                }
                if (batch.Entries.size() + batch.Unchanged.size() == RecordBatchSize) {
                    batch.Done = done;
                    if (!Hand(std::move(batch), stop)) return;
                    batch = Batch();
                    batch.Entries.reserve(RecordBatchSize);
                }
                progress_.Step(++done);
            }
            batch.Done = done;
            batch.Last = true;
            Hand(std::move(batch), stop);
        } catch (...) {
            const std::lock_guard lock(mutex_);
            failure_ = std::current_exception();
            changed_.notify_all();
        }
    }

    // Queues a batch once fewer than BatchesAhead wait; false when the run stopped meanwhile.
    bool Hand(Batch&& batch, const std::stop_token& stop) {
        std::unique_lock lock(mutex_);
        if (!changed_.wait(lock, stop, [&] { return ready_.size() < BatchesAhead; })) return false;
        ready_.push_back(std::move(batch));
        changed_.notify_all();
        return true;
    }

    const std::vector<std::string>& files_;
    const IndexSettings settings_;
    Progress& progress_;  // the reader's alone until its last batch is handed over
    std::mutex mutex_;
    std::condition_variable_any changed_;
    std::deque<Batch> ready_;
    std::exception_ptr failure_;
    std::jthread thread_;  // last: it starts once the rest is there, and is stopped and joined first
};

// "--ini FILE" names the settings file; the default is the working folder's "KESTO2.INI".
constexpr OptionSpec IniOption{"--ini", "a file name"};
std::string IniChosen(const ParsedArgs& parsed) {
    return parsed.Value(IniOption.Name).value_or("KESTO2.INI");
}

}  // namespace

int RunIndex(const Args& args) {
    static const CommandSyntax syntax{{IniOption, {"--files-from", "a list"}, {"--files-from0", "a list"}}};
    const ParsedArgs parsed = ParseArgs(args, syntax);
    const std::string ini = IniChosen(parsed);
    const InputSources sources{parsed.Operands, parsed.Values("--files-from"),
                               parsed.Values("--files-from0")};
    if (sources.Empty()) throw UsageProblem("name at least one subject file or folder");

    // The whole list first: the progress counts it, and a file reached twice (two spellings of a
    // folder, a list naming a file of a folder also given) is recorded once.
    struct {
        std::vector<std::string> Files;
        std::vector<std::string> Problems;
        std::size_t MissingBytes = 0;  // of the problems of names of nothing listed so far
        std::size_t Unlisted = 0;      // names of nothing beyond those, counted only
    } found;
    // Names of nothing are noted as they come, and only the first megabyte of them: an endless list
    // of them must not fill the memory.
    constexpr std::size_t MostMissingBytes = std::size_t{1} << 20;
    // A file named again is dropped as it comes, so a list naming one file endlessly does not grow either.
    std::set<std::string> files;
    std::vector<std::string> walkProblems;
    VisitExistingInputFiles(
        sources, [&files](const fs::path& file) { files.insert(AbsoluteCleanPath(Utf8FromPath(file))); },
        [&found](const fs::path& file) {
            if (found.MissingBytes >= MostMissingBytes) {
                ++found.Unlisted;
                return;
            }
            try {
                LoadSubjectFile(file.string());
            } catch (const SubjectFileError& e) {
                found.Problems.emplace_back(e.what());
                found.MissingBytes += found.Problems.back().size();
            }
        },
        [&walkProblems](const InputProblem& problem) { walkProblems.push_back(problem); });
    found.Problems.insert(found.Problems.end(), walkProblems.begin(), walkProblems.end());
    // Moved over one name at a time, so that the set and a copy of every name are never held at once.
    found.Files.reserve(files.size());
    while (!files.empty()) found.Files.push_back(std::move(files.extract(files.begin()).value()));

    try {
        const IndexSettings settings = ReadIndexSettings(ini);
        PatientIndex index(settings);
        Progress progress(found.Files.size());
        std::size_t recorded = 0;
        // Content that no version of its file holds yet is kept as a version: the first run keeps a
        // baseline of every file, later runs what changed elsewhere.
        BatchReader reader(found.Files, settings, progress);
        // One file that cannot be read or recorded stops nothing: it is listed and the run goes on. A
        // database that refuses every row of a batch is failing as a whole, and the run stops there.
        const auto refusedOf = [&](const BatchReader::Batch& batch, std::size_t tried,
                                   std::vector<RecordProblem> refused) {
            if (tried > 1 && refused.size() == tried)
                throw std::runtime_error(
                    refused.front().Reason + " (and so every file of a batch of " + std::to_string(tried) +
                    "; " + std::to_string(found.Files.size() - batch.Done) + " more not tried)");
            for (const RecordProblem& problem : refused) found.Problems.push_back(problem.Reason);
            recorded += tried - refused.size();
        };
        for (;;) {
            const BatchReader::Batch batch = reader.Next();
            found.Problems.insert(found.Problems.end(), batch.Problems.begin(), batch.Problems.end());
            const VersionStamp stamp = StampNow(VersionKind::Index);
            refusedOf(batch, batch.Entries.size(),
                      index.RecordManyWithVersions(batch.Entries, stamp).Problems);
            refusedOf(batch, batch.Unchanged.size(), index.RecordUnchanged(batch.Unchanged, stamp.SavedAt));
            if (batch.Last) break;
        }
        progress.Finish();
        std::cout << "recorded " << recorded << " subject files in the patient index\n";
    } catch (const std::exception& e) {
        PrintProblem(PathForDisplay(e.what()));
        return 1;
    }
    if (found.Problems.empty()) return 0;
    std::string list = "these could not be read:";
    for (const std::string& p : found.Problems) list += "\n  " + PathForDisplay(p);
    if (found.Unlisted > 0) list += "\n  and " + std::to_string(found.Unlisted) + " more names of no file";
    PrintProblem(list);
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
            std::cout << TabSeparatedField(ValidUtf8(row.PatientId)) << '\t'
                      << TabSeparatedField(ValidUtf8(row.LastName)) << '\t'
                      << TabSeparatedField(ValidUtf8(row.TestDate)) << '\t'
                      << TabSeparatedField(PathForDisplay(row.FilePath)) << '\n';
    } catch (const std::exception& e) {
        PrintProblem(e.what());
        return 1;
    }
    return 0;
}
