// The committed example subject files are exactly what kesto-make-examples writes.
#include "support/process_run.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <filesystem>
#include <set>
#include <string>

namespace fs = std::filesystem;

namespace {

// The sorted set makes the later comparison independent of directory order, and the extension test
// is case-sensitive.
std::set<std::string> SubjectFilesIn(const fs::path& folder) {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(folder))
        if (e.path().extension() == ".KSQ") names.insert(e.path().filename().string());
    return names;
}

TEST(Examples, RegeneratedFilesMatchTheCommittedOnesByteForByte) {
    const fs::path committed = fs::path(KESTO_SOURCE_DIR) / "examples";
    // The process id keeps test runs that overlap in time in separate folders.
    const fs::path fresh =
        fs::temp_directory_path() / ("kesto-examples-" + std::to_string(QCoreApplication::applicationPid()));
    // A folder left over under the same process id would add its old names to the fresh set.
    fs::remove_all(fresh);
    const ProcessRun made = RunProgram(KESTO_MAKE_EXAMPLES_PATH, {fresh.string()});
    ASSERT_EQ(made.Exit, 0) << made.Err;
    const std::set<std::string> names = SubjectFilesIn(fresh);
    EXPECT_GE(names.size(), 5u);
    // Comparing the sets catches a committed file that is no longer written; the loop below visits
    // fresh names only.
    EXPECT_EQ(names, SubjectFilesIn(committed));
    for (const std::string& name : names) {
        const std::string bytes = FileContents(fresh / name);
        EXPECT_EQ(bytes.size(), 592u) << name;
        // Comparing inside EXPECT_TRUE keeps the raw bytes out of the failure message.
        EXPECT_TRUE(bytes == FileContents(committed / name)) << name << " differs from examples/" << name;
    }
    fs::remove_all(fresh);
}

}  // namespace
