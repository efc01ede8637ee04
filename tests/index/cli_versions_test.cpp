// The real kesto-cli keeping and restoring versions of subject files, on SQLite and PostgreSQL: index
// runs, versions, restore and forget.
#include "index/index_backends.h"
#include "index/index_test_support.h"
#include "index/patient_index.h"
#include "index/subject_version.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <QProcess>
#include <QProcessEnvironment>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

class CliVersionsTest : public IndexBackendTest {
  protected:
    void SetUp() override {
        IndexBackendTest::SetUp();
        if (HasFatalFailure()) return;
        ASSERT_TRUE(QDir(QString::fromStdString(start.Folder())).mkpath("data/old"));
        first = Subject("Nieminen");
        WriteSubjectFile(A(), first);
        WriteSubjectFile(start.PathOf("data/old/b.KSQ"), Subject("Other"));
    }
    std::string A() const { return start.PathOf("data/a.KSQ"); }
    std::string Data() const { return start.PathOf("data"); }

    static SubjectRecord Subject(const std::string& last) {
        SubjectRecord record = SubjectWith("C1", last, "Eino", "03/14/2024");
        for (auto& condition : record.Responses)
            for (char& answer : condition) answer = 'D';
        return record;
    }

    // Runs kesto-cli in the start folder on the test's database (--ini appended).
    CliRun Cli(QStringList args) const {
        args << "--ini" << QString::fromStdString(start.PathOf("KESTO2.INI"));
        CliRun run = ::Cli(QString::fromStdString(start.Folder()), args);
        // Whatever goes wrong, no content of a version (the subjects' names) reaches stderr.
        EXPECT_THAT(run.Err, Not(HasSubstr("Nieminen")));
        EXPECT_THAT(run.Err, Not(HasSubstr("Eino")));
        return run;
    }
    QString Q(const std::string& text) const { return QString::fromStdString(text); }
    // The folder indexed, one file changed behind the index's back, and indexed again: two versions.
    SubjectRecord IndexChangeAndIndexAgain() {
        EXPECT_EQ(Cli({"index", Q(Data())}).ExitCode, 0);
        SubjectRecord changed = first;
        WriteTextField(changed.LastName, "Virtanen");
        WriteSubjectFile(A(), changed);
        EXPECT_EQ(Cli({"index", Q(Data())}).ExitCode, 0);
        return changed;
    }
    std::vector<SubjectVersion> Versions(const std::string& path) const {
        return PatientIndex(Settings()).Versions(path);
    }
    // The lines of `kesto-cli versions`, each split at its tabs.
    std::vector<std::vector<std::string>> Listed(const std::string& path) const {
        const CliRun run = Cli({"versions", QString::fromStdString(path)});
        EXPECT_EQ(run.ExitCode, 0) << run.Err;
        std::vector<std::vector<std::string>> lines;
        for (const QString& line : QString::fromStdString(run.Out).split('\n', Qt::SkipEmptyParts)) {
            std::vector<std::string> fields;
            for (const QString& field : line.split('\t')) fields.push_back(field.toStdString());
            lines.push_back(fields);
        }
        return lines;
    }

    // kesto-cli started in the start folder on the test's database, not waited for.
    std::unique_ptr<QProcess> Started(
        QStringList args, const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment()) {
        args << "--ini" << QString::fromStdString(start.PathOf("KESTO2.INI"));
        auto process = std::make_unique<QProcess>();
        process->setProcessEnvironment(environment);
        process->setWorkingDirectory(QString::fromStdString(start.Folder()));
        process->start(KESTO_CLI_PATH, args);
        EXPECT_TRUE(process->waitForStarted());
        return process;
    }
    // A connection of the test's own that holds the index as a writer would: SQLite's write lock; on
    // PostgreSQL the versions table against any insert (reads still go on).
    struct Holder {
        QSqlDatabase Db;
        std::unique_ptr<QSqlQuery> Query;
        ~Holder() {
            Query->exec("ROLLBACK");
            Query.reset();
            Db.close();
            Db = QSqlDatabase();
            QSqlDatabase::removeDatabase("holder");
        }
    };
    std::unique_ptr<Holder> HoldTheIndex() {
        auto holder = std::make_unique<Holder>();
        holder->Db = database.Open("holder");
        holder->Query = std::make_unique<QSqlQuery>(holder->Db);
        if (Postgres()) {
            EXPECT_TRUE(holder->Query->exec("BEGIN"));
            EXPECT_TRUE(holder->Query->exec(R"(LOCK TABLE "KESTOVersions" IN SHARE ROW EXCLUSIVE MODE)"));
        } else {
            EXPECT_TRUE(holder->Query->exec("BEGIN IMMEDIATE"));
        }
        return holder;
    }

    SubjectRecord first{};
};

TEST_P(CliVersionsTest, IndexKeepsABaselineAndThenOnlyWhatChangedElsewhere) {
    const CliRun baseline = Cli({"index", QString::fromStdString(Data())});
    ASSERT_EQ(baseline.ExitCode, 0) << baseline.Err;
    EXPECT_EQ(baseline.Out, "recorded 2 subject files in the patient index\n");
    ASSERT_EQ(Versions(A()).size(), 1u);
    EXPECT_EQ(Versions(A())[0].Kind, "index");
    EXPECT_EQ(Versions(A())[0].Changes, "First version");

    // Nothing changed: nothing new.
    ASSERT_EQ(Cli({"index", QString::fromStdString(Data())}).ExitCode, 0);
    EXPECT_EQ(Versions(A()).size(), 1u);
    EXPECT_EQ(Versions(start.PathOf("data/old/b.KSQ")).size(), 1u);

    // Another workstation changes one file: the next run keeps that one version.
    SubjectRecord changed = first;
    WriteTextField(changed.BirthDate, "01/01/1950");
    changed.Responses[1][0] = 'A';
    WriteSubjectFile(A(), changed);
    ASSERT_EQ(Cli({"index", QString::fromStdString(Data())}).ExitCode, 0);
    const std::vector<SubjectVersion> versions = Versions(A());
    ASSERT_EQ(versions.size(), 2u);
    EXPECT_EQ(versions[0].Kind, "index");
    EXPECT_EQ(versions[0].Changes, "Birth Date; Second 1");
    EXPECT_EQ(versions[0].Content, ReadBytes(A()));
    EXPECT_EQ(Versions(start.PathOf("data/old/b.KSQ")).size(), 1u);
}

TEST_P(CliVersionsTest, VersionsListsThemNewestFirstAndRestoreGivesBackTheFirstBytes) {
    const std::string original = ReadBytes(A());
    IndexChangeAndIndexAgain();
    const auto lines = Listed(A());
    ASSERT_EQ(lines.size(), 2u);
    for (const auto& fields : lines) {
        ASSERT_EQ(fields.size(), 7u);  // id, time, user, host, kind, hash, changes
        EXPECT_EQ(fields[1].size(), 20u);
        EXPECT_EQ(fields[1].back(), 'Z');
        EXPECT_FALSE(fields[2].empty());
        EXPECT_FALSE(fields[3].empty());
        EXPECT_EQ(fields[4], "index");
        EXPECT_EQ(fields[5].size(), 64u);
    }
    EXPECT_EQ(lines[0][6], "Last Name");
    EXPECT_EQ(lines[1][6], "First version");
    EXPECT_EQ(lines[1][5], Sha256Hex(original));
    EXPECT_GT(std::stoll(lines[0][0]), std::stoll(lines[1][0]));

    const std::string out = start.PathOf("restored.KSQ");
    const CliRun restore = Cli({"restore", Q(A()), "--version", Q(lines[1][0]), "-o", Q(out)});
    ASSERT_EQ(restore.ExitCode, 0) << restore.Err;
    EXPECT_THAT(restore.Out, HasSubstr("restored version " + lines[1][0] + " of " + A()));
    EXPECT_EQ(ReadBytes(out), original);
    EXPECT_EQ(Sha256Hex(ReadBytes(out)), lines[1][5]);
    EXPECT_EQ(Versions(A()).size(), 2u);  // a copy elsewhere keeps nothing

    // The same as JSON, in the same order.
    const CliRun json = Cli({"versions", "--json", Q(A())});
    ASSERT_EQ(json.ExitCode, 0) << json.Err;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray::fromStdString(json.Out), &error);
    ASSERT_EQ(error.error, QJsonParseError::NoError) << json.Out;
    const QJsonArray array = document.array();
    ASSERT_EQ(array.size(), 2);
    for (int i = 0; i < 2; ++i) {
        const QJsonObject v = array[i].toObject();
        EXPECT_EQ(v["id"].toInteger(), std::stoll(lines[i][0]));
        EXPECT_EQ(v["file"].toString().toStdString(), A());
        EXPECT_EQ(v["savedAt"].toString().toStdString(), lines[i][1]);
        EXPECT_EQ(v["savedBy"].toString().toStdString(), lines[i][2]);
        EXPECT_EQ(v["savedOn"].toString().toStdString(), lines[i][3]);
        EXPECT_EQ(v["kind"].toString(), "index");
        EXPECT_EQ(v["contentHash"].toString().toStdString(), lines[i][5]);
        EXPECT_EQ(v["changes"].toString().toStdString(), lines[i][6]);
        EXPECT_FALSE(v["programVersion"].toString().isEmpty());
    }
    EXPECT_EQ(Cli({"versions", "--json", Q(start.PathOf("never.KSQ"))}).Out, "[]\n");
    EXPECT_EQ(Cli({"versions", Q(start.PathOf("never.KSQ"))}).Out, "");
}

TEST_P(CliVersionsTest, RestoreOverTheFileItselfNeedsInPlaceAndKeepsWhatItHeldFirst) {
    const std::string original = ReadBytes(A());
    IndexChangeAndIndexAgain();
    const std::string firstId = Listed(A()).back()[0];
    // Changed once more, and not indexed since.
    SubjectRecord unindexed = first;
    WriteTextField(unindexed.Clinician, "Dr. Elsewhere");
    WriteSubjectFile(A(), unindexed);
    const std::string unindexedBytes = ReadBytes(A());

    for (const QStringList& args : {QStringList{"restore", Q(A()), "--version", Q(firstId), "-o", Q(A())},
                                    QStringList{"restore", Q(A()), "--version", Q(firstId), "-o",
                                                Q(start.PathOf("data/../data/a.KSQ"))}}) {
        const CliRun refused = Cli(args);
        EXPECT_EQ(refused.ExitCode, 2);
        EXPECT_THAT(refused.Err, HasSubstr("--in-place"));
    }
    EXPECT_EQ(ReadBytes(A()), unindexedBytes);

    const CliRun inPlace = Cli({"restore", Q(A()), "--version", Q(firstId), "--in-place"});
    ASSERT_EQ(inPlace.ExitCode, 0) << inPlace.Err;
    EXPECT_EQ(ReadBytes(A()), original);
    const std::vector<SubjectVersion> versions = Versions(A());
    ASSERT_EQ(versions.size(), 4u);
    EXPECT_EQ(versions[0].Kind, "restore");
    EXPECT_EQ(versions[0].Content, original);
    EXPECT_EQ(versions[0].Changes, "Clinician");  // from what the file held
    EXPECT_EQ(versions[1].Kind, "index");
    EXPECT_EQ(versions[1].Content, unindexedBytes);
    // The file's row follows the restored content.
    EXPECT_EQ(Cli({"search", "--id", "C1"}).Out.find("Virtanen"), std::string::npos);
    EXPECT_THAT(Cli({"search", "--id", "C1"}).Out, HasSubstr("Nieminen\t03/14/2024\t" + A()));
}

TEST_P(CliVersionsTest, RestoreRefusesWhatItCannotDoAndChangesNothing) {
    IndexChangeAndIndexAgain();
    const std::string firstId = Listed(A()).back()[0];
    const std::string otherId = Listed(start.PathOf("data/old/b.KSQ")).front()[0];
    const std::string out = start.PathOf("out.KSQ");
    struct Refusal {
        QStringList Args;
        int Exit;
        std::string Said;
    };
    const std::vector<Refusal> refusals = {
        {{"restore", Q(A()), "--version", Q(otherId), "-o", Q(out)}, 1, "no version " + otherId + " of"},
        {{"restore", Q(A()), "--version", "999999", "-o", Q(out)}, 1, "no version 999999"},
        {{"restore", Q(A()), "--version", "first", "-o", Q(out)}, 2, "version ID"},
        {{"restore", Q(A()), "--version", Q(firstId)}, 2, "no output file"},
        {{"restore", Q(A()), "-o", Q(out)}, 2, "--version"},
        {{"restore", Q(A()), "--version", Q(firstId), "--in-place", "-o", Q(out)}, 2, "--in-place"},
        {{"restore", Q(A()), "--version", Q(firstId), "-o", Q(start.PathOf("missing/out.KSQ"))},
         1,
         start.PathOf("missing/out.KSQ")},
        {{"versions"}, 2, "usage: kesto-cli versions"},
        {{"versions", Q(A()), Q(out)}, 2, "one subject file only"},
    };
    const std::string before = ReadBytes(A());
    for (const Refusal& r : refusals) {
        SCOPED_TRACE(r.Args.join(' ').toStdString());
        const CliRun run = Cli(r.Args);
        EXPECT_EQ(run.ExitCode, r.Exit);
        EXPECT_THAT(run.Err, HasSubstr(r.Said));
        EXPECT_EQ(run.Out, "");
    }
    EXPECT_FALSE(QFile::exists(Q(out)));
    EXPECT_EQ(ReadBytes(A()), before);
    EXPECT_EQ(Versions(A()).size(), 2u);

    // A file that is gone can still be had back from its versions.
    ASSERT_TRUE(QFile::remove(Q(A())));
    ASSERT_EQ(Cli({"restore", Q(A()), "--version", Q(firstId), "-o", Q(out)}).ExitCode, 0);
    EXPECT_EQ(ReadBytes(out), Versions(A()).back().Content);
}

TEST_P(CliVersionsTest, ForgetDeletesOneFilesVersionsOnlyWhenToldYes) {
    IndexChangeAndIndexAgain();
    const CliRun unsure = Cli({"forget", Q(A())});
    EXPECT_EQ(unsure.ExitCode, 2);
    EXPECT_THAT(unsure.Err, HasSubstr("--yes"));
    EXPECT_EQ(Versions(A()).size(), 2u);

    const CliRun forget = Cli({"forget", Q(start.PathOf("data/./a.KSQ")), "--yes"});
    ASSERT_EQ(forget.ExitCode, 0) << forget.Err;
    EXPECT_EQ(forget.Out, "deleted 2 versions of " + A() + "\n");
    EXPECT_TRUE(Versions(A()).empty());
    EXPECT_EQ(Versions(start.PathOf("data/old/b.KSQ")).size(), 1u);
    EXPECT_EQ(Cli({"forget", Q(start.PathOf("data/old/b.KSQ")), "--yes"}).Out,
              "deleted 1 version of " + start.PathOf("data/old/b.KSQ") + "\n");
    EXPECT_EQ(Cli({"forget", Q(A()), "--yes"}).Out, "deleted 0 versions of " + A() + "\n");
    EXPECT_TRUE(QFile::exists(Q(A())));  // the file itself is the user's to delete
}

// An index run that read a file just before another program replaced it records what the file then
// holds, with that file's time, never the old content with the new file's time. The run is slowed
// where it closes the file it read.
TEST_P(CliVersionsTest, AFileReplacedWhileTheIndexRunReadsItIsRecordedAsItThenIs) {
    SubjectRecord before = first, after = first;
    WriteTextField(before.LastName, "Before");
    WriteTextField(after.LastName, "After");
    WriteSubjectFile(A(), before);
    SetModified(A(), 2020, 1, 1);
    const std::string next = A() + ".new";
    WriteSubjectFile(next, after);
    SetModified(next, 2021, 1, 1);

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("LD_PRELOAD", KESTO_SLOW_CLOSE_SHIM);
    environment.insert("KESTO_SLOW_CLOSE_PATH", Q(A()));
    environment.insert("KESTO_SLOW_CLOSE_MS", "2500");
    // The preloaded library comes before the sanitizers' runtime, which they would refuse.
    environment.insert("ASAN_OPTIONS", environment.value("ASAN_OPTIONS") + ":verify_asan_link_order=0");
    const auto run = Started({"index", Q(A())}, environment);
    std::this_thread::sleep_for(1200ms);
    fs::rename(next, A());
    ASSERT_TRUE(run->waitForFinished(60000));
    EXPECT_EQ(run->exitCode(), 0) << run->readAllStandardError().toStdString();

    const auto rows = database.Query(
        R"(SELECT "PatientLastName", "FileModifiedAt" FROM "KESTOData" WHERE "FilePath" = ?)", {Q(A())});
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0][0].toString(), "After");
    EXPECT_EQ(rows[0][1].toString(), "2021-01-01T10:00:00Z");
    const std::vector<SubjectVersion> versions = Versions(A());
    ASSERT_FALSE(versions.empty());
    EXPECT_EQ(versions[0].Content, ReadBytes(A()));
}

// A file indexed once through a link to its folder and once directly is one row and one list of
// versions, under its own path, whichever path a command is given.
TEST_P(CliVersionsTest, AFileReachedThroughALinkIsOneFileToEveryCommand) {
    fs::create_directory_symlink(Data(), start.PathOf("link"));
    const std::string linked = start.PathOf("link/a.KSQ");
    ASSERT_EQ(Cli({"index", Q(linked)}).ExitCode, 0);
    SubjectRecord changed = first;
    WriteTextField(changed.LastName, "Virtanen");
    WriteSubjectFile(A(), changed);
    ASSERT_EQ(Cli({"index", Q(A())}).ExitCode, 0);

    EXPECT_EQ(Cli({"search", "--id", "C1"}).Out, "C1\tVirtanen\t03/14/2024\t" + A() + "\n");
    const CliRun history = Cli({"history", "--id", "C1"});
    ASSERT_EQ(history.ExitCode, 0) << history.Err;
    EXPECT_EQ(QString::fromStdString(history.Out).count("a.KSQ"), 1) << history.Out;
    EXPECT_EQ(Listed(A()).size(), 2u);
    EXPECT_EQ(Listed(linked), Listed(A()));
    const std::string firstId = Listed(linked).back()[0];
    const CliRun restore =
        Cli({"restore", Q(linked), "--version", Q(firstId), "-o", Q(start.PathOf("r.KSQ"))});
    EXPECT_EQ(restore.ExitCode, 0) << restore.Err;
    EXPECT_EQ(ReadBytes(start.PathOf("r.KSQ")), BytesOfRecord(first));

    EXPECT_EQ(Cli({"forget", Q(A()), "--yes"}).Out, "deleted 2 versions of " + A() + "\n");
    EXPECT_TRUE(Listed(linked).empty());
}

// A restore over the file itself that waits for another writer of the index keeps what a program
// wrote into the file meanwhile, instead of overwriting it unkept.
TEST_P(CliVersionsTest, RestoreInPlaceKeepsWhatAnotherProgramWroteWhileItWaited) {
    IndexChangeAndIndexAgain();
    const std::string firstId = Listed(A()).back()[0];
    SubjectRecord meanwhile = first;
    WriteTextField(meanwhile.Clinician, "Dr. Meanwhile");
    const std::string next = A() + ".new";
    WriteSubjectFile(next, meanwhile);
    const std::string meanwhileBytes = ReadBytes(next);

    {
        auto holder = HoldTheIndex();
        const auto restore = Started({"restore", Q(A()), "--version", Q(firstId), "--in-place"});
        std::this_thread::sleep_for(2s);
        fs::rename(next, A());
        holder.reset();  // the other writer is done
        ASSERT_TRUE(restore->waitForFinished(60000));
        EXPECT_EQ(restore->exitCode(), 0) << restore->readAllStandardError().toStdString();
    }
    EXPECT_EQ(ReadBytes(A()), BytesOfRecord(first));
    const std::vector<SubjectVersion> versions = Versions(A());
    ASSERT_EQ(versions.size(), 4u);
    EXPECT_EQ(versions[0].Kind, "restore");
    EXPECT_EQ(versions[0].Content, BytesOfRecord(first));
    EXPECT_EQ(versions[1].Kind, "index");
    EXPECT_EQ(versions[1].Content, meanwhileBytes);
}

// forget tells when the erased content is not yet gone from the database's storage: on SQLite while
// another program reads an older state (the log cannot be written back), on PostgreSQL where the role
// may not vacuum the table; where it may, the table is vacuumed and the content is gone from its file.
TEST_P(CliVersionsTest, ForgetSaysWhenTheErasedContentLeavesTheDatabasesStorage) {
    ASSERT_EQ(Cli({"index", Q(Data())}).ExitCode, 0);
    const std::string b = start.PathOf("data/old/b.KSQ");
    if (!Postgres()) {
        {
            QSqlDatabase reader = database.Open("reader");
            {
                QSqlQuery snapshot(reader);
                ASSERT_TRUE(snapshot.exec("BEGIN"));
                ASSERT_TRUE(snapshot.exec(R"(SELECT COUNT(*) FROM "KESTOVersions")") && snapshot.next());
                const CliRun forget = Cli({"forget", Q(A()), "--yes"});
                EXPECT_EQ(forget.ExitCode, 0);
                EXPECT_EQ(forget.Out, "deleted 1 version of " + A() + "\n");
                EXPECT_THAT(forget.Err, HasSubstr("reads an older state of it"));
                EXPECT_THAT(forget.Err, HasSubstr("the erasure completes then"));
                snapshot.exec("COMMIT");
            }
            reader.close();
        }
        QSqlDatabase::removeDatabase("reader");
        const CliRun alone = Cli({"forget", Q(b), "--yes"});
        EXPECT_EQ(alone.ExitCode, 0);
        EXPECT_EQ(alone.Err, "");
        return;
    }
    std::map<std::string, std::string> pg = PostgresTestSettings();
    const auto storage = [&] {
        EXPECT_EQ(database.Query("CHECKPOINT"), (std::vector<std::vector<QVariant>>{}));
        const auto file = database.Query(R"(SELECT pg_relation_filepath('"KESTOVersions"'))");
        return ReadBytes(pg["KESTO_PG_DIR"] + "/data/" + file[0][0].toString().toStdString());
    };
    ASSERT_NE(storage().find("Nieminen"), std::string::npos);
    const CliRun forget = Cli({"forget", Q(A()), "--yes"});
    EXPECT_EQ(forget.ExitCode, 0);
    EXPECT_EQ(forget.Err, "");
    EXPECT_EQ(storage().find("Nieminen"), std::string::npos);

    // A role that may delete versions, but not vacuum the table, is told who can.
    const std::string role = "kesto_viewer_" + std::to_string(QCoreApplication::applicationPid());
    ASSERT_EQ(database.Query("CREATE ROLE " + role + " LOGIN"), (std::vector<std::vector<QVariant>>{}));
    database.Query("GRANT SELECT, INSERT, UPDATE, DELETE ON ALL TABLES IN SCHEMA public TO " + role);
    const std::string ini = start.PathOf("viewer.INI");
    WriteBytes(ini,
               "[Database]\nDriver=PSQL\nHost=" + pg["KESTO_PG_HOST"] + "\nPort=" + pg["KESTO_PG_PORT"] +
                   "\nName=" + database.Query("SELECT current_database()")[0][0].toString().toStdString() +
                   "\nUser=" + role + "\n");
    const CliRun viewer = ::Cli({"forget", Q(b), "--yes", "--ini", Q(ini)});
    EXPECT_EQ(viewer.ExitCode, 0) << viewer.Err;
    EXPECT_EQ(viewer.Out, "deleted 1 version of " + b + "\n");
    EXPECT_THAT(viewer.Err, HasSubstr("may not vacuum the table \"KESTOVersions\""));
    database.Query("DROP OWNED BY " + role);
    database.Query("DROP ROLE " + role);
}

// A run of several batches, with files that cannot be read among them: every other file gets its row
// and one version, the unreadable ones are listed in the order of their paths, and a second run keeps
// nothing new.
TEST_P(CliVersionsTest, ARunOfManyBatchesRecordsEveryFileOnceAndListsTheUnreadableInOrder) {
    constexpr int Files = 2 * int(RecordBatchSize) + 500;
    ASSERT_TRUE(QDir(Q(start.Folder())).mkpath("many"));
    const auto name = [&](int n) {
        char file[32];
        std::snprintf(file, sizeof file, "many/S%05d.KSQ", n);
        return start.PathOf(file);
    };
    // Unreadable in the first batch, at the edge of the second and in the last, short one.
    const std::vector<int> unreadable = {7, int(RecordBatchSize) + 1, 2 * int(RecordBatchSize) + 499};
    for (int n = 0; n < Files; ++n) {
        if (std::find(unreadable.begin(), unreadable.end(), n) != unreadable.end()) {
            WriteBytes(name(n), "too short");
            continue;
        }
        SubjectRecord record = Subject("Many");
        WriteTextField(record.SubjectId, "M" + std::to_string(n));
        WriteSubjectBytes(name(n), record);
    }
    const int readable = Files - int(unreadable.size());
    const std::string count = "SELECT COUNT(*), COUNT(DISTINCT \"FilePath\") FROM ";

    for (int run = 0; run < 2; ++run) {
        const CliRun index = Cli({"index", Q(start.PathOf("many"))});
        EXPECT_EQ(index.ExitCode, 1);
        EXPECT_EQ(index.Out,
                  "recorded " + std::to_string(readable) + " subject files in the patient index\n");
        const std::string listed = "kesto-cli: these could not be read:\n";
        std::size_t at = 0;
        for (const int n : unreadable) {
            at = index.Err.find(name(n), at);
            EXPECT_NE(at, std::string::npos) << n << " is not listed after the one before it";
        }
        EXPECT_THAT(index.Err, HasSubstr(listed));
        EXPECT_EQ(database.Query(count + "\"KESTOData\""),
                  (std::vector<std::vector<QVariant>>{{readable, readable}}));
        EXPECT_EQ(database.Query(count + "\"KESTOVersions\""),
                  (std::vector<std::vector<QVariant>>{{readable, readable}}));
    }
}

// A database that refuses every file of one batch stops the run. Every file is then either recorded,
// in the refused batch, or counted as not tried, whichever batch it was and however many batches were
// being recorded at once (PostgreSQL records two at a time).
TEST_P(CliVersionsTest, ARunStoppedByARefusedBatchCountsEveryFileItDidNotTry) {
    constexpr int Batch = int(RecordBatchSize);
    constexpr int Files = 2 * Batch + 500;
    ASSERT_TRUE(QDir(Q(start.Folder())).mkpath("many"));
    for (int n = 0; n < Files; ++n) {
        char file[32];
        std::snprintf(file, sizeof file, "many/S%05d.KSQ", n);
        SubjectRecord record = Subject("Many");
        WriteTextField(record.SubjectId, "M" + std::to_string(n));
        WriteSubjectBytes(start.PathOf(file), record);
    }
    ASSERT_EQ(Cli({"search"}).ExitCode, 0);  // makes the index
    for (const int refused : {0, 1}) {
        SCOPED_TRACE("batch " + std::to_string(refused) + " refused");
        const std::string from = std::to_string(refused * Batch),
                          to = std::to_string(refused * Batch + Batch - 1);
        const auto inBatch = [&](const std::string& row) {
            return "CAST(substr(" + row + "\"PatientID\", 2) AS INTEGER) BETWEEN " + from + " AND " + to;
        };
        const std::string refuses = inBatch("NEW.");
        for (const std::string table : {"KESTOData", "KESTOFileStamps", "KESTOVersions"})
            database.Query("DELETE FROM \"" + table + "\"");
        if (Postgres()) {
            database.Query(
                "CREATE OR REPLACE FUNCTION kesto_refuse() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN IF " +
                refuses + " THEN RAISE EXCEPTION 'refused for the test'; END IF; RETURN NEW; END $$");
            database.Query(R"(CREATE OR REPLACE TRIGGER refuse BEFORE INSERT ON "KESTOData")"
                           " FOR EACH ROW EXECUTE FUNCTION kesto_refuse()");
        } else {
            database.Query("DROP TRIGGER IF EXISTS refuse");
            database.Query(R"(CREATE TRIGGER refuse BEFORE INSERT ON "KESTOData" WHEN )" + refuses +
                           " BEGIN SELECT RAISE(ABORT, 'refused for the test'); END");
        }
        const CliRun index = Cli({"index", Q(start.PathOf("many"))});
        EXPECT_EQ(index.ExitCode, 1);
        EXPECT_EQ(index.Out, "");
        const std::string said = "(and so every file of a batch of " + std::to_string(Batch) + "; ";
        const std::size_t at = index.Err.find(said);
        ASSERT_NE(at, std::string::npos) << index.Err;
        const int notTried = std::stoi(index.Err.substr(at + said.size()));
        const int recorded = database.Query(R"(SELECT COUNT(*) FROM "KESTOData")")[0][0].toInt();
        EXPECT_EQ(recorded + Batch + notTried, Files);
        EXPECT_EQ(database.Query(R"(SELECT COUNT(*) FROM "KESTOData" WHERE )" + inBatch(""))[0][0].toInt(),
                  0);
    }
}

INSTANTIATE_TEST_SUITE_P(Databases, CliVersionsTest, ::testing::Values(Backend::Sqlite, Backend::Postgres),
                         BackendName);

}  // namespace
