// The subject file on disk: exact bytes, whole-file reads, atomic writes, links and permissions.
#include "files/subject_file.h"
#include "core/scoring.h"
#include "support/process_state.h"

#include <gtest/gtest.h>

#include <grp.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::string Contents(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
void Put(const fs::path& p, const std::string& bytes) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out << bytes;
}
std::string RecordBytes(const SubjectRecord& r) {
    return std::string(reinterpret_cast<const char*>(&r), sizeof r);
}

int32_t IntAt(const std::string& bytes, std::size_t offset) {
    const auto* b = reinterpret_cast<const unsigned char*>(bytes.data() + offset);
    return static_cast<int32_t>(b[0] | b[1] << 8 | b[2] << 16 | static_cast<uint32_t>(b[3]) << 24);
}
float FloatAt(const std::string& bytes, std::size_t offset) {
    const int32_t bits = IntAt(bytes, offset);
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

struct stat StatOf(const fs::path& p) {
    struct stat st {};
    EXPECT_EQ(::stat(p.c_str(), &st), 0) << p;
    return st;
}

// Who a child process runs as: a user and its groups (the first is the primary one).
struct Identity {
    uid_t User;
    std::vector<gid_t> Groups;
};

struct ChildResult {
    bool Finished = false;  // ended by itself within its time, not killed
    int Exit = -1;
    std::string Output;
};

// Runs `body` in a child process, as `identity` when given (only root may switch), killed by an alarm
// after `seconds`, so that a call that blocks or loops fails the test instead of hanging it. What the
// body puts into its text (an error message, say) comes back; its result is the exit code.
ChildResult InChild(const std::function<int(std::string&)>& body,
                    const std::optional<Identity>& identity = {}, unsigned seconds = 10) {
    int channel[2];
    if (pipe(channel) != 0) return {};
    const pid_t pid = fork();
    if (pid == 0) {
        close(channel[0]);
        if (identity && (setgroups(identity->Groups.size(), identity->Groups.data()) != 0 ||
                         setgid(identity->Groups.front()) != 0 || setuid(identity->User) != 0))
            _exit(98);
        alarm(seconds);
        std::string out;
        int code = 0;
        try {
            code = body(out);
        } catch (const std::exception& e) {
            out = e.what();
            code = 1;
        }
        for (std::size_t done = 0; done < out.size();) {
            const ssize_t n = write(channel[1], out.data() + done, out.size() - done);
            if (n <= 0) break;
            done += static_cast<std::size_t>(n);
        }
        _exit(code);
    }
    close(channel[1]);
    ChildResult result;
    char buffer[512];
    for (ssize_t n; (n = read(channel[0], buffer, sizeof buffer)) > 0;)
        result.Output.append(buffer, static_cast<std::size_t>(n));
    close(channel[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    result.Finished = WIFEXITED(status);
    result.Exit = result.Finished ? WEXITSTATUS(status) : -1;
    return result;
}

// Ids no account on the test machine is likely to use, for files of "someone else".
constexpr uid_t Nobody = 65534, OtherUser = 65533;
constexpr gid_t NoGroup = 65534, Clinicians = 54321, OtherGroup = 54322;

bool IsRoot() {
    return geteuid() == 0;
}

class SubjectFileTest : public ::testing::Test {
  protected:
    fs::path Dir;
    void SetUp() override {
        Dir = fs::temp_directory_path() / ("kesto-file-" + std::to_string(::getpid()) + "-" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(Dir);
        fs::create_directories(Dir);
        ResetProcessState({2024, 4, 9});
    }
    void TearDown() override { fs::remove_all(Dir); }
    std::string P(const std::string& name) const { return (Dir / name).string(); }
    // Files in the folder other than the ones a test made: leftovers of a save.
    std::size_t EntriesIn(const fs::path& folder) const {
        return static_cast<std::size_t>(
            std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
    }
    // A subject with stale bytes after the NULs of its texts, as older saves leave them.
    static SubjectRecord SubjectWithStaleBytes() {
        SubjectRecord r = CurrentSubjectRecord;
        WriteTextField(r.LastName, "Longername-Before");
        WriteTextField(r.LastName, "Short");
        WriteTextField(r.FirstName, "Exactly18Character");  // fills the field: no NUL
        std::memcpy(r.Comments + 200, "left over\xE9\x81", 11);
        r.Responses[0][3] = 'C';
        r.Responses[1][7] = 'x';
        r.Experience = 3;
        return r;
    }
};

TEST_F(SubjectFileTest, WriteStoresExactlyTheRecordBytesAndReadRestoresThem) {
    const SubjectRecord r = SubjectWithStaleBytes();
    WriteSubjectFile(P("a.KSQ"), r);
    const std::string bytes = Contents(P("a.KSQ"));
    ASSERT_EQ(bytes.size(), 592u);
    EXPECT_EQ(bytes, RecordBytes(r));
    EXPECT_EQ(bytes.substr(20, 18), std::string("Short\0name-Before\0", 18));
    EXPECT_EQ(bytes.substr(316, 11), "left over\xE9\x81");

    std::memset(&CurrentSubjectRecord, 0, sizeof CurrentSubjectRecord);
    ReadSubjectFile(P("a.KSQ"));
    EXPECT_EQ(RecordBytes(CurrentSubjectRecord), bytes);
    // Read and written again under another name: byte-identical.
    WriteSubjectFile(P("b.KSQ"));
    EXPECT_EQ(Contents(P("b.KSQ")), bytes);
    EXPECT_EQ(EntriesIn(Dir), 2u);
}

TEST_F(SubjectFileTest, AnySignatureLoads) {
    std::string bytes(592, '\0');
    std::memcpy(bytes.data(), "NOTKESTO", 8);
    bytes[400] = 'B';
    Put(P("odd.KSQ"), bytes);
    ReadSubjectFile(P("odd.KSQ"));
    EXPECT_EQ(ReadTextField(CurrentSubjectRecord.Signature), "NOTKESTO");
    EXPECT_EQ(CurrentSubjectRecord.Responses[0][0], 'B');
}

TEST_F(SubjectFileTest, WrongSizeOrMissingFileFailsAndLeavesTheRecordUntouched) {
    WriteTextField(CurrentSubjectRecord.LastName, "Unchanged");
    const std::string before = RecordBytes(CurrentSubjectRecord);
    struct Case {
        const char* Name;
        long Size;  // -1: no file at all
        const char* Expected;
    };
    const Case cases[] = {{"empty.KSQ", 0, "0 bytes"},
                          {"short.KSQ", 591, "591 bytes"},
                          {"long.KSQ", 593, "593 bytes"},
                          {"huge.KSQ", 10000, "10000 bytes"},
                          {"missing.KSQ", -1, "No such file or directory"}};
    for (const Case& c : cases) {
        if (c.Size >= 0) Put(P(c.Name), std::string(static_cast<std::size_t>(c.Size), 'Z'));
        try {
            ReadSubjectFile(P(c.Name));
            ADD_FAILURE() << c.Name << " was read";
        } catch (const SubjectFileError& e) {
            const std::string message = e.what();
            EXPECT_NE(message.find(P(c.Name)), std::string::npos) << message;
            EXPECT_NE(message.find(c.Expected), std::string::npos) << message;
        }
        EXPECT_EQ(RecordBytes(CurrentSubjectRecord), before) << c.Name;
    }
    EXPECT_THROW(LoadSubjectFile(Dir.string()), SubjectFileError);  // a folder is no subject file
    EXPECT_EQ(RecordBytes(CurrentSubjectRecord), before);
}

TEST_F(SubjectFileTest, FailedWriteNamesThePathAndLeavesNothingBehind) {
    const std::string inMissingFolder = P("no-such-folder/x.KSQ");
    try {
        WriteSubjectFile(inMissingFolder);
        ADD_FAILURE() << "wrote into a missing folder";
    } catch (const SubjectFileError& e) {
        EXPECT_NE(std::string(e.what()).find(inMissingFolder), std::string::npos) << e.what();
        EXPECT_NE(std::string(e.what()).find("No such file or directory"), std::string::npos) << e.what();
    }
    // A folder as the target stays a folder.
    fs::create_directory(Dir / "folder.KSQ");
    EXPECT_THROW(WriteSubjectFile(P("folder.KSQ")), SubjectFileError);
    EXPECT_TRUE(fs::is_directory(Dir / "folder.KSQ"));
    EXPECT_EQ(EntriesIn(Dir), 1u);
}

// A save that fails half-way (here the file-size limit cuts the write short, as a full disk would)
// keeps the old file whole and removes its temporary file.
TEST_F(SubjectFileTest, WriteCutShortKeepsTheOldFileIntact) {
    WriteTextField(CurrentSubjectRecord.LastName, "Old");
    WriteSubjectFile(P("keep.KSQ"));
    const std::string old = Contents(P("keep.KSQ"));
    WriteTextField(CurrentSubjectRecord.LastName, "New");

    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    auto previous = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limited = saved;
    limited.rlim_cur = 100;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
    std::string message;
    try {
        WriteSubjectFile(P("keep.KSQ"));
    } catch (const SubjectFileError& e) {
        message = e.what();
    }
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previous);

    EXPECT_NE(message.find(P("keep.KSQ")), std::string::npos) << "no error, or without the path: " << message;
    EXPECT_NE(message.find("too large"), std::string::npos) << message;  // the system's message
    EXPECT_EQ(Contents(P("keep.KSQ")), old);
    EXPECT_EQ(EntriesIn(Dir), 1u) << "a temporary file was left behind";
}

TEST_F(SubjectFileTest, ReplacingKeepsThePermissionBits) {
    WriteSubjectFile(P("p.KSQ"));
    fs::permissions(P("p.KSQ"), fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    WriteTextField(CurrentSubjectRecord.LastName, "Again");
    WriteSubjectFile(P("p.KSQ"));
    EXPECT_EQ(fs::status(P("p.KSQ")).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    EXPECT_EQ(Contents(P("p.KSQ")), RecordBytes(CurrentSubjectRecord));
    fs::permissions(P("p.KSQ"), fs::perms::owner_all | fs::perms::others_read);
    WriteSubjectFile(P("p.KSQ"));
    EXPECT_EQ(fs::status(P("p.KSQ")).permissions() & fs::perms::all,
              fs::perms::owner_all | fs::perms::others_read);
}

TEST_F(SubjectFileTest, WritesThroughSymbolicLinks) {
    fs::create_directory(Dir / "real");
    WriteSubjectFile(P("real/target.KSQ"));
    fs::create_symlink("real/target.KSQ", Dir / "link.KSQ");  // relative to the link's folder
    fs::create_symlink(Dir / "link.KSQ", Dir / "link2.KSQ");  // a chain
    WriteTextField(CurrentSubjectRecord.LastName, "Via link");
    WriteSubjectFile(P("link2.KSQ"));
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(Dir / "link.KSQ")));
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(Dir / "link2.KSQ")));
    EXPECT_EQ(Contents(P("real/target.KSQ")), RecordBytes(CurrentSubjectRecord));
    EXPECT_EQ(EntriesIn(Dir / "real"), 1u);
    EXPECT_EQ(EntriesIn(Dir), 3u);
}

// A shared folder: the saved file keeps its group (and its owner where the saver may keep it), so the
// other clinicians of the group keep their access.
TEST_F(SubjectFileTest, ReplacingKeepsTheGroupAndWherePermittedTheOwner) {
    if (!IsRoot()) GTEST_SKIP() << "needs root to make files of other users and groups";
    WriteSubjectFile(P("theirs.KSQ"));
    ASSERT_EQ(chown(P("theirs.KSQ").c_str(), OtherUser, Clinicians), 0);
    ASSERT_EQ(chmod(P("theirs.KSQ").c_str(), 0640), 0);
    WriteTextField(CurrentSubjectRecord.LastName, "By root");
    WriteSubjectFile(P("theirs.KSQ"));  // root may keep the owner as well
    EXPECT_EQ(StatOf(Dir / "theirs.KSQ").st_uid, OtherUser);
    EXPECT_EQ(StatOf(Dir / "theirs.KSQ").st_gid, Clinicians);
    EXPECT_EQ(StatOf(Dir / "theirs.KSQ").st_mode & 07777, 0640u);
    EXPECT_EQ(Contents(P("theirs.KSQ")), RecordBytes(CurrentSubjectRecord));

    // An unprivileged clinician of the group, in a folder of the group: the group and mode stay; the
    // owner cannot, so the saver becomes it.
    const fs::path shared = Dir / "shared";
    fs::create_directory(shared);
    ASSERT_EQ(chown(shared.c_str(), 0, Clinicians), 0);
    ASSERT_EQ(chmod(shared.c_str(), 0775), 0);
    const fs::path file = shared / "p1.KSQ";
    WriteSubjectFile(file.string());
    ASSERT_EQ(chown(file.c_str(), OtherUser, Clinicians), 0);
    ASSERT_EQ(chmod(file.c_str(), 0664), 0);
    WriteTextField(CurrentSubjectRecord.LastName, "By a colleague");
    const ChildResult save = InChild(
        [&](std::string&) {
            WriteSubjectFile(file.string());
            return 0;
        },
        Identity{Nobody, {NoGroup, Clinicians}});
    ASSERT_EQ(save.Exit, 0) << save.Output;
    EXPECT_EQ(StatOf(file).st_gid, Clinicians);
    EXPECT_EQ(StatOf(file).st_mode & 07777, 0664u);
    EXPECT_EQ(StatOf(file).st_uid, Nobody);
    EXPECT_EQ(Contents(file), RecordBytes(CurrentSubjectRecord));

    // A saver outside the file's group who may write the file all the same: the file is written in
    // place, so owner and group stay.
    ASSERT_EQ(chmod(shared.c_str(), 0777), 0);
    ASSERT_EQ(chown(file.c_str(), OtherUser, OtherGroup), 0);
    ASSERT_EQ(chmod(file.c_str(), 0666), 0);
    const ino_t inode = StatOf(file).st_ino;
    WriteTextField(CurrentSubjectRecord.LastName, "By an outsider");
    const ChildResult outsider = InChild(
        [&](std::string&) {
            WriteSubjectFile(file.string());
            return 0;
        },
        Identity{Nobody, {NoGroup}});
    ASSERT_EQ(outsider.Exit, 0) << outsider.Output;
    EXPECT_EQ(StatOf(file).st_uid, OtherUser);
    EXPECT_EQ(StatOf(file).st_gid, OtherGroup);
    EXPECT_EQ(StatOf(file).st_ino, inode);
    EXPECT_EQ(Contents(file), RecordBytes(CurrentSubjectRecord));
    EXPECT_EQ(EntriesIn(shared), 1u);
}

// A file with a second hard link is written in place: both names show the new subject.
TEST_F(SubjectFileTest, AHardLinkedFileIsWrittenInPlace) {
    WriteTextField(CurrentSubjectRecord.LastName, "Longer old name");
    std::memset(CurrentSubjectRecord.Comments, 'c', 200);
    WriteSubjectFile(P("a.KSQ"));
    fs::create_hard_link(Dir / "a.KSQ", Dir / "b.KSQ");
    // A longer file under the link is cut to the record.
    Put(P("a.KSQ"), Contents(P("a.KSQ")) + "trailing bytes");
    const ino_t inode = StatOf(Dir / "a.KSQ").st_ino;
    ResetSubjectRecord({2024, 4, 10});
    WriteTextField(CurrentSubjectRecord.LastName, "New");
    WriteSubjectFile(P("a.KSQ"));
    EXPECT_EQ(Contents(P("a.KSQ")), RecordBytes(CurrentSubjectRecord));
    EXPECT_EQ(Contents(P("b.KSQ")), RecordBytes(CurrentSubjectRecord));
    EXPECT_EQ(StatOf(Dir / "a.KSQ").st_ino, inode);
    EXPECT_EQ(fs::hard_link_count(Dir / "a.KSQ"), 2u);
    EXPECT_EQ(EntriesIn(Dir), 2u);
}

// Where the folder is not writable but the file is, the file is written in place; a new file there
// still fails with the system's reason. Run as an unprivileged user, whom the folder's mode binds.
TEST_F(SubjectFileTest, AFileInAReadOnlyFolderIsWrittenInPlace) {
    const fs::path locked = Dir / "locked";
    fs::create_directory(locked);
    const fs::path file = locked / "r.KSQ";
    WriteSubjectFile(file.string());
    ASSERT_EQ(chmod(file.c_str(), 0666), 0);
    ASSERT_EQ(chmod(locked.c_str(), 0555), 0);
    const std::optional<Identity> saver =
        IsRoot() ? std::optional<Identity>(Identity{Nobody, {NoGroup}}) : std::nullopt;
    WriteTextField(CurrentSubjectRecord.LastName, "In place");
    const ChildResult save = InChild(
        [&](std::string&) {
            WriteSubjectFile(file.string());
            return 0;
        },
        saver);
    const ChildResult fresh = InChild(
        [&](std::string&) {
            WriteSubjectFile((locked / "new.KSQ").string());
            return 0;
        },
        saver);
    chmod(locked.c_str(), 0755);
    ASSERT_EQ(save.Exit, 0) << save.Output;
    EXPECT_EQ(Contents(file), RecordBytes(CurrentSubjectRecord));
    EXPECT_EQ(fresh.Exit, 1);
    EXPECT_NE(fresh.Output.find((locked / "new.KSQ").string()), std::string::npos) << fresh.Output;
    EXPECT_NE(fresh.Output.find("Permission denied"), std::string::npos) << fresh.Output;
    EXPECT_EQ(EntriesIn(locked), 1u);
}

// Only regular files are subject files: a pipe or a device is refused, by name, before it is opened,
// so nothing waits for a writer or reads without end. A save over one is refused too.
TEST_F(SubjectFileTest, PipesAndDevicesAreRefusedWithoutBlocking) {
    const fs::path fifo = Dir / "pipe.KSQ";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
    struct Case {
        std::string Path, Kind;
    };
    const Case cases[] = {{fifo.string(), "named pipe"},
                          {"/dev/null", "device"},
                          {"/dev/zero", "device"},
                          {Dir.string(), "folder"}};
    WriteTextField(CurrentSubjectRecord.LastName, "Unchanged");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Path);
        const ChildResult load = InChild(
            [&](std::string& out) {
                ReadSubjectFile(c.Path);
                out = ReadTextField(CurrentSubjectRecord.LastName);
                return 0;
            },
            std::nullopt, 5);
        ASSERT_TRUE(load.Finished) << "blocked or looped";
        EXPECT_EQ(load.Exit, 1) << load.Output;
        EXPECT_NE(load.Output.find("\"" + c.Path + "\""), std::string::npos) << load.Output;
        EXPECT_NE(load.Output.find(c.Kind + ", not a regular file"), std::string::npos) << load.Output;
    }
    const ChildResult save = InChild([&](std::string&) {
        WriteSubjectFile(fifo.string());
        return 0;
    });
    EXPECT_EQ(save.Exit, 1) << save.Output;
    EXPECT_NE(save.Output.find("named pipe"), std::string::npos) << save.Output;
    EXPECT_TRUE(fs::is_fifo(fifo));
}

// Leftovers of killed saves of the same file go with the next save once they are ten minutes old;
// anything else that merely looks alike stays.
TEST_F(SubjectFileTest, TheNextSaveRemovesOldLeftoversOfKilledSavesOfThatFile) {
    const auto now = fs::file_time_type::clock::now();
    using std::chrono::minutes;
    struct Leftover {
        std::string Name;
        minutes Age;
        bool Removed;
    };
    const Leftover leftovers[] = {
        {".a.KSQ.0.tmp", minutes(11), true},       {".a.KSQ.7.tmp", minutes(600), true},
        {".a.KSQ.1.tmp", minutes(9), false},        // perhaps a save running elsewhere
        {".a.KSQ.backup.tmp", minutes(60), false},  // not a name our saves make
        {".a.KSQ.bak.3.tmp", minutes(60), false},   // the temporary of "a.KSQ.bak"
        {".b.KSQ.0.tmp", minutes(60), false},       // another subject's
        {"a.KSQ.0.tmp", minutes(60), false},        // not hidden
    };
    for (const Leftover& l : leftovers) {
        Put(P(l.Name), "half a save");
        fs::last_write_time(Dir / l.Name, now - l.Age);
    }
    fs::create_directory(Dir / ".a.KSQ.2.tmp");  // a folder of that name is not ours either
    fs::last_write_time(Dir / ".a.KSQ.2.tmp", now - minutes(60));

    WriteSubjectFile(P("a.KSQ"), CurrentSubjectRecord, now);
    for (const Leftover& l : leftovers) EXPECT_EQ(fs::exists(Dir / l.Name), !l.Removed) << l.Name;
    EXPECT_TRUE(fs::is_directory(Dir / ".a.KSQ.2.tmp"));
    EXPECT_EQ(Contents(P("a.KSQ")), RecordBytes(CurrentSubjectRecord));

    // Through a symbolic link, the leftovers beside the file it names are the ones that go.
    fs::create_directory(Dir / "real");
    fs::create_symlink(Dir / "a.KSQ", Dir / "real" / "link.KSQ");
    Put(P(".a.KSQ.1.tmp"), "half a save");
    fs::last_write_time(Dir / ".a.KSQ.1.tmp", now - minutes(30));
    WriteSubjectFile((Dir / "real" / "link.KSQ").string(), CurrentSubjectRecord, now);
    EXPECT_FALSE(fs::exists(Dir / ".a.KSQ.1.tmp"));
}

TEST_F(SubjectFileTest, ScoresLieAtTheirOffsets) {
    std::memset(CurrentSubjectRecord.Responses[0], 'A', 24);
    std::memset(CurrentSubjectRecord.Responses[1], 'G', 24);
    CurrentSubjectRecord.FormA = 0;
    CurrentSubjectRecord.Responses[1][1] = 'N';  // Form B item 2 (EC) unanswered in the Second condition
    ScoreSubject();
    WriteSubjectFile(P("s.KSQ"));
    const std::string b = Contents(P("s.KSQ"));
    struct Cell {
        int Row, Subscale, Count, Sum;
        float Mean;
    };
    const Cell cells[] = {{0, 0, 6, 594, 99}, {0, 1, 6, 300, 50}, {0, 2, 6, 300, 50}, {0, 3, 6, 594, 99},
                          {1, 0, 5, 5, 1},    {1, 1, 6, 300, 50}, {1, 3, 6, 6, 1},    {2, 0, 5, 490, 98},
                          {2, 1, 6, 0, 0},    {2, 3, 6, 588, 98}};
    for (const Cell& c : cells) {
        const std::size_t at =
            448 + static_cast<std::size_t>(c.Row) * 48 + static_cast<std::size_t>(c.Subscale) * 12;
        EXPECT_EQ(IntAt(b, at), c.Count) << c.Row << "," << c.Subscale;
        EXPECT_EQ(IntAt(b, at + 4), c.Sum) << c.Row << "," << c.Subscale;
        EXPECT_EQ(FloatAt(b, at + 8), c.Mean) << c.Row << "," << c.Subscale;
    }
    EXPECT_EQ(IntAt(b, 396), 0);  // FormA
    EXPECT_EQ(IntAt(b, 392), 1);  // FirstEnabled
    EXPECT_EQ(b.substr(0, 7), std::string("KESTO2\0", 7));
}

}  // namespace
