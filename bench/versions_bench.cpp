// kesto_versions_bench: what keeping a version adds to a save and to a batch of kesto-cli index (new, changed
// and unchanged files) on SQLite, and listing one file's versions in an SQLite index holding 1,000,000.
#include "files/subject_file.h"
#include "index/patient_index.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr int StoredVersions = 1000000;
constexpr int FilesOfThem = 200000;  // five versions each
constexpr int VersionsOfTheFile = 10;

SubjectRecord Subject(int n) {
    SubjectRecord record{};
    WriteTextField(record.Signature, "KESTO2");
    WriteTextField(record.SubjectId, "B-1");
    WriteTextField(record.LastName, "Name" + std::to_string(n));
    WriteTextField(record.TestDate, "05/09/2024");
    record.FirstEnabled = record.SecondEnabled = record.FormA = 1;
    for (auto& condition : record.Responses)
        for (char& answer : condition) answer = static_cast<char>('A' + n % 7);
    return record;
}

IndexSettings SettingsIn(const std::string& folder) {
    return ReadIndexSettings(IniPathInFolder(folder));
}

// A temporary installation with its index and one subject file.
struct Installation {
    QTemporaryDir dir;
    std::string folder = dir.path().toStdString() + "/";
    std::string file = folder + "subject.KSQ";
    Installation() { WriteSubjectFile(file, Subject(0)); }
};

// A save as the program made it before versions were kept: the file written, then its row.
void BM_SaveWithTheRowOnly(benchmark::State& state) {
    Installation at;
    int n = 0;
    for (auto _ : state) {
        const SubjectRecord record = Subject(++n);
        WriteSubjectFile(at.file, record);
        PatientIndex(SettingsIn(at.folder)).Record(EntryFromRecord(at.file, record), UtcTimestampNow());
    }
}
BENCHMARK(BM_SaveWithTheRowOnly)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// A save as the program makes it now: the file written, then its row and a new version.
void BM_SaveWithTheRowAndAVersion(benchmark::State& state) {
    Installation at;
    int n = 0;
    for (auto _ : state) {
        const SubjectRecord record = Subject(++n);
        WriteSubjectFile(at.file, record);
        if (!RecordSavedSubject(at.folder, at.file, record)) state.SkipWithError("no version was kept");
    }
}
BENCHMARK(BM_SaveWithTheRowAndAVersion)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// The index's part alone, on an open connection: the row, against the row and its version.
void BM_RecordTheRowOnly(benchmark::State& state) {
    Installation at;
    PatientIndex index(SettingsIn(at.folder));
    int n = 0;
    for (auto _ : state) index.Record(EntryFromRecord(at.file, Subject(++n)), "2024-05-09T10:00:00Z");
}
BENCHMARK(BM_RecordTheRowOnly)->Unit(benchmark::kMicrosecond);

void BM_RecordTheRowAndAVersion(benchmark::State& state) {
    Installation at;
    PatientIndex index(SettingsIn(at.folder));
    int n = 0;
    for (auto _ : state) {
        const SubjectRecord record = Subject(++n);
        index.RecordWithVersion(EntryFromRecord(at.file, record), record,
                                StampAt(VersionKind::Save, "2024-05-09T10:00:00Z"));
    }
}
BENCHMARK(BM_RecordTheRowAndAVersion)->Unit(benchmark::kMicrosecond);

// A batch of `kesto-cli index`: 2,000 rows, against the same rows each with a new version.
std::vector<VersionedEntry> Batch(const std::string& folder, int round) {
    std::vector<VersionedEntry> batch;
    for (int n = 0; n < int(RecordBatchSize); ++n) {
        const SubjectRecord record = Subject(round * 7 + n);
        batch.push_back({EntryFromRecord(folder + "S" + std::to_string(n) + ".KSQ", record), record});
    }
    return batch;
}

// The same batch for files the index has never seen (a first run: every file's first version).
std::vector<VersionedEntry> NewFilesBatch(const std::string& folder, int round) {
    return Batch(folder + "round" + std::to_string(round) + "/", 0);
}

void BM_IndexBatchRowsOnly(benchmark::State& state) {
    Installation at;
    PatientIndex index(SettingsIn(at.folder));
    int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<IndexEntry> entries;
        for (VersionedEntry& e : Batch(at.folder, ++round)) entries.push_back(std::move(e.Entry));
        state.ResumeTiming();
        index.RecordMany(entries, "2024-05-09T10:00:00Z");
    }
}
BENCHMARK(BM_IndexBatchRowsOnly)->Unit(benchmark::kMillisecond);

void BM_IndexBatchRowsAndVersions(benchmark::State& state) {
    Installation at;
    PatientIndex index(SettingsIn(at.folder));
    int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const std::vector<VersionedEntry> batch = Batch(at.folder, ++round);
        state.ResumeTiming();
        index.RecordManyWithVersions(batch, StampAt(VersionKind::Index, "2024-05-09T10:00:00Z"));
    }
}
BENCHMARK(BM_IndexBatchRowsAndVersions)->Unit(benchmark::kMillisecond);

// A first run's batch: every row new, every file's first version kept.
void BM_IndexBatchOfNewFiles(benchmark::State& state) {
    Installation at;
    PatientIndex index(SettingsIn(at.folder));
    int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const std::vector<VersionedEntry> batch = NewFilesBatch(at.folder, ++round);
        state.ResumeTiming();
        if (index.RecordManyWithVersions(batch, StampAt(VersionKind::Index, "2024-05-09T10:00:00Z"))
                .VersionsKept != batch.size())
            state.SkipWithError("not every first version was kept");
    }
}
BENCHMARK(BM_IndexBatchOfNewFiles)->Unit(benchmark::kMillisecond);

// A later run's batch over files that did not change: every row written again, no version kept.
void BM_IndexBatchUnchanged(benchmark::State& state) {
    Installation at;
    PatientIndex index(SettingsIn(at.folder));
    const std::vector<VersionedEntry> batch = Batch(at.folder, 1);
    index.RecordManyWithVersions(batch, StampAt(VersionKind::Index, "2024-05-09T10:00:00Z"));
    for (auto _ : state)
        if (index.RecordManyWithVersions(batch, StampAt(VersionKind::Index, "2024-05-09T11:00:00Z"))
                .VersionsKept != 0)
            state.SkipWithError("a version was kept of content that did not change");
}
BENCHMARK(BM_IndexBatchUnchanged)->Unit(benchmark::kMillisecond);

// An index holding StoredVersions versions of FilesOfThem other files, and VersionsOfTheFile of the file.
struct FullIndex {
    QTemporaryDir dir;
    std::string folder = dir.path().toStdString() + "/";
    std::string file = folder + "subject.KSQ";

    FullIndex() {
        { const PatientIndex create(SettingsIn(folder)); }
        {
            QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "bench-fill");
            db.setDatabaseName(QString::fromStdString(folder + "KESTO2.sqlite"));
            const std::string statement =
                R"(WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < )" +
                std::to_string(StoredVersions) +
                R"() INSERT INTO "KESTOVersions"("FilePath", "SavedAt", "SavedBy", "SavedOn", "ProgramVersion",)"
                R"( "Kind", "Content", "ContentHash", "Changes") SELECT '/clinic/data/S' || (i % )" +
                std::to_string(FilesOfThem) +
                R"() || '.KSQ', printf('2024-%02d-%02dT%02d:00:00Z', 1 + i % 12, 1 + i % 28, i % 24), 'nurse',)"
                R"( 'desk-' || (i % 9), '2.1', 'save', randomblob(592), lower(hex(randomblob(32))),)"
                R"( 'Last Name; First 3' FROM n)";
            if (!db.open()) {
                std::fprintf(stderr, "opening the index failed: %s\n",
                             db.lastError().text().toUtf8().constData());
                std::exit(1);
            }
            {
                QSqlQuery fill(db);
                if (!fill.exec(QString::fromStdString(statement))) {
                    std::fprintf(stderr, "filling the index failed: %s\n",
                                 fill.lastError().text().toUtf8().constData());
                    std::exit(1);
                }
            }
            db.close();
        }
        QSqlDatabase::removeDatabase("bench-fill");
        PatientIndex index(SettingsIn(folder));
        for (int n = 0; n < VersionsOfTheFile; ++n) {
            const SubjectRecord record = Subject(n);
            index.KeepVersion(file, record,
                              StampAt(VersionKind::Save, "2024-06-" + std::to_string(10 + n) + "T09:00:00Z"));
        }
    }
};

FullIndex& Full() {
    static FullIndex full;
    return full;
}

// The versions of one file, with their content, on an open connection (the dialog's list).
void BM_VersionsOfOneFileIn1000000(benchmark::State& state) {
    const PatientIndex index(SettingsIn(Full().folder));
    for (auto _ : state) {
        const std::vector<SubjectVersion> versions = index.Versions(Full().file);
        if (versions.size() != VersionsOfTheFile) state.SkipWithError("the file's versions were not found");
        benchmark::DoNotOptimize(versions);
    }
}
BENCHMARK(BM_VersionsOfOneFileIn1000000)->Unit(benchmark::kMillisecond);

// The same with the connection opened for it, as `kesto-cli versions` does.
void BM_OpenAndVersionsOfOneFileIn1000000(benchmark::State& state) {
    const IndexSettings settings = SettingsIn(Full().folder);
    for (auto _ : state) benchmark::DoNotOptimize(PatientIndex(settings).Versions(Full().file));
}
BENCHMARK(BM_OpenAndVersionsOfOneFileIn1000000)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);  // the database drivers are plug-ins
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
