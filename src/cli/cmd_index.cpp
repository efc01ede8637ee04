// kesto-cli index (bring subject files into the patient index) and search (list its rows as the dialog does).
#include "cli/commands.h"
#include "cli/input_files.h"
#include "cli/output_file.h"
#include "core/digest_set.h"
#include "exports/json_string.h"

#include "files/file_system.h"
#include "files/subject_file.h"
#include "index/index_file_path.h"
#include "index/patient_index.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <exception>
#include <filesystem>
#include <iostream>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <stop_token>
#include <string_view>
#include <thread>
#include <utility>

#ifdef __GLIBC__
#include <malloc.h>
#endif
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

// Progress goes to a terminal only, so that a log of the run holds just the problems. The files are
// counted as they are met: the run never holds the whole list, so there is no total to show.
class Progress {
  public:
    Progress() : shown_(KESTO_ISATTY(2) != 0) {}
    void Step(std::size_t done) {
        // Every file would make the terminal the slowest part of a large run.
        if (shown_ && done % 64 == 0) std::fprintf(stderr, "\rindexing %zu subject files", done);
    }
    void Finish(std::size_t done) {
        if (shown_ && done > 0) std::fprintf(stderr, "\rindexing %zu subject files\n", done);
    }

  private:
    bool shown_;
};

// The files a run met, each by a 96-bit digest of its absolute, clean name: a file reached twice (two
// spellings of a folder, a list naming a file of a folder also given) is recorded once, in 12 bytes a
// file (16 to 32 with the room the table keeps free) instead of its name. Two names sharing a digest would
// leave the second one out as met already; with 96 bits the odds are about 1 in 10^17 for a million files.
class SeenFiles {
  public:
    // True when the name was not met before.
    bool Insert(std::string_view name) {
        Digest d = DigestOf(name);
        if (d == Digest{}) d.C = 1;  // all zeros marks an empty slot
        return digests_.Insert(d);
    }

  private:
    struct Digest {
        std::uint32_t A = 0, B = 0, C = 0;
        bool operator==(const Digest&) const = default;
    };
    static_assert(sizeof(Digest) == 12);
    static std::uint64_t SlotOf(const Digest& d) { return d.A; }

    static std::uint64_t Rotl(std::uint64_t x, int r) { return (x << r) | (x >> (64 - r)); }
    // Two 64-bit lanes over 16-byte blocks, each block's words multiplied, rotated and fed into both.
    static Digest DigestOf(std::string_view s) {
        constexpr std::uint64_t C1 = 0x87c37b91114253d5ULL, C2 = 0x4cf5ad432745937fULL;
        std::uint64_t h1 = 0x9e3779b97f4a7c15ULL, h2 = 0x6a09e667f3bcc909ULL;
        const auto word = [&](std::size_t at, std::size_t n) {
            std::uint64_t w = 0;
            for (std::size_t i = 0; i < n; ++i)
                w |= std::uint64_t(static_cast<unsigned char>(s[at + i])) << (8 * i);
            return w;
        };
        const auto feed = [&](std::uint64_t k1, std::uint64_t k2) {
            h1 ^= Rotl(k1 * C1, 31) * C2;
            h1 = (Rotl(h1, 27) + h2) * 5 + 0x52dce729;
            h2 ^= Rotl(k2 * C2, 33) * C1;
            h2 = (Rotl(h2, 31) + h1) * 5 + 0x38495ab5;
        };
        std::size_t at = 0;
        for (; at + 16 <= s.size(); at += 16) feed(word(at, 8), word(at + 8, 8));
        const std::size_t rest = s.size() - at;
        // The tail, and a marker byte after it, so that names differing by trailing zeros differ.
        std::uint64_t k1 = word(at, std::min<std::size_t>(rest, 8));
        std::uint64_t k2 = rest > 8 ? word(at + 8, rest - 8) : 0;
        if (rest < 8)
            k1 |= std::uint64_t{0x80} << (8 * rest);
        else
            k2 |= std::uint64_t{0x80} << (8 * (rest - 8));
        feed(k1, k2);
        h1 ^= s.size();
        h2 ^= s.size();
        h1 += h2;
        h2 += h1;
        h1 = MixBits(h1);
        h2 = MixBits(h2);
        h1 += h2;
        h2 += h1;
        return {std::uint32_t(h1), std::uint32_t(h1 >> 32), std::uint32_t(h2)};
    }
    DigestSet<Digest, &SlotOf> digests_;
};

// The absolute, clean name of each file met, and the canonical one where the walk of its folder tells
// it: a folder's files share its clean and resolved names, made once for the folder instead of once
// for each file.
class FileNames {
  public:
    PatientIndex::FileToCheck Of(const fs::path& file, const WalkedFile& walked) {
        if (!walked.Known) return {AbsoluteCleanPath(Utf8FromPath(file)), {}, std::nullopt};
        if (file.parent_path().native() != folder_) {
            folder_ = file.parent_path().native();
            clean_ = AbsoluteCleanPath(Utf8FromPath(file.parent_path()));
            resolved_ = CanonicalPath(clean_);
        }
        const std::string name = Utf8FromPath(file.filename());
        PatientIndex::FileToCheck found{Joined(clean_, name), {}, std::nullopt};
        // A link is resolved on its own; the folder's resolved name is the file's folder otherwise.
        if (!walked.Link) found.Canonical = Joined(resolved_, name);
        found.Now = walked.Stamp;
        return found;
    }

  private:
    static std::string Joined(const std::string& folder, const std::string& name) {
        return folder.empty() || folder.back() == '/' ? folder + name : folder + "/" + name;
    }
    fs::path::string_type folder_;
    std::string clean_, resolved_;
};

// What a thread of the run makes for another, in order: at most `ahead` items wait, so a fast maker
// holds no more than that, and what ended the maker (out of memory) is thrown to the taker.
template <class T>
class HandOver {
  public:
    explicit HandOver(std::size_t ahead) : ahead_(ahead) {}

    // Queues an item once fewer than `ahead` wait; false when `stop` was requested meanwhile.
    bool Put(T&& item, const std::stop_token& stop) {
        std::unique_lock lock(mutex_);
        if (!changed_.wait(lock, stop, [&] { return ready_.size() < ahead_; })) return false;
        ready_.push_back(std::move(item));
        changed_.notify_all();
        return true;
    }
    // The maker ended by an exception, which Take throws once it has nothing else to give.
    void Fail(std::exception_ptr failure) {
        const std::lock_guard lock(mutex_);
        failure_ = std::move(failure);
        changed_.notify_all();
    }
    // The next item, waiting for it; none when `stop` is requested meanwhile.
    std::optional<T> Take(const std::stop_token& stop = {}) {
        std::unique_lock lock(mutex_);
        if (!changed_.wait(lock, stop, [&] { return !ready_.empty() || failure_; })) return std::nullopt;
        if (ready_.empty()) std::rethrow_exception(failure_);
        T item = std::move(ready_.front());
        ready_.pop_front();
        changed_.notify_all();
        return item;
    }

  private:
    const std::size_t ahead_;
    std::mutex mutex_;
    std::condition_variable_any changed_;
    std::deque<T> ready_;
    std::exception_ptr failure_;
};

// Walks the files named, folders and lists on a thread of its own, a chunk of new files at a time: a
// walk over unchanged files costs about as much as looking their stamps up, which the reader does
// meanwhile.
class FileWalk {
  public:
    struct Chunk {
        std::vector<PatientIndex::FileToCheck> Files;  // each met for the first time
        std::vector<std::string> Missing;              // the names of nothing met meanwhile
        std::vector<std::string> WalkProblems;         // the folders and lists that could not be used
        std::size_t Unlisted = 0;                      // names of nothing beyond those, counted only
        bool Last = false;
    };
    static constexpr std::size_t ChunkSize = 500;

    explicit FileWalk(const InputSources& sources)
        : sources_(sources), thread_([this](const std::stop_token& stop) { Walk(stop); }) {}

    // The next chunk, waiting for it; none when `stop` is requested meanwhile. What stopped the walk
    // (out of memory) is thrown here.
    std::optional<Chunk> Next(const std::stop_token& stop) { return chunks_.Take(stop); }

  private:
    static constexpr std::size_t ChunksAhead = 4;
    // Names of nothing are noted as they come, and only the first megabyte of them: an endless list
    // of them must not fill the memory.
    static constexpr std::size_t MostMissingBytes = std::size_t{1} << 20;

    struct Stopped {};  // thrown out of the walk when the run no longer wants its files

    void Walk(const std::stop_token& stop) {
        try {
            SeenFiles seen;
            FileNames names;
            Chunk chunk;
            chunk.Files.reserve(ChunkSize);
            std::size_t missingBytes = 0;
            VisitExistingInputFilesWithStatus(
                sources_,
                [&](const fs::path& file, const WalkedFile& walked) {
                    if (stop.stop_requested()) throw Stopped{};
                    PatientIndex::FileToCheck found = names.Of(file, walked);
                    // A file named again is dropped as it comes, so a list naming one file endlessly
                    // does not grow the run either.
                    if (!seen.Insert(found.Path)) return;
                    chunk.Files.push_back(std::move(found));
                    if (chunk.Files.size() < ChunkSize) return;
                    if (!chunks_.Put(std::move(chunk), stop)) throw Stopped{};
                    chunk = Chunk();
                    chunk.Files.reserve(ChunkSize);
                },
                [&](const fs::path& file) {
                    if (missingBytes >= MostMissingBytes) {
                        ++chunk.Unlisted;
                        return;
                    }
                    try {
                        LoadSubjectFile(file.string());
                    } catch (const SubjectFileError& e) {
                        chunk.Missing.emplace_back(e.what());
                        missingBytes += chunk.Missing.back().size();
                    }
                },
                [&](const InputProblem& problem) { chunk.WalkProblems.push_back(problem); });
            chunk.Last = true;
            chunks_.Put(std::move(chunk), stop);
        } catch (const Stopped&) {
            // The run ended without wanting the rest.
        } catch (...) {
            chunks_.Fail(std::current_exception());
        }
    }

    const InputSources& sources_;
    HandOver<Chunk> chunks_{ChunksAhead};
    std::jthread thread_;  // last: it starts once the rest is there, and is stopped and joined first
};

// Reads the changed files of the walk into rows on a thread of its own, up to two batches ahead
// of the batch being recorded: reading a file and making its row cost about a third of a run, which the
// database's time covers. Only a batch of files is held at a time, whatever the number of files. A
// file whose stamp equals its row's is not opened at all: a run over unchanged files only looks at them.
class BatchReader {
  public:
    struct Batch {
        std::vector<VersionedEntry> Entries;
        std::vector<std::string> Problems;      // the files met since the batch before that could not be read
        std::vector<std::string> Missing;       // the names of nothing met since the batch before
        std::vector<std::string> WalkProblems;  // the folders and lists that could not be used, likewise
        std::vector<std::string> Unchanged;     // the files not read, their rows being up to date
        std::size_t Done = 0;      // files met up to the one that filled the batch (all, at the end)
        std::size_t Unlisted = 0;  // names of nothing beyond those listed, met since the batch before
        bool Last = false;
    };

    BatchReader(const InputSources& sources, const IndexSettings& settings, Progress& progress)
        : walk_(sources),
          settings_(settings),
          progress_(progress),
          thread_([this](const std::stop_token& stop) { Read(stop); }) {}

    // The next batch, waiting for it to be read; what stopped the reader (out of memory) is thrown here.
    Batch Next() { return *batches_.Take(); }

    // From now on the files are only counted, not read: the run stops, and says how many were not tried.
    // The last batch's Done is then the number of files.
    void CountOnly() { countOnly_ = true; }

  private:
    static constexpr std::size_t BatchesAhead = 2;

    void Read(const std::stop_token& stop) {
        try {
            // A connection of its own: one serves only the thread that opened it.
            PatientIndex stamps(settings_);
            Batch batch;
            batch.Entries.reserve(RecordBatchSize);
            std::size_t done = 0;
            for (bool last = false; !last;) {
                std::optional<FileWalk::Chunk> chunk = walk_.Next(stop);
                if (!chunk) return;  // the run failed: nothing more is wanted
                last = chunk->Last;
                for (const auto& [to, from] : {std::pair{&batch.Missing, &chunk->Missing},
                                               std::pair{&batch.WalkProblems, &chunk->WalkProblems}})
                    to->insert(to->end(), std::make_move_iterator(from->begin()),
                               std::make_move_iterator(from->end()));
                batch.Unlisted += chunk->Unlisted;
                const std::vector<PatientIndex::FileToCheck>& files = chunk->Files;
                // The files of a chunk looked up together; the changed ones read.
                std::vector<std::string> unchanged =
                    countOnly_ ? std::vector<std::string>() : stamps.UnchangedFiles(files);
                for (std::size_t i = 0; i < files.size(); ++i) {
                    if (stop.stop_requested()) return;
                    if (countOnly_) {
                        progress_.Step(++done);
                        continue;
                    }
                    if (!unchanged[i].empty()) {
                        batch.Unchanged.push_back(std::move(unchanged[i]));
                    } else {
                        try {
                            // The content and its time from the same open file (a file replaced
                            // meanwhile is read again when it is recorded).
                            batch.Entries.push_back(ReadVersionedEntry(files[i].Path, files[i].Canonical));
                        } catch (const SubjectFileError& e) {
                            batch.Problems.push_back(e.what());
                        }
                    }
                    if (batch.Entries.size() + batch.Unchanged.size() == RecordBatchSize) {
                        batch.Done = done + 1;  // the file that filled it was met too
                        if (!batches_.Put(std::move(batch), stop)) return;
                        batch = Batch();
                        batch.Entries.reserve(RecordBatchSize);
                    }
                    progress_.Step(++done);
                }
            }
            batch.Done = done;
            batch.Last = true;
            batches_.Put(std::move(batch), stop);
        } catch (...) {
            batches_.Fail(std::current_exception());
        }
    }

    FileWalk walk_;  // stopped and joined after the reader, which takes its chunks
    const IndexSettings settings_;
    Progress& progress_;  // the reader's alone until its last batch is handed over
    std::atomic<bool> countOnly_{false};
    HandOver<Batch> batches_{BatchesAhead};
    std::jthread thread_;  // last: it starts once the rest is there, and is stopped and joined first
};

// What recording a batch gave: the rows the database refused, of the files read and of the unchanged.
struct BatchRecorded {
    std::vector<RecordProblem> Refused, RefusedUnchanged;
};

BatchRecorded RecordBatch(PatientIndex& index, const BatchReader::Batch& batch) {
    const VersionStamp stamp = StampNow(VersionKind::Index);
    BatchRecorded recorded;
    recorded.Refused = index.RecordManyWithVersions(batch.Entries, stamp).Problems;
    // A batch refused as a whole ends the run before its unchanged files are tried.
    if (batch.Entries.size() > 1 && recorded.Refused.size() == batch.Entries.size()) return recorded;
    recorded.RefusedUnchanged = index.RecordUnchanged(batch.Unchanged, stamp.SavedAt);
    return recorded;
}

// PostgreSQL: a second connection that records every other batch on a thread of its own. With one
// connection the client and the server took turns, each idle while the other worked on a batch; with
// two, one batch is prepared here while the server writes the other. SQLite writes one transaction at
// a time, so it gains nothing there.
class SecondWriter {
  public:
    explicit SecondWriter(const IndexSettings& settings)
        : settings_(settings), thread_([this](const std::stop_token& stop) { Record(stop); }) {}

    // Starts recording the batch on the second connection.
    void Start(BatchReader::Batch&& batch) { batches_.Put(std::move(batch), thread_.get_stop_token()); }
    // The batch given to Start, once recorded, and what recording it gave; what it threw is thrown here.
    std::pair<BatchReader::Batch, BatchRecorded> Wait() { return *recorded_.Take(); }

  private:
    void Record(const std::stop_token& stop) {
        try {
            // A connection of its own: one serves only the thread that opened it.
            PatientIndex index(settings_);
            while (std::optional<BatchReader::Batch> batch = batches_.Take(stop)) {
                BatchRecorded recorded = RecordBatch(index, *batch);
                if (!recorded_.Put({std::move(*batch), std::move(recorded)}, stop)) return;
            }
        } catch (...) {
            recorded_.Fail(std::current_exception());
        }
    }

    const IndexSettings settings_;
    HandOver<BatchReader::Batch> batches_{1};
    HandOver<std::pair<BatchReader::Batch, BatchRecorded>> recorded_{1};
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
#ifdef __GLIBC__
    // A batch's buffers (a quarter of a megabyte and up) go back to the system once freed. By default
    // glibc raises the size it maps on its own after the first such buffer is freed, and then keeps
    // each later one in the heap of the thread that made it: tens of megabytes over a run's threads.
    mallopt(M_MMAP_THRESHOLD, 256 * 1024);
#endif

    // Listed in this order: the names of nothing, the folders and lists that could not be used, then
    // the files that could not be read or recorded, as they came.
    struct {
        std::vector<std::string> Missing, Walk, Files;
        std::size_t Unlisted = 0;  // names of nothing beyond those listed, counted only
    } problems;
    const auto take = [&](BatchReader::Batch& batch) {
        for (const auto& [to, from] :
             {std::pair{&problems.Missing, &batch.Missing}, std::pair{&problems.Walk, &batch.WalkProblems},
              std::pair{&problems.Files, &batch.Problems}})
            to->insert(to->end(), std::make_move_iterator(from->begin()),
                       std::make_move_iterator(from->end()));
        problems.Unlisted += batch.Unlisted;
    };
    try {
        const IndexSettings settings = ReadIndexSettings(ini);
        PatientIndex index(settings);
        // A first run builds the search indexes once at its end, however it ends; a run stopped before
        // leaves that to the next run.
        struct SearchIndexesAtEnd {
            PatientIndex& Index;
            bool Pending;
            void Build() {
                Pending = false;
                Index.BuildSearchIndexes();
            }
            ~SearchIndexesAtEnd() {
                if (!Pending) return;
                try {
                    Index.BuildSearchIndexes();
                } catch (const std::exception&) {
                    // The error that ended the run is the one reported; the next run builds them.
                }
            }
        } searchIndexes{index, index.DeferSearchIndexes()};
        Progress progress;
        std::size_t recorded = 0;
        // Content that no version of its file holds yet is kept as a version: the first run keeps a
        // baseline of every file, later runs what changed elsewhere.
        BatchReader reader(sources, settings, progress);
        // One file that cannot be read or recorded stops nothing: it is listed and the run goes on. A
        // database that refuses every row of a batch is failing as a whole, and the run stops there,
        // once the files left after the last batch tried (`latest`) are counted.
        const auto refusedOf = [&](const BatchReader::Batch& latest, std::size_t tried,
                                   std::vector<RecordProblem> refused) {
            if (tried > 1 && refused.size() == tried) {
                reader.CountOnly();
                std::size_t all = latest.Done;
                for (bool last = latest.Last; !last;) {
                    const BatchReader::Batch rest = reader.Next();
                    all = rest.Done;
                    last = rest.Last;
                }
                throw std::runtime_error(refused.front().Reason + " (and so every file of a batch of " +
                                         std::to_string(tried) + "; " + std::to_string(all - latest.Done) +
                                         " more not tried)");
            }
            for (const RecordProblem& problem : refused) problems.Files.push_back(problem.Reason);
            recorded += tried - refused.size();
        };
        // What a batch gave, in the order of the batches.
        const auto report = [&](BatchReader::Batch& batch, const BatchReader::Batch& latest,
                                BatchRecorded result) {
            take(batch);
            refusedOf(latest, batch.Entries.size(), std::move(result.Refused));
            refusedOf(latest, batch.Unchanged.size(), std::move(result.RefusedUnchanged));
        };
        std::optional<SecondWriter> second;
        if (settings.Driver == IndexSettings::Kind::Postgres) second.emplace(settings);
        for (bool last = false; !last;) {
            BatchReader::Batch batch = reader.Next();
            last = batch.Last;
            if (second && !last) {
                // This batch on the second connection, the next one here meanwhile.
                second->Start(std::move(batch));
                BatchReader::Batch next = reader.Next();
                last = next.Last;
                BatchRecorded mine = RecordBatch(index, next);
                auto [theirs, result] = second->Wait();
                report(theirs, next, std::move(result));
                report(next, next, std::move(mine));
                batch = std::move(next);
            } else {
                BatchRecorded result = RecordBatch(index, batch);
                report(batch, batch, std::move(result));
            }
            if (last) progress.Finish(batch.Done);
        }
        std::cout << "recorded " << recorded << " subject files in the patient index\n";
        if (searchIndexes.Pending) {
            try {
                searchIndexes.Build();
            } catch (const std::exception& e) {
                throw std::runtime_error(std::string(e.what()) +
                                         " (the files are recorded; the next run builds the search indexes)");
            }
        }
    } catch (const std::exception& e) {
        PrintProblem(PathForDisplay(e.what()));
        return 1;
    }
    std::vector<std::string> all;
    for (auto* list : {&problems.Missing, &problems.Walk, &problems.Files})
        all.insert(all.end(), std::make_move_iterator(list->begin()), std::make_move_iterator(list->end()));
    if (all.empty()) return 0;
    std::string list = "these could not be read:";
    for (const std::string& p : all) list += "\n  " + PathForDisplay(p);
    if (problems.Unlisted > 0)
        list += "\n  and " + std::to_string(problems.Unlisted) + " more names of no file";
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
