// The subject file on disk: exact bytes, whole-file reads, atomic writes, links and permissions.
#include "core/scoring.h"
#include "files/subject_file.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sys/resource.h>
#include <unistd.h>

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
std::string RecordBytes(const SubjectRecord& r) { return std::string(reinterpret_cast<const char*>(&r), sizeof r); }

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

class SubjectFileTest : public ::testing::Test {
protected:
    fs::path Dir;
    void SetUp() override {
        Dir = fs::temp_directory_path() /
              ("kesto-file-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(Dir);
        fs::create_directories(Dir);
        ResetSubjectRecord({2024, 4, 9});
    }
    void TearDown() override { fs::remove_all(Dir); }
    std::string P(const std::string& name) const { return (Dir / name).string(); }
    // Files in the folder other than the ones a test made: leftovers of a save.
    std::size_t EntriesIn(const fs::path& folder) const {
        return static_cast<std::size_t>(std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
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
    EXPECT_EQ(fs::status(P("p.KSQ")).permissions() & fs::perms::all, fs::perms::owner_all | fs::perms::others_read);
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
        const std::size_t at = 448 + static_cast<std::size_t>(c.Row) * 48 + static_cast<std::size_t>(c.Subscale) * 12;
        EXPECT_EQ(IntAt(b, at), c.Count) << c.Row << "," << c.Subscale;
        EXPECT_EQ(IntAt(b, at + 4), c.Sum) << c.Row << "," << c.Subscale;
        EXPECT_EQ(FloatAt(b, at + 8), c.Mean) << c.Row << "," << c.Subscale;
    }
    EXPECT_EQ(IntAt(b, 396), 0);  // FormA
    EXPECT_EQ(IntAt(b, 392), 1);  // FirstEnabled
    EXPECT_EQ(b.substr(0, 7), std::string("KESTO2\0", 7));
}

}  // namespace
