// The one whole-file writer with contents of any length: what only bytes other than a subject file show.
#include "files/atomic_file.h"

#include <gtest/gtest.h>

#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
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

  public:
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

// Content made in pieces (many more than one buffer's worth) shows under the file's name only once
// committed, whether the file is replaced by a rename (its mode kept) or, having a second hard link,
// written in place; a writer given up before its commit leaves the old file and nothing beside it.
TEST_F(AtomicFileTest, AWriterInPiecesShowsNothingBeforeItsCommitAndNothingWhenGivenUp) {
    const std::string old = "old table\n";
    std::string whole;
    for (int k = 0; k < 400; ++k) whole += std::to_string(k) + std::string(500, 'r') + "\r\n";
    for (const bool hardLink : {false, true}) {
        SCOPED_TRACE(hardLink ? "in place" : "renamed");
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        const fs::path file = dir_ / "out.csv";
        WriteFileAtomically(file, old);
        fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
        if (hardLink) fs::create_hard_link(file, dir_ / "link.csv");
        const std::size_t entries = Entries();
        {
            AtomicFileWriter given_up(file);
            given_up.Write(whole);
            given_up.Write("more");
        }
        EXPECT_EQ(Contents(file), old);
        EXPECT_EQ(Entries(), entries);

        AtomicFileWriter writer(file);
        for (std::size_t at = 0; at < whole.size(); at += 777) writer.Write(whole.substr(at, 777));
        EXPECT_EQ(Contents(file), old);
        writer.Commit();
        EXPECT_EQ(Contents(file), whole);
        EXPECT_EQ(Entries(), entries);
        EXPECT_EQ(fs::status(file).permissions(),
                  fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
        if (hardLink) {
            EXPECT_EQ(Contents(dir_ / "link.csv"), whole);
        }
    }
}

// A batch puts nothing under any name before its commit and every file after it; a file that cannot
// be begun (its name is a folder) is refused alone; a batch given up leaves every file as it was.
TEST_F(AtomicFileTest, ABatchWritesEveryFileAtItsCommitAndNothingWhenGivenUp) {
    const auto now = fs::file_time_type::clock::now();
    fs::create_directories(dir_ / "taken.json");
    WriteFileAtomically(dir_ / "b0.json", "old");
    {
        AtomicFileBatch given_up;
        for (int k = 0; k < 5; ++k) given_up.Add(dir_ / ("b" + std::to_string(k) + ".json"), "new", now);
    }
    EXPECT_EQ(Contents(dir_ / "b0.json"), "old");
    EXPECT_EQ(Entries(), 2u);

    AtomicFileBatch batch;
    for (int k = 0; k < 40; ++k)
        batch.Add(dir_ / ("b" + std::to_string(k) + ".json"), std::to_string(k), now);
    EXPECT_THROW(batch.Add(dir_ / "taken.json", "x", now), FileWriteError);
    EXPECT_EQ(batch.Size(), 40u);
    EXPECT_EQ(Contents(dir_ / "b0.json"), "old");
    EXPECT_FALSE(fs::exists(dir_ / "b1.json"));
    EXPECT_TRUE(batch.Commit().empty());
    EXPECT_EQ(batch.Size(), 0u);
    for (int k = 0; k < 40; ++k)
        EXPECT_EQ(Contents(dir_ / ("b" + std::to_string(k) + ".json")), std::to_string(k));
    EXPECT_EQ(Entries(), 41u);  // the 40 files and the folder, no temporary
    EXPECT_TRUE(fs::is_directory(dir_ / "taken.json"));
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

// A small file system of the test's own, in a user and mount namespace (`unshare -Urm`), so no root
// is needed: the test binary runs itself again inside it with this variable naming the mount point.
constexpr const char* FullDiskVariable = "KESTO_ATOMIC_FULL_DISK";

// Fills what is left of the mounted file system: files until no inode is left, or one file until no
// byte is.
void UseUpInodes(const fs::path& dir) {
    for (int i = 0;; ++i) {
        std::FILE* f = std::fopen((dir / ("filler" + std::to_string(i))).c_str(), "wb");
        if (f == nullptr) {
            ASSERT_EQ(errno, ENOSPC);
            return;
        }
        std::fclose(f);
    }
}
void UseUpRoom(const fs::path& dir) {
    std::FILE* f = std::fopen((dir / "filler").c_str(), "wb");
    ASSERT_NE(f, nullptr);
    const std::string block(4096, 'f');
    while (std::fwrite(block.data(), 1, block.size(), f) == block.size() && std::fflush(f) == 0) {
    }
    std::fclose(f);
}

// On a full disk the writer fails and the old file stays byte for byte: no inode for the temporary,
// no room for it, or no room for an in-place write (a file with a second hard link).
TEST(AtomicFileFullDiskTest, AFullDiskFailsTheWriteAndKeepsTheOldFile) {
    const char* mountPoint = std::getenv(FullDiskVariable);
    if (mountPoint == nullptr) {
        if (std::system("unshare -Urm true >/dev/null 2>&1") != 0)
            GTEST_SKIP() << "unshare -Urm is not available here (no user namespaces): nothing to mount on";
        const fs::path dir = fs::temp_directory_path() / ("kesto-full-disk-" + std::to_string(::getpid()));
        fs::create_directories(dir);
        const std::string self = fs::read_symlink("/proc/self/exe").string();
        const std::string filter =
            "--gtest_filter=" +
            std::string(::testing::UnitTest::GetInstance()->current_test_suite()->name()) + "." +
            ::testing::UnitTest::GetInstance()->current_test_info()->name();
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::setenv(FullDiskVariable, dir.c_str(), 1);
            ::execlp("unshare", "unshare", "-Urm", self.c_str(), filter.c_str(), nullptr);
            std::_Exit(127);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        fs::remove_all(dir);
        ASSERT_TRUE(WIFEXITED(status)) << "the run inside the namespace was killed";
        EXPECT_EQ(WEXITSTATUS(status), 0) << "the run inside the namespace failed (its output is above)";
        return;
    }

    struct Case {
        const char* What;
        bool HardLink;  // a second name: written in place
        bool NoInode;   // else no byte is left
    };
    const Case cases[] = {
        {"no inode for the temporary", false, true},
        {"no room for the temporary's content", false, false},
        {"no room for an in-place write", true, false},
    };
    const std::string old = std::string(2000, 'o') + "\n";
    const std::string bigger = std::string(64 * 1024, 'n') + "\n";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        const fs::path dir = mountPoint;
        ASSERT_EQ(::mount("none", dir.c_str(), "tmpfs", 0, "size=256k,nr_inodes=16"), 0)
            << std::strerror(errno);
        const fs::path file = dir / "out.csv";
        WriteFileAtomically(file, old);
        if (c.HardLink) fs::create_hard_link(file, dir / "link.csv");
        if (c.NoInode)
            UseUpInodes(dir);
        else
            UseUpRoom(dir);
        EXPECT_THROW(WriteFileAtomically(file, bigger), FileWriteError);
        EXPECT_EQ(AtomicFileTest::Contents(file), old);
        EXPECT_FALSE(fs::exists(dir / ".out.csv.0.tmp"));
        ASSERT_EQ(::umount(dir.c_str()), 0) << std::strerror(errno);
    }
}

}  // namespace
