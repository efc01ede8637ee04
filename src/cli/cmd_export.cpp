// kesto-cli export: FHIR R4 bundles (one per subject file) and a CSV table (one row per file).
#include "cli/commands.h"
#include "cli/input_files.h"
#include "cli/output_file.h"
#include "exports/json_string.h"

#include "core/digest_set.h"
#include "core/norms.h"
#include "core/ordered_work.h"
#include "exports/csv_table.h"
#include "exports/fhir_bundle.h"
#include "exports/fhir_settings.h"
#include "files/atomic_file.h"
#include "files/ini_file.h"
#include "files/subject_file.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <functional>
#include <future>
#include <iostream>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <system_error>
#include <vector>

#ifndef _WIN32
#include <fcntl.h>
#include <unistd.h>
#endif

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

// The temporary list of the inputs could not be made, written or read back; the text says so.
class ListFileError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

std::string SystemReason(int error) {
    return std::error_code(error, std::generic_category()).message();
}

// Where the temporary list goes: TMPDIR, as other tools take it, else /tmp.
std::string TemporaryFolder() {
    const char* folder = std::getenv("TMPDIR");
    return folder && *folder ? folder : "/tmp";
}

// An open file without a name, readable by its owner only, gone when the program ends however it ends;
// nothing (and errno) when it cannot be made.
std::FILE* UnnamedTemporaryFile(const std::string& folder) {
#ifdef _WIN32
    (void)folder;
    return std::tmpfile();
#else
    int fd = -1;
#ifdef O_TMPFILE
    fd = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    // A file system without unnamed files says so; the name made below is removed at once instead.
    if (fd < 0 && errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) return nullptr;
#endif
    if (fd < 0) {
        std::string name = folder + "/kesto-export-XXXXXX";
        fd = ::mkostemp(name.data(), O_CLOEXEC);
        if (fd < 0) return nullptr;
        ::unlink(name.c_str());
    }
    std::FILE* file = ::fdopen(fd, "w+b");
    if (!file) {
        const int error = errno;
        ::close(fd);
        errno = error;
    }
    return file;
#endif
}

// The paths of the inputs in the order they came, to be read again after the checks that need all of
// them: a list from a pipe or standard input cannot be read twice, and holding a million names would
// cost hundreds of megabytes. The first are kept in memory, so a few files never need a temporary
// file; past MemoryBytes they go to an unnamed temporary file (the names of patients' files are never
// left behind on the disk), each path ended by a NUL, the one byte no path holds.
class PathList {
  public:
    PathList() = default;
    PathList(const PathList&) = delete;
    PathList& operator=(const PathList&) = delete;
    ~PathList() {
        if (file_) std::fclose(file_);
    }

    std::size_t Count() const { return count_; }

    // Throws ListFileError.
    void Add(const std::string& path) {
        ++count_;
        if (!file_) {
            memory_ += path;
            memory_ += '\0';
            if (memory_.size() > MemoryBytes) MoveToFile();
            return;
        }
        if (!atEnd_) {
            if (Seek(0, SEEK_END) != 0) WriteFailed(errno);
            atEnd_ = true;
        }
        if (std::fwrite(path.data(), 1, path.size(), file_) != path.size() || std::fputc('\0', file_) == EOF)
            WriteFailed(errno);
        fileBytes_ += path.size() + 1;
    }

    // The paths from the first, read as they are wanted: a window of the file, never all of it.
    class Reader {
      public:
        explicit Reader(PathList& list) : list_(list), buffer_(list.memory_) {}
        // The next path, or nothing after the last one; throws ListFileError.
        std::optional<std::string> Next() {
            for (;;) {
                const std::size_t end = buffer_.find('\0', at_);
                if (end != std::string::npos) {
                    std::string path = buffer_.substr(at_, end - at_);
                    at_ = end + 1;
                    return path;
                }
                if (!list_.file_ || offset_ >= list_.fileBytes_) return std::nullopt;
                buffer_.erase(0, at_);
                at_ = 0;
                const std::size_t want = static_cast<std::size_t>(
                    std::min<std::uintmax_t>(ChunkBytes, list_.fileBytes_ - offset_));
                const std::size_t had = buffer_.size();
                buffer_.resize(had + want);
                if (!list_.ReadAt(offset_, buffer_.data() + had, want)) list_.ReadFailed();
                offset_ += want;
            }
        }

      private:
        PathList& list_;
        std::string buffer_;
        std::size_t at_ = 0;
        std::uintmax_t offset_ = 0;  // of the file, read so far
    };
    Reader Read() { return Reader(*this); }

  private:
    static constexpr std::size_t MemoryBytes = 64 * 1024;
    static constexpr std::size_t ChunkBytes = 256 * 1024;

    void MoveToFile() {
        folder_ = TemporaryFolder();
        file_ = UnnamedTemporaryFile(folder_);
        if (!file_)
            throw ListFileError("cannot make a temporary file in " + Shown(folder_) +
                                " for the list of subject files: " + SystemReason(errno) + ".");
        if (std::fwrite(memory_.data(), 1, memory_.size(), file_) != memory_.size()) WriteFailed(errno);
        fileBytes_ = memory_.size();
        memory_ = std::string();
    }
    int Seek(std::uintmax_t offset, int whence) {
#ifdef _WIN32
        return _fseeki64(file_, static_cast<long long>(offset), whence);
#else
        return ::fseeko(file_, static_cast<off_t>(offset), whence);
#endif
    }
    bool ReadAt(std::uintmax_t offset, char* into, std::size_t size) {
        // What is still in the stream's buffer reaches the file first.
        if (atEnd_ && std::fflush(file_) != 0) WriteFailed(errno);
        atEnd_ = false;
        return Seek(offset, SEEK_SET) == 0 && std::fread(into, 1, size, file_) == size;
    }
    [[noreturn]] void WriteFailed(int error) const {
        throw ListFileError("cannot write the temporary list of subject files in " + Shown(folder_) + ": " +
                            SystemReason(error) + ".");
    }
    [[noreturn]] void ReadFailed() const {
        const int error = std::ferror(file_) ? errno : 0;
        throw ListFileError("cannot read back the temporary list of subject files in " + Shown(folder_) +
                            ": " + (error ? SystemReason(error) : std::string("it ended early")) + ".");
    }

    std::string memory_;
    std::FILE* file_ = nullptr;
    std::string folder_;
    std::uintmax_t fileBytes_ = 0;  // written to the file, the stream's buffer included
    bool atEnd_ = true;             // the stream stands at the end of the file, ready to write
    std::size_t count_ = 0;
};

// Whether a bundle name was met before, as an 8-byte digest of each name in an open-addressed table: a
// million names cost about 16 MiB instead of a copy of each. A digest met again is only a maybe; the
// caller confirms it against the names themselves, so two names never count as one.
class NameDigests {
  public:
    // False when the name's digest was met before.
    bool Insert(std::string_view name) {
        std::uint64_t d = MixBits(std::hash<std::string_view>{}(name));
        if (d == 0) d = 1;  // zero marks an empty slot
        return digests_.Insert(d);
    }

  private:
    static std::uint64_t SlotOf(const std::uint64_t& d) { return d; }
    DigestSet<std::uint64_t, &SlotOf> digests_;
};

// Batches of bundles are flushed and renamed on threads of their own while the next ones are written,
// so the wait for the disk overlaps the work; a few at once keep the disk's queue full, which one at a
// time left idle between its flushes. A batch's failures are still reported after the messages of its
// files and before those of the next batch's files, which wait until it is done.
class CommitsBehind {
  public:
    explicit CommitsBehind(bool& failed) : failed_(failed) {}
    CommitsBehind(const CommitsBehind&) = delete;
    CommitsBehind& operator=(const CommitsBehind&) = delete;
    ~CommitsBehind() {
        for (Running& r : running_) r.Failures.wait();  // an error is leaving: each batch still ends whole
    }

    // A file's problem, printed now or, while batches are being committed, after their failures.
    void Problem(std::string text) {
        failed_ = true;
        if (running_.empty())
            PrintProblem(text);
        else
            running_.back().HeldAfter.push_back(std::move(text));
    }
    // Commits `batch` behind the caller's back, once there is room for it.
    void Start(AtomicFileBatch batch) {
        if (batch.Size() == 0) return;
        if (running_.size() == InFlight) FinishFirst();
        running_.push_back(
            {std::async(std::launch::async, [b = std::move(batch)]() mutable { return b.Commit(); }), {}});
    }
    // Waits for every batch being committed and prints their failures and the problems held back.
    void Finish() {
        while (!running_.empty()) FinishFirst();
    }

  private:
    static constexpr std::size_t InFlight = 4;
    struct Running {
        std::future<std::vector<AtomicFileBatch::Failure>> Failures;
        std::vector<std::string> HeldAfter;  // the problems of the files met after this batch's
    };
    void FinishFirst() {
        Running first = std::move(running_.front());
        running_.pop_front();
        for (const AtomicFileBatch::Failure& f : first.Failures.get()) {
            PrintProblem(CannotWrite(f.Path.string(), f.Error.Reason()));
            failed_ = true;
        }
        for (const std::string& text : first.HeldAfter) PrintProblem(text);
    }

    bool& failed_;
    std::deque<Running> running_;
};

// A bundle built, or the message that says why a file has none.
struct BuiltBundle {
    std::string Bundle;
    std::optional<std::string> Problem;
};

// Every check that must come before the first bundle is written needs every input, yet a list of any
// length is held as little as can be: the first pass (RunExport) keeps each input's path in a
// temporary list, a digest of its bundle's name and one of its identity; this checks the outputs
// against them reading the list once, then reads it again to build the bundles.
int ExportFhir(const ExportOptions& o, const FhirSettings& settings, PathList& files, InputFileList& inputs,
               bool failed) {
    std::error_code ec;
    const std::size_t count = files.Count();
    const bool intoFolder = count > 1 || (!o.Output.empty() && fs::is_directory(o.Output, ec));
    if (count > 1 && o.Output.empty())
        throw UsageProblem("several subject files need -o FOLDER (one bundle per file)");
    if (count > 1 && fs::exists(o.Output, ec) && !fs::is_directory(o.Output, ec))
        throw UsageProblem("-o " + Shown(o.Output) + " is a file; several bundles need a folder");
    // Each bundle is FOLDER/NAME.json; two inputs of one name were refused as the list was read.
    const auto outputOf = [&](const std::string& input) {
        return intoFolder ? (fs::path(o.Output) / BundleName(input)).string() : o.Output;
    };
    if (!o.Output.empty()) {
        const InputFileList::Revisit again = [&files](const std::function<bool(const fs::path&)>& each) {
            PathList::Reader list = files.Read();
            while (const std::optional<std::string> input = list.Next())
                if (!each(fs::path(*input))) return;
        };
        PathList::Reader list = files.Read();
        while (const std::optional<std::string> input = list.Next()) {
            const std::string output = outputOf(*input);
            inputs.RefuseAsOutput(output, again);
            RefuseOwnFileAsOutput(output);
        }
    }
    if (count > 1 && !fs::exists(o.Output, ec)) {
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
    // the messages and the exit are those of building them one by one; a few wait at most, and the
    // paths are taken from the list as the workers come for them.
    const std::size_t workers = std::min(WorkerThreads(4), count);
    PathList::Reader list = files.Read();
    try {
        UseInOrderFrom([&list] { return list.Next(); }, workers, 4 * workers,
                       [&](const std::string& input) {
                           BuiltBundle built;
                           try {
                               built.Bundle =
                                   FhirBundleJson(LoadSubjectFile(input), o.Norms, o.Bundle, settings);
                           } catch (const SubjectFileError& e) {
                               built.Problem = e.what();
                           } catch (const FhirBundleRefused& e) {
                               built.Problem = Shown(input) + " " + e.what() + ".";
                           }
                           return built;
                       },
                       [&](const std::string& input, BuiltBundle built) {
                           if (built.Problem) {
                               commits.Problem(*built.Problem);
                               return;
                           }
                           const std::string output = outputOf(input);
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

// The first input of the list whose bundle has the name, if one has (a digest met again may be another
// name's).
std::optional<std::string> FirstOfBundleName(PathList& files, const std::string& name) {
    PathList::Reader list = files.Read();
    while (std::optional<std::string> input = list.Next())
        if (BundleName(*input) == name) return input;
    return std::nullopt;
}

// Reads the inputs once, keeping what the checks before the first bundle need, then exports them.
int ExportFhirInputs(const ExportOptions& options, const FhirSettings& settings) {
    // A name of nothing is reported as it comes, as reading it would; a folder that cannot be listed
    // once the list is read.
    bool failed = false;
    std::vector<InputProblem> problems;
    PathList files;
    NameDigests bundleNames;
    InputFileList inputs;  // only an output needs them
    const bool checkOutputs = !options.Output.empty();
    try {
        VisitExistingInputFiles(
            options.Inputs,
            [&](const fs::path& file) {
                const std::string input = file.string();
                // Two bundles of one name are refused as soon as the second comes, so that a list
                // naming one file endlessly ends at once instead of growing.
                const std::string name = BundleName(file);
                if (!bundleNames.Insert(name))
                    if (const std::optional<std::string> first = FirstOfBundleName(files, name))
                        throw UsageProblem(Shown(*first) + " and " + Shown(input) +
                                           " would both be written as " + ValidUtf8(name));
                files.Add(input);
                if (checkOutputs) inputs.Add(file);
            },
            [&failed](const fs::path& file) {
                failed = true;
                ReportMissing(file);
            },
            [&problems](const InputProblem& problem) { problems.push_back(problem); });
        for (const InputProblem& problem : problems) PrintProblem(problem);
        failed = failed || !problems.empty();
        if (files.Count() == 0) {
            PrintProblem("no subject file found to export.");
            return 1;
        }
        return ExportFhir(options, settings, files, inputs, failed);
    } catch (const ListFileError& e) {
        PrintProblem(e.what());
        return 1;
    }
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
    return ExportFhirInputs(options, settings);
}
