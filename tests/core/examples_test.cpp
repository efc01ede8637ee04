// The committed example subject files are exactly what kesto-make-examples writes.
#include <gtest/gtest.h>

#include <cstdlib>
#include <unistd.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

namespace fs = std::filesystem;

namespace {

std::string Contents(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::set<std::string> SubjectFilesIn(const fs::path& folder) {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(folder))
        if (e.path().extension() == ".KSQ") names.insert(e.path().filename().string());
    return names;
}

TEST(Examples, RegeneratedFilesMatchTheCommittedOnesByteForByte) {
    const fs::path committed = fs::path(KESTO_SOURCE_DIR) / "examples";
    const fs::path fresh = fs::temp_directory_path() / ("kesto-examples-" + std::to_string(::getpid()));
    fs::remove_all(fresh);
    const std::string command = std::string("\"") + KESTO_MAKE_EXAMPLES_PATH + "\" \"" + fresh.string() + "\" > /dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0);
    const std::set<std::string> names = SubjectFilesIn(fresh);
    EXPECT_GE(names.size(), 5u);
    EXPECT_EQ(names, SubjectFilesIn(committed));
    for (const std::string& name : names) {
        const std::string bytes = Contents(fresh / name);
        EXPECT_EQ(bytes.size(), 592u) << name;
        EXPECT_TRUE(bytes == Contents(committed / name)) << name << " differs from examples/" << name;
    }
    fs::remove_all(fresh);
}

}  // namespace
