// The real kesto-cli's index and search commands on subject files and an SQLite index in a temporary folder.
#include "index/index_test_support.h"
#include "index/patient_index.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <filesystem>
#include <memory>
#include <string>

#ifndef _WIN32
#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif
#include <vector>

namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// kesto-cli run in the folder as Cli() runs it, with arguments handed over as bytes: QProcess passes its
// arguments through QString, which cannot hold bytes that are not UTF-8.
CliRun CliWithByteArguments(const QString& folder, const std::vector<std::string>& args) {
#ifdef _WIN32
    QStringList list;
    for (const std::string& a : args) list << QString::fromStdString(a);
    return Cli(folder, list);
#else
    const QTemporaryDir outputs;
    const std::string out = outputs.filePath("out").toStdString();
    const std::string err = outputs.filePath("err").toStdString();
    std::vector<std::string> argv = {KESTO_CLI_PATH};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<char*> pointers;
    pointers.reserve(argv.size() + 1);
    for (std::string& a : argv) pointers.push_back(a.data());
    pointers.push_back(nullptr);
    const std::string workingFolder = folder.toStdString();
    const pid_t child = fork();
    if (child == 0) {
        const int outFd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int errFd = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (outFd < 0 || errFd < 0 || dup2(outFd, 1) < 0 || dup2(errFd, 2) < 0 ||
            chdir(workingFolder.c_str()) != 0)
            _exit(127);
        execv(pointers[0], pointers.data());
        _exit(127);
    }
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child) return {-1, "", "fork failed"};
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, ReadBytes(out), ReadBytes(err)};
#endif
}

class CliIndexTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(start.dir.isValid());
        root = QString::fromStdString(start.Folder());
        QDir(root).mkpath("data/old/2019");
        WriteSubjectFile(start.PathOf("data/a.KSQ"),
                         SubjectWith("20", "\xC4ij\xE4l\xE4", "Eeva", "02/02/2022"));
        WriteSubjectFile(start.PathOf("data/old/b.ksq"), SubjectWith("10", "O'Brien", "", "01/01/2019"));
        WriteSubjectFile(start.PathOf("data/old/2019/c.KSQ"),
                         SubjectWith("11", "Back\\slash", "", "05/05/2019"));
        WriteBytes(start.PathOf("data/notes.txt"), "not a subject file");
    }
    QString Data() const { return QString::fromStdString(start.PathOf("data")); }

    StartFolderFixture start;
    QString root;
};

TEST_F(CliIndexTest, IndexRecordsEverySubjectFileUnderTheFoldersAndSearchListsThem) {
    const CliRun index = Cli(root, {"index", Data()});
    ASSERT_EQ(index.ExitCode, 0) << index.Err;
    EXPECT_THAT(index.Err, Not(HasSubstr("indexing")));  // no progress when stderr is not a terminal
    EXPECT_EQ(ReadSqliteTable(start.SqliteFile()).size(), 3u);
    // With what a history needs.
    EXPECT_EQ(
        ExecSqlite(start.SqliteFile(), R"(SELECT COUNT(*) FROM "KESTOData" WHERE "Form" = 'B')"
                                       R"( AND "FileModifiedAt" LIKE '20%Z' AND "FirstGlobal" IS NOT NULL)"),
        "3");

    const CliRun all = Cli(root, {"search"});
    ASSERT_EQ(all.ExitCode, 0) << all.Err;
    EXPECT_EQ(all.Out, "10\tO'Brien\t01/01/2019\t" + start.PathOf("data/old/b.ksq") + "\n" +
                           "11\tBack\\slash\t05/05/2019\t" + start.PathOf("data/old/2019/c.KSQ") + "\n" +
                           "20\tÄijälä\t02/02/2022\t" + start.PathOf("data/a.KSQ") + "\n");

    const CliRun some = Cli(root, {"search", "--name", "äIJ", "--date", "02/"});
    EXPECT_EQ(some.Out, "20\tÄijälä\t02/02/2022\t" + start.PathOf("data/a.KSQ") + "\n");
    EXPECT_EQ(Cli(root, {"search", "--id", " 1 ", "--name", "back\\"}).Out,
              "11\tBack\\slash\t05/05/2019\t" + start.PathOf("data/old/2019/c.KSQ") + "\n");
    EXPECT_EQ(Cli(root, {"search", "--id", "3"}).Out, "");
}

TEST_F(CliIndexTest, IndexingAgainUpdatesRowsInsteadOfAddingThem) {
    ASSERT_EQ(Cli(root, {"index", Data()}).ExitCode, 0);
    WriteSubjectFile(start.PathOf("data/a.KSQ"), SubjectWith("21", "Renamed", "", "03/03/2023"));
    ASSERT_EQ(Cli(root, {"index", Data() + "/", Data() + "/old/.."}).ExitCode, 0);
    const auto rows = ReadSqliteTable(start.SqliteFile());
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].at("FilePath"), start.PathOf("data/a.KSQ"));
    EXPECT_EQ(rows[0].at("PatientLastName"), "Renamed");
}

#ifndef _WIN32
// kesto-cli run in the folder as an unprivileged user when this runs as root (who may read any file),
// else as this user.
CliRun CliAsUser(const QString& folder, const QStringList& args) {
    QProcess process;
    process.setWorkingDirectory(folder);
    if (geteuid() == 0) {
        process.setChildProcessModifier([] {
            constexpr uid_t Nobody = 65534;
            if (setgroups(0, nullptr) != 0 || setgid(Nobody) != 0 || setuid(Nobody) != 0) _exit(98);
        });
    }
    process.start(KESTO_CLI_PATH, args);
    process.waitForFinished(60000);
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            process.readAllStandardOutput().toStdString(), process.readAllStandardError().toStdString()};
}

// A run over files that did not change opens none of them: one that may no longer be read but kept its
// stamp is left alone, while one changed in place, and one replaced by another file of the same size and
// time, are read again.
TEST_F(CliIndexTest, IndexingAgainReadsOnlyTheFilesThatChanged) {
    namespace fs = std::filesystem;
    if (geteuid() == 0) {
        ASSERT_EQ(lchown(root.toStdString().c_str(), 65534, 65534), 0);
        for (const auto& entry : fs::recursive_directory_iterator(root.toStdString()))
            ASSERT_EQ(lchown(entry.path().c_str(), 65534, 65534), 0) << entry.path();
    }
    const CliRun first = CliAsUser(root, {"index", Data()});
    ASSERT_EQ(first.ExitCode, 0) << first.Err;
    ASSERT_EQ(first.Out, "recorded 3 subject files in the patient index\n");

    // A change of mode leaves the modification time as it was.
    const std::string unreadable = start.PathOf("data/old/b.ksq");
    fs::permissions(unreadable, fs::perms::none);
    WriteSubjectFile(start.PathOf("data/a.KSQ"), SubjectWith("21", "Changed", "", "03/03/2023"));
    const std::string replaced = start.PathOf("data/old/2019/c.KSQ");
    struct stat before {};
    ASSERT_EQ(stat(replaced.c_str(), &before), 0);
    WriteSubjectFile(replaced + ".new", SubjectWith("12", "Replaced", "", "05/05/2019"));
    const timespec times[2] = {before.st_atim, before.st_mtim};
    ASSERT_EQ(utimensat(AT_FDCWD, (replaced + ".new").c_str(), times, 0), 0);
    ASSERT_EQ(rename((replaced + ".new").c_str(), replaced.c_str()), 0);
    if (geteuid() == 0) {
        ASSERT_EQ(chown(replaced.c_str(), 65534, 65534), 0);
    }

    const CliRun again = CliAsUser(root, {"index", Data()});
    fs::permissions(unreadable, fs::perms(0644));
    EXPECT_EQ(again.ExitCode, 0);
    EXPECT_EQ(again.Err, "");
    EXPECT_EQ(again.Out, "recorded 3 subject files in the patient index\n");
    EXPECT_EQ(Cli(root, {"search"}).Out, "10\tO'Brien\t01/01/2019\t" + unreadable + "\n" +
                                             "12\tReplaced\t05/05/2019\t" + replaced + "\n" +
                                             "21\tChanged\t03/03/2023\t" + start.PathOf("data/a.KSQ") + "\n");
}
#endif

TEST_F(CliIndexTest, FilesThatCannotBeReadAreListedAndTheRestRecorded) {
    WriteBytes(start.PathOf("data/old/short.KSQ"), std::string(100, 'K'));
    const CliRun index = Cli(root, {"index", Data(), root + "missing"});
    EXPECT_EQ(index.ExitCode, 1);
    EXPECT_THAT(index.Err, HasSubstr(start.PathOf("data/old/short.KSQ")));
    EXPECT_THAT(index.Err, HasSubstr(start.PathOf("missing")));
    EXPECT_THAT(index.Err, Not(HasSubstr("a.KSQ")));
    EXPECT_EQ(ReadSqliteTable(start.SqliteFile()).size(), 3u);
}

TEST_F(CliIndexTest, FilesAndListsOfFilesGiveTheSameRowsAsTheirFolder) {
    ASSERT_EQ(Cli(root, {"index", Data()}).ExitCode, 0);
    const auto fromFolder = ReadSqliteTable(start.SqliteFile());
    for (const std::string suffix : {"", "-wal", "-shm"})
        QFile::remove(QString::fromStdString(start.SqliteFile() + suffix));

    // One file named, the others in a list (a file given by name is read whatever its extension).
    WriteBytes(start.PathOf("list.txt"), start.PathOf("data/old/b.ksq") + "\r\n\n" +
                                             start.PathOf("data/old/2019/c.KSQ") + "\n" +
                                             start.PathOf("data/a.KSQ"));
    const CliRun index = Cli(root, {"index", "--files-from", root + "list.txt", Data() + "/a.KSQ"});
    ASSERT_EQ(index.ExitCode, 0) << index.Err;
    EXPECT_THAT(index.Out, HasSubstr("recorded 3 subject files"));  // a.KSQ named twice, recorded once
    const auto fromList = ReadSqliteTable(start.SqliteFile());
    ASSERT_EQ(fromList.size(), fromFolder.size());
    for (std::size_t r = 0; r < fromList.size(); ++r) {
        EXPECT_EQ(fromList[r].at("FilePath"), fromFolder[r].at("FilePath"));
        EXPECT_EQ(fromList[r].at("PatientID"), fromFolder[r].at("PatientID"));
    }

    // A list that cannot be read is listed with the files that cannot, and the rest recorded.
    const CliRun missing = Cli(root, {"index", "--files-from", root + "nolist.txt", Data() + "/notes.txt"});
    EXPECT_EQ(missing.ExitCode, 1);
    EXPECT_THAT(missing.Err, HasSubstr("nolist.txt"));
    EXPECT_THAT(missing.Err, HasSubstr("notes.txt"));
}

// A list is taken as a stream: the files of a batch are recorded while the list is still being written,
// so a run holds a batch at a time however long its list.
TEST_F(CliIndexTest, AListIsRecordedBatchByBatchWhileItIsStillBeingWritten) {
    constexpr int Files = int(RecordBatchSize);
    ASSERT_TRUE(QDir(root).mkpath("stream"));
    std::string names;
    for (int f = 0; f < Files; ++f) {
        const std::string file = start.PathOf("stream/" + std::to_string(f) + ".KSQ");
        WriteSubjectBytes(file, SubjectWith(std::to_string(f), "Stream", "", ""));
        names += file + "\n";
    }
    QProcess process;
    process.setWorkingDirectory(root);
    process.start(KESTO_CLI_PATH, {"index", "--files-from", "-"});
    ASSERT_TRUE(process.waitForStarted());
    process.write(names.data(), qint64(names.size()));
    while (process.bytesToWrite() > 0) ASSERT_TRUE(process.waitForBytesWritten(30000));
    // The list stays open: its first batch must be in the index before it ends.
    std::string count;
    for (int wait = 0; wait < 600 && count != std::to_string(Files); ++wait) {
        QThread::msleep(100);
        if (QFile::exists(QString::fromStdString(start.SqliteFile())))
            count = ExecSqlite(start.SqliteFile(), R"(SELECT COUNT(*) FROM "KESTOData")");
    }
    EXPECT_EQ(count, std::to_string(Files));
    EXPECT_EQ(process.state(), QProcess::Running);
    process.write(names.data(), qint64(names.size()));  // the same files again are recorded once
    process.closeWriteChannel();
    ASSERT_TRUE(process.waitForFinished(60000));
    EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    EXPECT_EQ(process.readAllStandardOutput().toStdString(),
              "recorded " + std::to_string(Files) + " subject files in the patient index\n");
}

#ifndef _WIN32
// A folder reached through a link, and a link to a file inside a folder, lead to the files' own rows,
// on the first run and on one that finds them unchanged.
TEST_F(CliIndexTest, TheFilesOfAFolderReachedThroughLinksAreRecordedUnderTheirOwnPaths) {
    namespace fs = std::filesystem;
    fs::create_directory_symlink(Data().toStdString(), start.PathOf("via"));
    fs::create_symlink("../a.KSQ", start.PathOf("data/old/link.KSQ"));
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        const CliRun index = Cli(root, {"index", root + "via"});
        ASSERT_EQ(index.ExitCode, 0) << index.Err;
        EXPECT_EQ(index.Out, "recorded 4 subject files in the patient index\n");
        const auto rows = ReadSqliteTable(start.SqliteFile());
        ASSERT_EQ(rows.size(), 3u);
        EXPECT_EQ(rows[0].at("FilePath"), start.PathOf("data/a.KSQ"));
        EXPECT_EQ(rows[1].at("FilePath"), start.PathOf("data/old/2019/c.KSQ"));
        EXPECT_EQ(rows[2].at("FilePath"), start.PathOf("data/old/b.ksq"));
    }
    EXPECT_EQ(ExecSqlite(start.SqliteFile(), R"(SELECT COUNT(DISTINCT "FilePath") FROM "KESTOVersions")"),
              "3");
}
#endif

TEST_F(CliIndexTest, ConcurrentRunsOnOneSqliteFileLoseNoRow) {
    // Four workstations indexing their own folders into one file at the same time.
    constexpr int Runs = 4, FilesPerRun = 2000;
    for (int run = 0; run < Runs; ++run) {
        const std::string folder = "many/run" + std::to_string(run);
        ASSERT_TRUE(QDir(root).mkpath(QString::fromStdString(folder)));
        for (int f = 0; f < FilesPerRun; ++f) {
            const std::string id = std::to_string(run) + "-" + std::to_string(f);
            WriteSubjectBytes(start.PathOf(folder + "/" + id + ".KSQ"), SubjectWith(id, "Name" + id, "", ""));
        }
    }
    std::vector<std::unique_ptr<QProcess>> processes;
    for (int run = 0; run < Runs; ++run) {
        auto process = std::make_unique<QProcess>();
        process->setWorkingDirectory(root);
        process->start(KESTO_CLI_PATH, {"index", root + "many/run" + QString::number(run)});
        processes.push_back(std::move(process));
    }
    for (auto& process : processes) {
        ASSERT_TRUE(process->waitForFinished(110000));
        EXPECT_EQ(process->exitCode(), 0) << process->readAllStandardError().toStdString();
    }
    EXPECT_EQ(ReadSqliteTable(start.SqliteFile()).size(), std::size_t(Runs * FilesPerRun));
    EXPECT_EQ(SqliteJournalMode(start.SqliteFile()), "wal");
}

TEST_F(CliIndexTest, AFileTheDatabaseRefusesIsListedAndTheRunGoesOn) {
    ASSERT_EQ(Cli(root, {"index", Data()}).ExitCode, 0);
    // The database itself refuses one row, as a full disk or a constraint would.
    ASSERT_EQ(ExecSqlite(start.SqliteFile(),
                         R"(CREATE TRIGGER refuse BEFORE UPDATE ON "KESTOData" WHEN NEW."PatientID" = '10')"
                         R"( BEGIN SELECT RAISE(ABORT, 'refused for the test'); END)"),
              "");
    WriteSubjectFile(start.PathOf("data/a.KSQ"), SubjectWith("20", "Later", "", ""));
    WriteSubjectFile(start.PathOf("data/old/2019/c.KSQ"), SubjectWith("11", "Later too", "", ""));
    const CliRun index = Cli(root, {"index", Data()});
    EXPECT_EQ(index.ExitCode, 1);
    EXPECT_THAT(index.Err, HasSubstr(start.PathOf("data/old/b.ksq")));
    EXPECT_THAT(index.Err, HasSubstr("refused for the test"));
    EXPECT_THAT(index.Out, HasSubstr("recorded 2 subject files"));
    const auto rows = ReadSqliteTable(start.SqliteFile());
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].at("PatientLastName"), "Later");
    EXPECT_EQ(rows[1].at("PatientLastName"), "Later too");
    EXPECT_EQ(rows[2].at("PatientLastName"), "O'Brien");
}

TEST_F(CliIndexTest, ADatabaseThatRefusesEveryFileOfABatchStopsTheRun) {
    ASSERT_EQ(Cli(root, {"search"}).ExitCode, 0);  // creates the index
    ASSERT_EQ(ExecSqlite(start.SqliteFile(), R"(CREATE TRIGGER refuse BEFORE INSERT ON "KESTOData")"
                                             R"( BEGIN SELECT RAISE(ABORT, 'disk full for the test'); END)"),
              "");
    const CliRun index = Cli(root, {"index", Data()});
    EXPECT_EQ(index.ExitCode, 1);
    EXPECT_THAT(index.Err, HasSubstr("disk full for the test"));
    EXPECT_THAT(index.Err, HasSubstr("every file of a batch of 3"));
    EXPECT_THAT(index.Out, Not(HasSubstr("recorded")));
    EXPECT_EQ(ReadSqliteTable(start.SqliteFile()).size(), 0u);
}

// The definitions of the indexes on "KESTOData" that SQLite does not make by itself, in the order of
// their names, one per line.
std::string SearchIndexDefinitions(const std::string& sqliteFile) {
    return ExecSqlite(sqliteFile, R"(SELECT group_concat(sql, char(10)) FROM (SELECT sql FROM sqlite_master)"
                                  R"( WHERE type = 'index' AND tbl_name = 'KESTOData' AND sql IS NOT NULL)"
                                  R"( ORDER BY name))");
}

// A first run records its rows without the search indexes and builds them at its end, also when the
// database stops it; indexes that a run stopped before its end left out are built by the next run.
TEST_F(CliIndexTest, TheSearchIndexesAreThereAfterEveryRunHoweverItsFirstRunEnded) {
    StartFolderFixture made;
    ASSERT_EQ(Cli(QString::fromStdString(made.Folder()), {"search"}).ExitCode, 0);
    const std::string expected = SearchIndexDefinitions(made.SqliteFile());
    ASSERT_THAT(expected, HasSubstr("KESTODataSearchOrder"));

    struct Case {
        const char* Name;
        std::vector<std::string> Before;  // statements run on the index first (it is made when empty)
        int Exit;
    };
    const Case cases[] = {
        {"a first run", {}, 0},
        {"a first run that the database stops",
         {R"(CREATE TRIGGER refuse BEFORE INSERT ON "KESTOData" BEGIN SELECT RAISE(ABORT, 'full'); END)"},
         1},
        {"a run after one stopped before it built them",
         {R"(INSERT INTO "KESTOData"("FilePath", "PatientID") VALUES ('/gone.KSQ', '1'))",
          R"(DROP INDEX "KESTODataSearchOrder")", R"(DROP INDEX "KESTODataTestDate")"},
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        std::filesystem::remove(start.SqliteFile());
        ASSERT_EQ(Cli(root, {"search"}).ExitCode, 0);
        for (const std::string& statement : c.Before)
            ASSERT_EQ(ExecSqlite(start.SqliteFile(), statement), "");
        EXPECT_EQ(Cli(root, {"index", Data()}).ExitCode, c.Exit);
        EXPECT_EQ(SearchIndexDefinitions(start.SqliteFile()), expected);
    }
}

TEST_F(CliIndexTest, FileNamesThatAreNotUtf8AreRecordedSoThatTheyLeadBackToTheirFiles) {
    const std::string name = start.PathOf("data") + "/caf\xE9.KSQ";
    WriteSubjectFile(name, SubjectWith("30", "Bytes", "", ""));
    // The folder is named to the tool as bytes too.
    const std::string folder = start.Folder() + "\xFF dir";
    ASSERT_TRUE(std::filesystem::create_directory(folder));
    WriteSubjectFile(folder + "/x.KSQ", SubjectWith("31", "Folder", "", ""));
    const CliRun index = CliWithByteArguments(root, {"index", Data().toStdString(), folder});
    ASSERT_EQ(index.ExitCode, 0) << index.Err;

    const auto rows = ReadSqliteTable(start.SqliteFile());
    ASSERT_EQ(rows.size(), 5u);
    EXPECT_EQ(rows[0].at("FilePath"), start.PathOf("%FF dir/x.KSQ"));
    EXPECT_EQ(rows[2].at("FilePath"), start.PathOf("data/caf%E9.KSQ"));
    // Shown with replacement characters.
    EXPECT_EQ(Cli(root, {"search", "--id", "3"}).Out,
              "30\tBytes\t\t" + start.PathOf("data/caf\xEF\xBF\xBD.KSQ") + "\n" +  //
                  "31\tFolder\t\t" + start.PathOf("\xEF\xBF\xBD dir/x.KSQ") + "\n");
    // And the path the index gives back opens the file.
    const PatientIndex search(ReadIndexSettings(start.PathOf("KESTO2.INI")));
    const std::vector<IndexEntry> found = search.Search({"3", "", ""});
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0].FilePath, name);
    EXPECT_EQ(found[1].FilePath, folder + "/x.KSQ");
}

TEST_F(CliIndexTest, TheIniNamesTheIndexLikeTheProgram) {
    // An installation elsewhere, named with --ini: its index lies beside its INI, not in the working folder.
    QDir(root).mkpath("clinic");
    const QString ini = root + "clinic/KESTO2.INI";
    WriteBytes(ini.toStdString(), "[Information]\nDataPath=/x/\n[Database]\nDriver=SQLITE\n");
    ASSERT_EQ(Cli(root, {"index", "--ini", ini, Data()}).ExitCode, 0);
    EXPECT_FALSE(QFile::exists(QString::fromStdString(start.SqliteFile())));
    EXPECT_EQ(ReadSqliteTable(start.PathOf("clinic/KESTO2.sqlite")).size(), 3u);
    EXPECT_EQ(Cli(root + "clinic", {"search", "--id", "2"}).Out,
              "20\tÄijälä\t02/02/2022\t" + start.PathOf("data/a.KSQ") + "\n");

    // A working folder whose INI names an unknown database fails with its message.
    WriteBytes(start.PathOf("KESTO2.INI"), "[Database]\nDriver=Flatfile\n");
    const CliRun bad = Cli(root, {"search"});
    EXPECT_EQ(bad.ExitCode, 1);
    EXPECT_THAT(bad.Err, HasSubstr("Driver"));
}

TEST_F(CliIndexTest, ABrokenIndexFailsBothCommands) {
    WriteBytes(start.SqliteFile(), std::string(1000, '#'));
    const CliRun index = Cli(root, {"index", Data()});
    EXPECT_EQ(index.ExitCode, 1);
    EXPECT_THAT(index.Err, HasSubstr("not a database"));
    const CliRun search = Cli(root, {"search"});
    EXPECT_EQ(search.ExitCode, 1);
    EXPECT_THAT(search.Err, HasSubstr(start.SqliteFile()));
    EXPECT_EQ(search.Out, "");
}

TEST_F(CliIndexTest, BadArgumentsAreUsageErrors) {
    const std::vector<QStringList> cases = {{"index"},
                                            {"index", "--ini"},
                                            {"index", "--bogus", Data()},
                                            {"search", "--id"},
                                            {"search", "--city", "x"}};
    for (const QStringList& args : cases) {
        const CliRun run = Cli(root, args);
        SCOPED_TRACE(args.join(' ').toStdString());
        EXPECT_EQ(run.ExitCode, 2);
        EXPECT_THAT(run.Err, HasSubstr("usage: kesto-cli"));
    }
    EXPECT_FALSE(QFile::exists(QString::fromStdString(start.SqliteFile())));
}

}  // namespace
