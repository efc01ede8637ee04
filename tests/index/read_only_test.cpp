// An SQLite index that the user may not write (a copy on a CD, a read-only share, a viewer's account)
// is searched, listed and shown read-only, leaves nothing behind, and a command that must write says
// why it cannot. The reading runs as an unprivileged user when the tests run as root.
#include "index/index_test_support.h"
#include "index/patient_index.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QProcess>

#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

namespace {

using ::testing::HasSubstr;

constexpr uid_t Nobody = 65534;

// Runs kesto-cli as Nobody when this runs as root (root may write any file), else as this user.
CliRun CliAsReader(const QStringList& args) {
    QProcess process;
    process.setWorkingDirectory("/");
    if (geteuid() == 0) {
        process.setChildProcessModifier([] {
            if (setgroups(0, nullptr) != 0 || setgid(Nobody) != 0 || setuid(Nobody) != 0) _exit(98);
        });
    }
    process.start(KESTO_CLI_PATH, args);
    process.waitForFinished(60000);
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            process.readAllStandardOutput().toStdString(), process.readAllStandardError().toStdString()};
}

void Mode(const std::string& path, fs::perms perms) {
    fs::permissions(path, perms);
}

class ReadOnlyIndexTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(start.dir.isValid());
        Mode(start.dir.path().toStdString(), fs::perms(0755));
        subject = start.PathOf("a.KSQ");
        WriteSubjectFile(subject, SubjectWith("R1", "Nieminen", "Eino", "01/02/2024"));
        // The index made and closed by a user who may write it: write-ahead-log mode, no log left.
        RecordSavedSubject(start.Folder(), subject, LoadSubjectFile(subject), "2024-05-01T09:00:00Z");
        ASSERT_EQ(SqliteJournalMode(start.SqliteFile()), "wal");
        ASSERT_FALSE(fs::exists(start.SqliteFile() + "-wal"));
    }
    void TearDown() override {
        std::error_code ignored;
        for (const std::string& folder : folders) fs::permissions(folder, fs::perms(0755), ignored);
    }

    // A folder beside the start folder holding a copy of the index (and, when asked, of its log) with
    // the modes given, and the settings file naming it.
    std::string CopyInto(const std::string& name, fs::perms fileMode, fs::perms folderMode,
                         const std::string& walFrom = {}) {
        std::string folder = start.PathOf(name);
        fs::create_directory(folder);
        fs::copy_file(start.SqliteFile(), folder + "/KESTO2.sqlite");
        if (!walFrom.empty()) fs::copy_file(walFrom, folder + "/KESTO2.sqlite-wal");
        WriteBytes(folder + "/KESTO2.INI", "[Database]\nDriver=SQLITE\n");
        Mode(folder + "/KESTO2.INI", fs::perms(0644));
        Mode(folder + "/KESTO2.sqlite", fileMode);
        Mode(folder, folderMode);
        folders.push_back(folder);
        return folder;
    }

    StartFolderFixture start;
    std::string subject;
    std::vector<std::string> folders;
};

TEST_F(ReadOnlyIndexTest, AnIndexThatMayNotBeWrittenIsReadAndLeftAsItWas) {
    struct Case {
        const char* Name;
        fs::perms FileMode, FolderMode;
        bool RollbackJournal;
    };
    const Case cases[] = {
        {"a read-only file in a folder the reader may write", fs::perms(0444), fs::perms(0777), false},
        {"a read-only file in a read-only folder", fs::perms(0444), fs::perms(0555), false},
        {"a read-only file in the rollback journal's mode", fs::perms(0444), fs::perms(0555), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        if (c.RollbackJournal) {
            ASSERT_EQ(ExecSqlite(start.SqliteFile(), "PRAGMA journal_mode = DELETE"), "delete");
        }
        const std::string folder =
            CopyInto(std::string("copy") + std::to_string(folders.size()), c.FileMode, c.FolderMode);
        const QString ini = QString::fromStdString(folder + "/KESTO2.INI");
        const std::string bytes = ReadBytes(folder + "/KESTO2.sqlite");

        const CliRun search = CliAsReader({"search", "--ini", ini, "--id", "R"});
        EXPECT_EQ(search.ExitCode, 0) << search.Err;
        EXPECT_EQ(search.Out, "R1\tNieminen\t01/02/2024\t" + subject + "\n");
        const CliRun history = CliAsReader({"history", "--ini", ini, "--id", "R1"});
        EXPECT_EQ(history.ExitCode, 0) << history.Err;
        EXPECT_THAT(history.Out, HasSubstr(subject));
        const CliRun versions = CliAsReader({"versions", "--ini", ini, QString::fromStdString(subject)});
        EXPECT_EQ(versions.ExitCode, 0) << versions.Err;
        EXPECT_THAT(versions.Out, HasSubstr("\tsave\t"));

        const CliRun index = CliAsReader({"index", "--ini", ini, QString::fromStdString(subject)});
        EXPECT_EQ(index.ExitCode, 1);
        EXPECT_THAT(index.Err, HasSubstr("Patient index \"" + folder + "/KESTO2.sqlite\" is read-only"));
        const CliRun forget = CliAsReader({"forget", "--ini", ini, QString::fromStdString(subject), "--yes"});
        EXPECT_EQ(forget.ExitCode, 1);
        EXPECT_THAT(forget.Err, HasSubstr("is read-only"));

        // Nothing the reader could leave to lock the writers out, and the file as it was.
        EXPECT_FALSE(fs::exists(folder + "/KESTO2.sqlite-wal"));
        EXPECT_FALSE(fs::exists(folder + "/KESTO2.sqlite-shm"));
        EXPECT_EQ(ReadBytes(folder + "/KESTO2.sqlite"), bytes);
    }
}

// A log that still holds changes cannot be read without its "-shm" file, which a read-only folder
// cannot hold: the reader is told who must write it back, and nothing is read from a wrong state.
TEST_F(ReadOnlyIndexTest, ALogHoldingChangesInAReadOnlyFolderIsNamedForACheckpoint) {
    std::string log;
    {
        QSqlDatabase writer = QSqlDatabase::addDatabase("QSQLITE", "writer");
        writer.setDatabaseName(QString::fromStdString(start.SqliteFile()));
        ASSERT_TRUE(writer.open());
        QSqlQuery query(writer);
        ASSERT_TRUE(query.exec("PRAGMA wal_autocheckpoint = 0"));
        ASSERT_TRUE(query.exec(R"(UPDATE "KESTOData" SET "PatientLastName" = 'Virtanen')"));
        ASSERT_GT(fs::file_size(start.SqliteFile() + "-wal"), 0u);
        log = start.PathOf("held.wal");
        fs::copy_file(start.SqliteFile() + "-wal", log);
        query.finish();
        writer.close();
    }
    QSqlDatabase::removeDatabase("writer");
    // The database file as it was before the change: the change is in the log only.
    ASSERT_EQ(ExecSqlite(start.SqliteFile(), R"(UPDATE "KESTOData" SET "PatientLastName" = 'Nieminen')"), "");
    const std::string folder = CopyInto("cd", fs::perms(0444), fs::perms(0555), log);

    const CliRun search =
        CliAsReader({"search", "--ini", QString::fromStdString(folder + "/KESTO2.INI"), "--id", "R"});
    EXPECT_EQ(search.ExitCode, 1);
    EXPECT_EQ(search.Out, "");
    EXPECT_THAT(search.Err, HasSubstr(folder + "/KESTO2.sqlite"));
    EXPECT_THAT(search.Err, HasSubstr("only a user who may write it can write back"));
}

}  // namespace
