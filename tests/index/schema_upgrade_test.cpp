// Upgrading an index that an earlier version wrote, on SQLite and PostgreSQL: rows kept, version set, newer
// refused.
#include "index/index_backends.h"
#include "index/index_schema.h"
#include "index/index_test_support.h"
#include "index/patient_index.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QProcess>

#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

namespace {

using ::testing::HasSubstr;

// The table exactly as the first released version created it: no schema version, no history columns.
const char* const FirstReleaseTable =
    R"(CREATE TABLE IF NOT EXISTS "KESTOData"("FilePath" TEXT PRIMARY KEY, "PatientID" TEXT,)"
    R"( "PatientLastName" TEXT, "PatientFirstName" TEXT, "TestDate" TEXT, "PatientIDFolded" TEXT,)"
    R"( "PatientLastNameFolded" TEXT, "WrittenAt" TEXT))";

// Fixture that builds old, foreign or newer databases with plain SQL through the inherited
// database object, then lets the program meet them. Constructing a PatientIndex is what creates or
// upgrades the schema, which is why several tests open one in a block of its own and drop it at
// once. The helpers hide where SQLite and PostgreSQL keep the version, columns and indexes.
class SchemaUpgradeTest : public IndexBackendTest {
  protected:
    using Rows = std::vector<std::vector<QVariant>>;

    // An index as the first release left it: its table and rows as it wrote them.
    void WriteFirstReleaseIndex(const std::vector<std::vector<std::string>>& rows) {
        // Fatal assertions in a helper end the helper, not the test that called it, so after a
        // failure here the test runs on against an incomplete index.
        ASSERT_EQ(database.Query(FirstReleaseTable), Rows{});
        for (const auto& row : rows) {
            QVariantList values;
            for (const std::string& value : row) values << QString::fromStdString(value);
            // Eight values in the column order of FirstReleaseTable, which is the order
            // FileAndOldRow returns them in.
            ASSERT_EQ(database.Query(R"(INSERT INTO "KESTOData" VALUES (?, ?, ?, ?, ?, ?, ?, ?))", values),
                      Rows{});
        }
    }
    // A subject file and the row the first release wrote for it.
    std::vector<std::string> FileAndOldRow(const std::string& name, const std::string& id,
                                           const std::string& testDate) {
        const std::string path = start.PathOf(name);
        SubjectRecord record = SubjectWith(id, "Nieminen", "Eino", testDate);
        // Every question is answered alike so that the file yields known scores. The old row has
        // no column for them, so a score seen later must have come from the file.
        for (auto& condition : record.Responses)
            for (char& answer : condition) answer = 'C';
        WriteSubjectFile(path, record);
        // The order is that of the table's columns: path, ID, last and first name, test date, the
        // folded ID and last name, and the time of writing.
        return {path,       id,
                "Nieminen", "Eino",
                testDate,   QString::fromStdString(id).toLower().toStdString(),
                "nieminen", "2020-01-01T00:00:00Z"};
    }

    // SQLite keeps the number in the file's header, where it is 0 until set, and PostgreSQL in a
    // table. Anything but exactly one row gives -1, so a missing or doubled version row cannot
    // pass for a real version.
    int StoredVersion() {
        const Rows rows = Postgres() ? database.Query(R"(SELECT "Version" FROM "KESTOSchemaVersion")")
                                     : database.Query("PRAGMA user_version");
        return rows.size() == 1 ? rows[0][0].toInt() : -1;
    }
    // The columns and indexes of the table, to see that an open changed nothing.
    std::string Schema() {
        const Rows rows = Postgres()
                              ? database.Query(
                                    "SELECT column_name || ' ' || data_type FROM information_schema.columns"
                                    " WHERE table_name = 'KESTOData' ORDER BY ordinal_position")
                              : database.Query("SELECT name FROM pragma_table_info('KESTOData')");
        // The index that SQLite makes by itself for the primary key has no SQL text, so it adds an
        // empty line to the result. That does no harm, since the texts are compared with one
        // another or searched for a name.
        const Rows indexes =
            Postgres()
                ? database.Query("SELECT indexdef FROM pg_indexes WHERE tablename = 'KESTOData' ORDER BY 1")
                : database.Query("SELECT sql FROM sqlite_master WHERE type = 'index' ORDER BY name");
        std::string schema;
        for (const Rows* list : {&rows, &indexes})
            for (const auto& row : *list) schema += row[0].toString().toStdString() + "\n";
        return schema;
    }
    // The condition goes into the statement as it is, so column names need their own quotes; "1 =
    // 1" counts the whole table.
    int Count(const std::string& where) {
        return database.Query(R"(SELECT COUNT(*) FROM "KESTOData" WHERE )" + where)[0][0].toInt();
    }
};

TEST_P(SchemaUpgradeTest, AnOldIndexIsUpgradedInPlaceAndItsRowsFilledFromTheirFilesWhenAsked) {
    const auto kept = FileAndOldRow("kept.KSQ", "U1", "01/01/2020");
    const auto also = FileAndOldRow("also.KSQ", "U1", "02/02/2021");
    const auto gone = FileAndOldRow("gone.KSQ", "U1", "03/03/2019");
    const auto other = FileAndOldRow("other.KSQ", "U2", "04/04/2022");
    WriteFirstReleaseIndex({kept, also, gone, other});
    // The file was written along with its row and is removed now, leaving a row whose file can no
    // longer be read.
    ASSERT_TRUE(std::filesystem::remove(gone[0]));
    const Rows before = database.Query(R"(SELECT * FROM "KESTOData" ORDER BY "FilePath")");

    { const PatientIndex index(Settings()); }
    EXPECT_EQ(StoredVersion(), CurrentSchemaVersion());
    // The upgrade added columns and indexes only: every row as it was, the new columns empty.
    const Rows after = database.Query(R"(SELECT * FROM "KESTOData" ORDER BY "FilePath")");
    ASSERT_EQ(after.size(), before.size());
    for (std::size_t r = 0; r < after.size(); ++r) {
        // Reading by position works because the upgrade appends: the first release's columns keep
        // their places and the history columns come after them.
        ASSERT_EQ(after[r].size(), FirstColumns().size() + HistoryColumns().size());
        for (std::size_t c = 0; c < before[r].size(); ++c) EXPECT_EQ(after[r][c], before[r][c]);
        for (std::size_t c = before[r].size(); c < after[r].size(); ++c) EXPECT_TRUE(after[r][c].isNull());
    }
    EXPECT_THAT(Schema(), HasSubstr("KESTODataPatientIDFolded"));

    // A second open, while another connection holds what an upgrade would need, changes nothing.
    const std::string schema = Schema();
    {
        // A connection of its own, so that its locks stand against those the index would ask for.
        QSqlDatabase holder = database.Open("holder");
        QSqlQuery hold(holder);
        if (Postgres()) {
            ASSERT_TRUE(hold.exec("BEGIN"));
            ASSERT_TRUE(hold.exec("SELECT pg_advisory_xact_lock(323287798863)"));
            // SHARE mode lets others read the table but blocks writing to it and altering it. An
            // open that tried to upgrade again would have to wait here.
            ASSERT_TRUE(hold.exec(R"(LOCK TABLE "KESTOData" IN SHARE MODE)"));
        } else {
            // Takes SQLite's write lock while readers can go on.
            ASSERT_TRUE(hold.exec("BEGIN IMMEDIATE"));
        }
        { const PatientIndex index(Settings()); }
        // The locks are let go only after the index has opened and closed, which shows that
        // opening a current index needs none of them.
        hold.exec("ROLLBACK");
        hold.finish();
        holder.close();
    }
    // Comes after the block because the query and connection objects must be destroyed before Qt
    // can remove the connection cleanly.
    QSqlDatabase::removeDatabase("holder");
    EXPECT_EQ(Schema(), schema);
    EXPECT_EQ(StoredVersion(), CurrentSchemaVersion());

    // The history fills that patient's rows from their files, marks the gone one, deletes nothing.
    PatientIndex index(Settings());
    // The ID is typed in lower case and still finds the rows of U1, through the folded column.
    const std::vector<PatientVisit> visits = index.Visits("u1");
    // Ordered by test date, not by path: by name, also.KSQ would come first and kept.KSQ last. The
    // row of U2 is left out.
    ASSERT_EQ(visits.size(), 3u);
    EXPECT_EQ(visits[0].FilePath, gone[0]);  // nothing recorded but its typed date, 2019-03-03
    EXPECT_EQ(visits[1].FilePath, kept[0]);  // 2020-01-01
    EXPECT_EQ(visits[2].FilePath, also[0]);  // 2021-02-02
    for (int v = 1; v < 3; ++v) {
        EXPECT_TRUE(visits[v].Recorded);
        EXPECT_FALSE(visits[v].FileMissing);
        // Six is what the answers written by FileAndOldRow score here. The old row could not hold
        // it, so it shows that the file was read.
        EXPECT_EQ(visits[v].Scores.Count[0][0], 6);
    }
    EXPECT_TRUE(visits[0].FileMissing);
    EXPECT_FALSE(visits[0].Recorded);
    EXPECT_EQ(visits[0].TestDate, "03/03/2019");  // what it had
    EXPECT_EQ(visits[0].LastName, "Nieminen");
    EXPECT_EQ(Count("1 = 1"), 4);
    // The form is NULL until a row has been filled from its file. Of the four rows two are filled,
    // and the two checks below account for the others.
    EXPECT_EQ(Count(R"("Form" IS NOT NULL)"), 2);
    EXPECT_EQ(Count(R"("Form" IS NULL AND "PatientID" = 'U2')"), 1);  // another patient's rows untouched
    EXPECT_EQ(Count(R"("Form" IS NULL AND "PatientID" = 'U1')"), 1);  // the gone file's
}

// No index is opened beforehand, so the save itself has to create the schema at the current
// version and fill the history columns in the same go.
TEST_P(SchemaUpgradeTest, AFreshIndexIsCreatedAtTheCurrentVersionAndEverySaveWritesTheHistoryColumns) {
    const std::string path = start.PathOf("a.KSQ");
    SubjectRecord record = SubjectWith("N1", "New", "", "12/24/2023");
    WriteTextField(record.Clinician, "Dr. Imaginary");
    record.FormA = 0;
    record.TestType = 1;
    // With just the first condition enabled, the counts of the second and of the change must stay
    // 0 below, while those of the first are above 0.
    record.FirstEnabled = 1;
    record.SecondEnabled = 0;
    for (char& answer : record.Responses[0]) answer = 'B';
    // Written before recording because the row takes the modification time from the file itself.
    WriteSubjectFile(path, record);
    RecordSavedSubject(start.Folder(), path, record, "t");
    EXPECT_EQ(StoredVersion(), CurrentSchemaVersion());
    const Rows rows =
        database.Query(R"(SELECT "Form", "TestType", "FirstEnabled", "SecondEnabled", "Clinician",)"
                       R"( "TestDateIso", "FileModifiedAt", "FirstECCount", "SecondECCount",)"
                       R"( "ChangeAVCount", "FirstGlobal" FROM "KESTOData")");
    ASSERT_EQ(rows.size(), 1u);
    // A FormA of 0 is stored as the letter B.
    EXPECT_EQ(rows[0][0].toString(), "B");
    EXPECT_EQ(rows[0][1].toInt(), 1);
    EXPECT_EQ(rows[0][2].toInt(), 1);
    EXPECT_EQ(rows[0][3].toInt(), 0);
    EXPECT_EQ(rows[0][4].toString(), "Dr. Imaginary");
    // The typed date is month first, 12/24/2023. It is stored a second time as year, month, day, a
    // form in which sorting the text sorts the dates.
    EXPECT_EQ(rows[0][5].toString(), "2023-12-24");
    EXPECT_EQ(rows[0][6].toString().toStdString(), FileModifiedAtText(path));
    EXPECT_GT(rows[0][7].toInt(), 0);
    EXPECT_EQ(rows[0][8].toInt(), 0);
    EXPECT_EQ(rows[0][9].toInt(), 0);
    EXPECT_GT(rows[0][10].toDouble(), 0.0);
}

TEST_P(SchemaUpgradeTest, AnIndexOfANewerVersionIsRefusedAndLeftAsItIs) {
    { const PatientIndex create(Settings()); }
    // One above the current number is the smallest version that the program has to refuse.
    const int newer = CurrentSchemaVersion() + 1;
    if (Postgres())
        database.Query(R"(UPDATE "KESTOSchemaVersion" SET "Version" = ?)", {newer});
    else
        database.Query("PRAGMA user_version = " + std::to_string(newer));
    const std::string schema = Schema();
    // Taken after the version was raised, so that the comparison at the end sees what the refused
    // attempts did and not the test's own change. PostgreSQL has no file to compare.
    const std::string bytes = Postgres() ? "" : ReadBytes(start.SqliteFile());

    // Stays empty if the constructor does not throw, and the checks of the message then fail.
    std::string error;
    try {
        const PatientIndex index(Settings());
    } catch (const std::runtime_error& e) {
        error = e.what();
    }
    EXPECT_THAT(error, HasSubstr("newer version"));
    EXPECT_THAT(error, HasSubstr("schema " + std::to_string(newer)));
    if (!Postgres()) {
        EXPECT_THAT(error, HasSubstr(start.SqliteFile()));
    }
    // Saving goes through an open of its own and must be refused as well, or an older program
    // would write rows into a schema it does not know.
    EXPECT_THROW(
        RecordSavedSubject(start.Folder(), start.PathOf("x.KSQ"), SubjectWith("1", "A", "", ""), "t"),
        std::runtime_error);
    EXPECT_EQ(StoredVersion(), newer);
    EXPECT_EQ(Schema(), schema);
    if (!Postgres()) {
        EXPECT_EQ(ReadBytes(start.SqliteFile()), bytes);
    }
    // The table was created empty, so a row here would come from the refused save.
    EXPECT_EQ(Count("1 = 1"), 0);
}

TEST_P(SchemaUpgradeTest, WorkstationsOpeningAnOldIndexAtOnceUpgradeItOnce) {
    WriteFirstReleaseIndex({});
    // Enough rows that building the indexes takes a moment, so that the opens overlap.
    const std::string fill =
        Postgres()
            ? R"(INSERT INTO "KESTOData" SELECT '/f/' || n, 'P' || n, 'N' || n, '', '', 'p' || n, 'n' || n, 't')"
              R"( FROM generate_series(1, 20000) AS n)"
            : R"(WITH RECURSIVE s(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM s WHERE n < 20000))"
              R"( INSERT INTO "KESTOData" SELECT '/f/' || n, 'P' || n, 'N' || n, '', '', 'p' || n, 'n' || n, 't')"
              R"( FROM s)";
    ASSERT_EQ(database.Query(fill), Rows{});
    std::vector<std::unique_ptr<QProcess>> opens;
    // Separate processes stand for the workstations, each with its own connection and no state in
    // common but the database. All are started before the first is waited for, otherwise they
    // would upgrade one after another.
    for (int n = 0; n < 6; ++n) {
        auto process = std::make_unique<QProcess>();
        // A lower-case ID, answered from the folded column. Ten more IDs, P19990 to P19999, begin
        // the same way, so the check below looks for the ID with the tab after it.
        process->start(KESTO_CLI_PATH, {"search", "--ini", QString::fromStdString(start.PathOf("KESTO2.INI")),
                                        "--id", "p1999"});
        opens.push_back(std::move(process));
    }
    for (auto& process : opens) {
        // The exit code means something only once the process has ended, so a process that hangs
        // stops the test after a minute.
        ASSERT_TRUE(process->waitForFinished(60000));
        EXPECT_EQ(process->exitCode(), 0) << process->readAllStandardError().toStdString();
        EXPECT_THAT(process->readAllStandardOutput().toStdString(), HasSubstr("P1999\tN1999"));
    }
    // On PostgreSQL this also shows that the version was entered once: two processes each adding a
    // row would make StoredVersion return -1.
    EXPECT_EQ(StoredVersion(), CurrentSchemaVersion());
    // No row lost or doubled by upgrades running into each other.
    EXPECT_EQ(Count("1 = 1"), 20000);
}

// What an open must leave exactly as it was: on SQLite the file's bytes (and no log beside it); on
// PostgreSQL every table's columns and every index of the database.
std::string Untouched(IndexDatabase& database, const std::string& sqliteFile) {
    if (database.Kind() == Backend::Sqlite) {
        std::error_code ignored;
        // The remark is added to the bytes so that a log appearing later makes the texts differ
        // even when the main file is unchanged. With the error code, exists reports trouble there
        // instead of throwing.
        return ReadBytes(sqliteFile) +
               (std::filesystem::exists(sqliteFile + "-wal", ignored) ? " and a log" : "");
    }
    // Covers the whole public schema and not just the table at hand, so a version table created
    // before the refusal would show. The rows themselves are not part of it.
    std::string catalogue;
    for (const char* statement :
         {"SELECT table_name || '.' || column_name || ' ' || data_type FROM information_schema.columns"
          " WHERE table_schema = 'public' ORDER BY 1",
          "SELECT indexdef FROM pg_indexes WHERE schemaname = 'public' ORDER BY 1"})
        for (const auto& row : database.Query(statement)) catalogue += row[0].toString().toStdString() + "\n";
    return catalogue;
}

// Tables named as ours but made by another program, and an index of a newer version in the journal
// mode SQLite starts in: each refused with a message naming the database and why, before anything is
// written (the upgrade, the journal mode, the schema version table).
TEST_P(SchemaUpgradeTest, AnIndexThatIsNotOursOrIsNewerIsRefusedBeforeAnythingIsWritten) {
    struct Case {
        const char* Name;
        bool SqliteOnly;
        std::vector<std::string> Setup;
        std::vector<std::string> Said;
    };
    const std::vector<Case> cases = {
        {"another program's table",
         false,
         {R"(CREATE TABLE "KESTOData"("PatientID" TEXT, "PatientLastName" TEXT, "TestDate" TEXT))",
          R"(INSERT INTO "KESTOData" VALUES ('P1', 'Virtanen', '01/02/2020'))"},
         {"\"KESTOData\" is not one this program made", "\"FilePath\"", "\"PatientFirstName\"",
          "\"WrittenAt\"", "neither read nor changed"}},
        {"another program's versions table",
         false,
         {FirstReleaseTable, R"(CREATE TABLE "KESTOVersions"("ID" INTEGER, "Payload" TEXT))"},
         {"\"KESTOVersions\" is not one this program made", "\"SavedAt\"", "\"Content\""}},
        {"a newer schema in rollback-journal mode",
         true,
         {FirstReleaseTable, "PRAGMA user_version = " + std::to_string(CurrentSchemaVersion() + 1)},
         {"newer version", "neither read nor changed"}},
    };
    for (const Case& c : cases) {
        if (c.SqliteOnly && Postgres()) continue;
        SCOPED_TRACE(c.Name);
        // Every case gets a new database and folder, so that no table of the case before is left
        // to influence the refusal.
        IndexDatabase fresh(GetParam());
        StartFolderFixture folder;
        ASSERT_EQ(fresh.Prepare(folder), "");
        for (const std::string& statement : c.Setup) ASSERT_EQ(fresh.Query(statement), Rows{});
        if (!Postgres()) {
            // Confirms the starting point: switching to the write-ahead log changes the file's
            // header, so doing that before the refusal would show up in the comparison of bytes.
            ASSERT_EQ(SqliteJournalMode(folder.SqliteFile()), "delete");
        }
        const std::string before = Untouched(fresh, folder.SqliteFile());

        std::string error;
        try {
            const PatientIndex index(ReadIndexSettings(IniPathInFolder(folder.Folder())));
        } catch (const std::runtime_error& e) {
            error = e.what();
        }
        // Checks each fragment, so the message must say both which table is meant and what is
        // wrong with it.
        for (const std::string& said : c.Said) EXPECT_THAT(error, HasSubstr(said));
        if (!Postgres()) {
            EXPECT_THAT(error, HasSubstr(folder.SqliteFile()));
        }
        // kesto-cli says the same and fails, instead of listing nothing.
        const CliRun search =
            Cli({"search", "--ini", QString::fromStdString(folder.PathOf("KESTO2.INI")), "--id", "P"});
        EXPECT_EQ(search.ExitCode, 1);
        EXPECT_THAT(search.Err, HasSubstr(c.Said.front()));
        // Compared once, after both the direct open and the command-line search, so neither of
        // them may have written.
        EXPECT_EQ(Untouched(fresh, folder.SqliteFile()), before);
    }
}

// Rows that an earlier version wrote for one file under a link's path and under its own become one
// under its own path, the newest row's, with every version of both; a row whose file cannot be
// reached stays as it was.
TEST_P(SchemaUpgradeTest, TheUpgradeMergesTheRowsOfAFileReachedThroughALink) {
    { const PatientIndex create(Settings()); }
    const std::string data = start.PathOf("data");
    ASSERT_TRUE(std::filesystem::create_directory(data));
    // The link gives the one file a second path. The file is written once, under its real folder,
    // and both names lead to it.
    std::filesystem::create_directory_symlink(data, start.PathOf("link"));
    const std::string real = data + "/a.KSQ", linked = start.PathOf("link/a.KSQ");
    WriteSubjectFile(real, SubjectWith("L1", "Nieminen", "Eino", "01/01/2020"));
    // The index as schema 3 left it.
    ASSERT_EQ(database.Query(R"(DROP TABLE IF EXISTS "KESTOFileStamps")"), Rows{});
    ASSERT_EQ(Postgres() ? database.Query(R"(UPDATE "KESTOSchemaVersion" SET "Version" = 3)")
                         : database.Query("PRAGMA user_version = 3"),
              Rows{});
    // Adds a row and one saved version under the same path. The time serves for both, and the last
    // name doubles as the version's content, so the two paths have different contents to merge.
    const auto row = [&](const std::string& path, const std::string& last, const std::string& written) {
        ASSERT_EQ(database.Query(R"(INSERT INTO "KESTOData"("FilePath", "PatientID", "PatientLastName",)"
                                 R"( "PatientIDFolded", "WrittenAt") VALUES (?, 'L1', ?, 'l1', ?))",
                                 {QString::fromStdString(path), QString::fromStdString(last),
                                  QString::fromStdString(written)}),
                  Rows{});
        ASSERT_EQ(database.Query(R"(INSERT INTO "KESTOVersions"("FilePath", "SavedAt", "SavedBy", "SavedOn",)"
                                 R"( "ProgramVersion", "Kind", "Content", "ContentHash", "Changes"))"
                                 R"( VALUES (?, ?, 'u', 'h', '2.0', 'save', ?, 'x', 'First version'))",
                                 {QString::fromStdString(path), QString::fromStdString(written),
                                  QByteArray::fromStdString(last)}),
                  Rows{});
    };
    row(real, "Older", "2024-01-01T00:00:00Z");
    // Written a month after the row under the real path, so its name must win although its path
    // must not.
    row(linked, "Newer", "2024-02-01T00:00:00Z");
    // Neither the folder nor the link exists, so the upgrade cannot find out which file is meant
    // and has to leave the path alone.
    row("/gone/link/b.KSQ", "Gone", "2024-03-01T00:00:00Z");

    { const PatientIndex upgrade(Settings()); }
    EXPECT_EQ(StoredVersion(), CurrentSchemaVersion());
    const Rows rows =
        database.Query(R"(SELECT "FilePath", "PatientLastName" FROM "KESTOData" ORDER BY "FilePath")");
    // Three rows went in; the two that name one file have become one.
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0][0].toString().toStdString(), "/gone/link/b.KSQ");
    EXPECT_EQ(rows[1][0].toString().toStdString(), real);
    // The surviving row combines the real path of the older row with the contents of the newer.
    EXPECT_EQ(rows[1][1].toString().toStdString(), "Newer");
    const Rows versions = database.Query(
        R"(SELECT "FilePath", COUNT(*) FROM "KESTOVersions" GROUP BY "FilePath" ORDER BY "FilePath")");
    ASSERT_EQ(versions.size(), 2u);
    EXPECT_EQ(versions[1][0].toString().toStdString(), real);
    // One version came from each path. Both are kept under the real path, so merging the rows
    // costs no history; the unreachable file keeps a group of its own.
    EXPECT_EQ(versions[1][1].toInt(), 2);
}

// Runs each test of the fixture once per backend, with BackendName supplying the ending of its
// name.
INSTANTIATE_TEST_SUITE_P(Databases, SchemaUpgradeTest, ::testing::Values(Backend::Sqlite, Backend::Postgres),
                         BackendName);

}  // namespace
