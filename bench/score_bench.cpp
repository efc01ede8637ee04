// Benchmarks: ScoreSubject alone, and reading plus scoring a folder of subject files (per subject).
#include "core/scoring.h"
#include "files/subject_file.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Varied answers so no branch is always taken the same way.
void FillAnswers(unsigned seed) {
    ResetSubjectRecord({2024, 1, 1});
    CurrentSubjectRecord.FormA = static_cast<int>(seed & 1);
    for (int c = 0; c < 2; ++c)
        for (int p = 0; p < 24; ++p)
            CurrentSubjectRecord.Responses[c][p] =
                "ABCDEFGN"[(seed * 7 + static_cast<unsigned>(p * 3 + c * 5)) % 8];
}

void BM_ScoreSubject(benchmark::State& state) {
    FillAnswers(3);
    for (auto _ : state) {
        ScoreSubject();
        benchmark::DoNotOptimize(CurrentSubjectRecord.Scores);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ScoreSubject);

// A folder of N subject files, written once; each iteration reads and scores all of them.
void BM_ReadAndScoreFolder(benchmark::State& state) {
    const auto count = static_cast<unsigned>(state.range(0));
    const fs::path folder = fs::temp_directory_path() / "kesto-bench-subjects";
    fs::remove_all(folder);
    fs::create_directories(folder);
    std::vector<std::string> paths;
    for (unsigned k = 0; k < count; ++k) {
        FillAnswers(k);
        char name[32];
        std::snprintf(name, sizeof name, "S%05u.KSQ", k);
        paths.push_back((folder / name).string());
        WriteSubjectFile(paths.back());
    }
    for (auto _ : state) {
        for (const fs::directory_entry& e : fs::directory_iterator(folder)) {
            CurrentSubjectRecord = LoadSubjectFile(e.path().string());
            ScoreSubject();
            benchmark::DoNotOptimize(CurrentSubjectRecord.Scores);
        }
    }
    state.SetItemsProcessed(state.iterations() * count);
    state.counters["ns_per_subject"] =
        benchmark::Counter(static_cast<double>(state.iterations() * count),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    fs::remove_all(folder);
}
BENCHMARK(BM_ReadAndScoreFolder)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);

}  // namespace
