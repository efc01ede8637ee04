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
#include <vector>

namespace {

using ::testing::HasSubstr;

// The table exactly as the first released version created it: no schema version, no history columns.
const char* const FirstReleaseTable =
    R"(CREATE TABLE IF NOT EXISTS "KESTOData"("FilePath" TEXT PRIMARY KEY, "PatientID" TEXT,)"
    R"( "PatientLastName" TEXT, "PatientFirstName" TEXT, "TestDate" TEXT, "PatientIDFolded" TEXT,)"
    R"( "PatientLastNameFolded" TEXT, "WrittenAt" TEXT))";

class SchemaUpgradeTest : public IndexBackendTest {
  protected:
    using Rows = std::vector<std::vector<QVariant>>;

    // An index as the first release left it: its table and rows as it wrote them.
    void WriteFirstReleaseIndex(const std::vector<std::vector<std::string>>& rows) {
        ASSERT_EQ(database.Query(FirstReleaseTable), Rows{});
        for (const auto& row : rows) {
            QVariantList values;
            for (const std::string& value : row) values << QString::fromStdString(value);
            ASSERT_EQ(database.Query(R"(INSERT INTO "KESTOData" VALUES (?, ?, ?, ?, ?, ?, ?, ?))", values),
                      Rows{});
        }
    }
    // A subject file and the row the first release wrote for it.
    std::vector<std::string> FileAndOldRow(const std::string& name, const std::string& id,
                                           const std::string& testDate) {
        const std::string path = start.PathOf(name);
        SubjectRecord record = SubjectWith(id, "Nieminen", "Eino", testDate);
        for (auto& condition : record.Responses)
            for (char& answer : condition) answer = 'C';
        WriteSubjectFile(path, record);
        return {path,       id,
                "Nieminen", "Eino",
                testDate,   QString::fromStdString(id).toLower().toStdString(),
                "nieminen", "2020-01-01T00:00:00Z"};
    }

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
        const Rows indexes =
            Postgres()
                ? database.Query("SELECT indexdef FROM pg_indexes WHERE tablename = 'KESTOData' ORDER BY 1")
                : database.Query("SELECT sql FROM sqlite_master WHERE type = 'index' ORDER BY name");
        std::string schema;
        for (const Rows* list : {&rows, &indexes})
            for (const auto& row : *list) schema += row[0].toString().toStdString() + "\n";
        return schema;
    }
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
    ASSERT_TRUE(std::filesystem::remove(gone[0]));
    const Rows before = database.Query(R"(SELECT * FROM "KESTOData" ORDER BY "FilePath")");

    { const PatientIndex index(Settings()); }
    EXPECT_EQ(StoredVersion(), CurrentSchemaVersion());
    // The upgrade added columns and indexes only: every row as it was, the new columns empty.
    const Rows after = database.Query(R"(SELECT * FROM "KESTOData" ORDER BY "FilePath")");
    ASSERT_EQ(after.size(), before.size());
    for (std::size_t r = 0; r < after.size(); ++r) {
        ASSERT_EQ(after[r].size(), FirstColumns().size() + HistoryColumns().size());
        for (std::size_t c = 0; c < before[r].size(); ++c) EXPECT_EQ(after[r][c], before[r][c]);
        for (std::size_t c = before[r].size(); c < after[r].size(); ++c) EXPECT_TRUE(after[r][c].isNull());
    }
    EXPECT_THAT(Schema(), HasSubstr("KESTODataPatientIDFolded"));

    // A second open, while another connection holds what an upgrade would need, changes nothing.
    const std::string schema = Schema();
    {
        QSqlDatabase holder = database.Open("holder");
        QSqlQuery hold(holder);
        if (Postgres()) {
            ASSERT_TRUE(hold.exec("BEGIN"));
            ASSERT_TRUE(hold.exec("SELECT pg_advisory_xact_lock(323287798863)"));
            ASSERT_TRUE(hold.exec(R"(LOCK TABLE "KESTOData" IN SHARE MODE)"));
        } else {
            ASSERT_TRUE(hold.exec("BEGIN IMMEDIATE"));
        }
        { const PatientIndex index(Settings()); }
        hold.exec("ROLLBACK");
        hold.finish();
        holder.close();
    }
    QSqlDatabase::removeDatabase("holder");
    EXPECT_EQ(Schema(), schema);
    EXPECT_EQ(StoredVersion(), CurrentSchemaVersion());

    // The history fills that patient's rows from their files, marks the gone one, deletes nothing.
    PatientIndex index(Settings());
    const std::vector<PatientVisit> visits = index.Visits("u1");
    ASSERT_EQ(visits.size(), 3u);
    EXPECT_EQ(visits[0].FilePath, gone[0]);  // nothing recorded but its typed date, 2019-03-03
    EXPECT_EQ(visits[1].FilePath, kept[0]);  // 2020-01-01
    EXPECT_EQ(visits[2].FilePath, also[0]);  // 2021-02-02
    for (int v = 1; v < 3; ++v) {
        EXPECT_TRUE(visits[v].Recorded);
        EXPECT_FALSE(visits[v].FileMissing);
        EXPECT_EQ(visits[v].Scores.Count[0][0], 6);
    }
    EXPECT_TRUE(visits[0].FileMissing);
    EXPECT_FALSE(visits[0].Recorded);
    EXPECT_EQ(visits[0].TestDate, "03/03/2019");  // what it had
    EXPECT_EQ(visits[0].LastName, "Nieminen");
    EXPECT_EQ(Count("1 = 1"), 4);
    EXPECT_EQ(Count(R"("Form" IS NOT NULL)"), 2);
    EXPECT_EQ(Count(R"("Form" IS NULL AND "PatientID" = 'U2')"), 1);  // another patient's rows untouched
    EXPECT_EQ(Count(R"("Form" IS NULL AND "PatientID" = 'U1')"), 1);  // the gone file's
}

TEST_P(SchemaUpgradeTest, AFreshIndexIsCreatedAtTheCurrentVersionAndEverySaveWritesTheHistoryColumns) {
    const std::string path = start.PathOf("a.KSQ");
    SubjectRecord record = SubjectWith("N1", "New", "", "12/24/2023");
    WriteTextField(record.Clinician, "Dr. Imaginary");
    record.FormA = 0;
    record.TestType = 1;
    record.FirstEnabled = 1;
    record.SecondEnabled = 0;
    for (char& answer : record.Responses[0]) answer = 'B';
    WriteSubjectFile(path, record);
    RecordSavedSubject(start.Folder(), path, record, "t");
    EXPECT_EQ(StoredVersion(), CurrentSchemaVersion());
    const Rows rows =
        database.Query(R"(SELECT "Form", "TestType", "FirstEnabled", "SecondEnabled", "Clinician",)"
                       R"( "TestDateIso", "FileModifiedAt", "FirstECCount", "SecondECCount",)"
                       R"( "ChangeAVCount", "FirstGlobal" FROM "KESTOData")");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0][0].toString(), "B");
    EXPECT_EQ(rows[0][1].toInt(), 1);
    EXPECT_EQ(rows[0][2].toInt(), 1);
    EXPECT_EQ(rows[0][3].toInt(), 0);
    EXPECT_EQ(rows[0][4].toString(), "Dr. Imaginary");
    EXPECT_EQ(rows[0][5].toString(), "2023-12-24");
    EXPECT_EQ(rows[0][6].toString().toStdString(), FileModifiedAtText(path));
    EXPECT_GT(rows[0][7].toInt(), 0);
    EXPECT_EQ(rows[0][8].toInt(), 0);
    EXPECT_EQ(rows[0][9].toInt(), 0);
    EXPECT_GT(rows[0][10].toDouble(), 0.0);
}

TEST_P(SchemaUpgradeTest, AnIndexOfANewerVersionIsRefusedAndLeftAsItIs) {
    { const PatientIndex create(Settings()); }
    const int newer = CurrentSchemaVersion() + 1;
    if (Postgres())
        database.Query(R"(UPDATE "KESTOSchemaVersion" SET "Version" = ?)", {newer});
    else
        database.Query("PRAGMA user_version = " + std::to_string(newer));
    const std::string schema = Schema();
    const std::string bytes = Postgres() ? "" : ReadBytes(start.SqliteFile());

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
    EXPECT_THROW(
        RecordSavedSubject(start.Folder(), start.PathOf("x.KSQ"), SubjectWith("1", "A", "", ""), "t"),
        std::runtime_error);
    EXPECT_EQ(StoredVersion(), newer);
    EXPECT_EQ(Schema(), schema);
    if (!Postgres()) {
        EXPECT_EQ(ReadBytes(start.SqliteFile()), bytes);
    }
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
    for (int n = 0; n < 6; ++n) {
        auto process = std::make_unique<QProcess>();
        process->start(KESTO_CLI_PATH, {"search", "--ini", QString::fromStdString(start.PathOf("KESTO2.INI")),
                                        "--id", "p1999"});
        opens.push_back(std::move(process));
    }
    for (auto& process : opens) {
        ASSERT_TRUE(process->waitForFinished(60000));
        EXPECT_EQ(process->exitCode(), 0) << process->readAllStandardError().toStdString();
        EXPECT_THAT(process->readAllStandardOutput().toStdString(), HasSubstr("P1999\tN1999"));
    }
    EXPECT_EQ(StoredVersion(), CurrentSchemaVersion());
    EXPECT_EQ(Count("1 = 1"), 20000);
}

INSTANTIATE_TEST_SUITE_P(Databases, SchemaUpgradeTest, ::testing::Values(Backend::Sqlite, Backend::Postgres),
                         BackendName);

}  // namespace
