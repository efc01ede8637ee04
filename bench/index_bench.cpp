// kesto_index_bench: one patient's visits and a name search in a 100,000-row SQLite patient index.
#include "files/subject_file.h"
#include "index/patient_index.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QTemporaryDir>

#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int Rows = 100000;

// A temporary installation whose index holds Rows rows, five of them the visits of "P-BENCH" with
// real files; the others name files that were never written (a history never opens them).
struct FullIndex {
    QTemporaryDir dir;
    std::string folder = dir.path().toStdString() + "/";

    FullIndex() {
        PatientIndex index(ReadIndexSettings(IniPathInFolder(folder)));
        std::vector<IndexEntry> batch;
        for (int n = 0; n < Rows; ++n) {
            IndexEntry entry;
            entry.FilePath = folder + "none/S" + std::to_string(n) + ".KSQ";
            entry.PatientId = "P" + std::to_string(n / 4);
            entry.LastName = "Name" + std::to_string(n % 20000);
            entry.TestDate = "01/02/2003";
            entry.Details.emplace();
            batch.push_back(std::move(entry));
            if (batch.size() == RecordBatchSize) {
                index.RecordMany(batch, "t");
                batch.clear();
            }
        }
        for (int visit = 0; visit < 5; ++visit) {
            SubjectRecord record{};
            WriteTextField(record.Signature, "KESTO2");
            WriteTextField(record.SubjectId, "P-BENCH");
            WriteTextField(record.TestDate, "0" + std::to_string(visit + 1) + "/15/2024");
            const std::string path = folder + "visit" + std::to_string(visit) + ".KSQ";
            WriteSubjectFile(path, record);
            batch.push_back(EntryFromRecord(path, record));
        }
        index.RecordMany(batch, "t");
    }
};

FullIndex& Full() {
    static FullIndex full;
    return full;
}

// The whole of a history's lookup on an open connection: the rows by folded ID, each file looked at.
void BM_VisitsOfOnePatientIn100000Rows(benchmark::State& state) {
    PatientIndex index(ReadIndexSettings(IniPathInFolder(Full().folder)));
    for (auto _ : state) {
        const std::vector<PatientVisit> visits = index.Visits("p-bench", "t");
        if (visits.size() != 5) state.SkipWithError("the five visits were not found");
        benchmark::DoNotOptimize(visits);
    }
}
BENCHMARK(BM_VisitsOfOnePatientIn100000Rows)->Unit(benchmark::kMillisecond);

// The same with the connection opened for it, as `kesto-cli history` would.
void BM_OpenAndVisitsOfOnePatientIn100000Rows(benchmark::State& state) {
    const IndexSettings settings = ReadIndexSettings(IniPathInFolder(Full().folder));
    for (auto _ : state) {
        PatientIndex index(settings);
        benchmark::DoNotOptimize(index.Visits("p-bench", "t"));
    }
}
BENCHMARK(BM_OpenAndVisitsOfOnePatientIn100000Rows)->Unit(benchmark::kMillisecond);

void BM_SearchANamePrefixIn100000Rows(benchmark::State& state) {
    PatientIndex index(ReadIndexSettings(IniPathInFolder(Full().folder)));
    for (auto _ : state) benchmark::DoNotOptimize(index.Search({"", "name1234", ""}));
}
BENCHMARK(BM_SearchANamePrefixIn100000Rows)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);  // the database drivers are plug-ins
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
