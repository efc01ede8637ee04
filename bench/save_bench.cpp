// kesto_save_bench: a subject file saved into an empty folder and into a folder of 100,000 subject
// files; the two must cost the same, as a save looks up only its own names, never the whole folder.
#include "files/subject_file.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include <unistd.h>

namespace fs = std::filesystem;

namespace {

constexpr int CrowdedFolderFiles = 100000;

// A folder of `count` subject files, made once per run of the benchmark.
fs::path FolderWith(int count) {
    const fs::path folder = fs::temp_directory_path() /
                            ("kesto-save-bench-" + std::to_string(::getpid()) + "-" + std::to_string(count));
    if (fs::exists(folder / "ready")) return folder;
    fs::create_directories(folder);
    SubjectRecord record{};
    WriteTextField(record.Signature, "KESTO2");
    for (int k = 0; k < count; ++k) {
        char name[32];
        std::snprintf(name, sizeof name, "S%06d.KSQ", k);
        if (std::FILE* f = std::fopen((folder / name).c_str(), "wb")) {
            std::fwrite(&record, sizeof record, 1, f);
            std::fclose(f);
        }
    }
    std::fclose(std::fopen((folder / "ready").c_str(), "wb"));
    return folder;
}

void BM_SaveIntoFolder(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    const fs::path folder = FolderWith(count);
    WriteTextField(CurrentSubjectRecord.Signature, "KESTO2");
    WriteTextField(CurrentSubjectRecord.LastName, "Saved");
    const std::string file = (folder / "SAVED.KSQ").string();
    for (auto _ : state) WriteSubjectFile(file);
    state.SetLabel(std::to_string(count) + " files beside it");
}
BENCHMARK(BM_SaveIntoFolder)
    ->Arg(0)
    ->Arg(CrowdedFolderFiles)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(9)
    ->ReportAggregatesOnly(true);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    for (int count : {0, CrowdedFolderFiles}) {
        std::error_code ec;
        fs::remove_all(fs::temp_directory_path() /
                           ("kesto-save-bench-" + std::to_string(::getpid()) + "-" + std::to_string(count)),
                       ec);
    }
    return 0;
}
