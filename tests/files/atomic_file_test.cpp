// The one whole-file writer with contents of any length: what only bytes other than a subject file show.
#include "files/atomic_file.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace fs = std::filesystem;

namespace {

class AtomicFileTest : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("kesto-atomic-" + std::to_string(::getpid()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    static std::string Contents(const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    std::size_t Entries() const {
        return static_cast<std::size_t>(
            std::distance(fs::directory_iterator(dir_), fs::directory_iterator()));
    }

    fs::path dir_;
};

// A file with a second hard link is written in place: the new content, longer or shorter than the
// old, is exactly what both names hold afterwards, with nothing of the old content left at the end.
TEST_F(AtomicFileTest, InPlaceWritesCutTheFileToTheNewContent) {
    const fs::path file = dir_ / "out.csv", link = dir_ / "same.csv";
    WriteFileAtomically(file, "first version\n");
    fs::create_hard_link(file, link);
    struct stat before {};
    ASSERT_EQ(::stat(file.c_str(), &before), 0);
    for (const std::string& content : {std::string(10000, 'x') + "\n", std::string("short\n"), std::string(),
                                       std::string("a\0b\r\n", 5)}) {
        SCOPED_TRACE(content.size());
        WriteFileAtomically(link, content);
        EXPECT_EQ(Contents(file), content);
        EXPECT_EQ(Contents(link), content);
        struct stat after {};
        ASSERT_EQ(::stat(file.c_str(), &after), 0);
        EXPECT_EQ(after.st_ino, before.st_ino);
        EXPECT_EQ(after.st_nlink, 2u);
        EXPECT_EQ(Entries(), 2u);
    }
}

// The exports show what() as it stands; the other callers word their own message around Reason().
TEST_F(AtomicFileTest, AFailureSaysThePathAsGivenAndTheSystemsReason) {
    const fs::path missing = dir_ / "no-such-folder" / "out.json";
    try {
        WriteFileAtomically(missing, "{}");
        ADD_FAILURE() << "written";
    } catch (const FileWriteError& e) {
        EXPECT_EQ(std::string(e.what()),
                  "Cannot write \"" + missing.string() + "\": No such file or directory.");
        EXPECT_EQ(e.Reason(), "No such file or directory");
    }
    fs::create_symlink("loop-b", dir_ / "loop-a");
    fs::create_symlink("loop-a", dir_ / "loop-b");
    try {
        WriteFileAtomically(dir_ / "loop-a", "{}");
        ADD_FAILURE() << "written";
    } catch (const FileWriteError& e) {
        EXPECT_EQ(e.Reason(), "Too many levels of symbolic links");
        EXPECT_NE(std::string(e.what()).find("loop-a\""), std::string::npos) << e.what();
    }
    EXPECT_EQ(Entries(), 2u);
}

}  // namespace
