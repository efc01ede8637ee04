// Responses imported from a FHIR server in the index: an index of the schema before them is upgraded in
// place on SQLite and PostgreSQL keeping every row, and a table of that name that is not ours is refused.
#include "index/index_backends.h"
#include "index/index_file_path.h"
#include "index/index_schema.h"
#include "index/patient_index.h"

#include "core/sha256.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QByteArray>
#include <QStringList>

#include <cstring>
#include <string>
#include <vector>

namespace {

using Rows = std::vector<std::vector<QVariant>>;
using ::testing::HasSubstr;

class ImportedResponsesTest : public IndexBackendTest {
  protected:
    // Every row of the index's tables, in a fixed order.
    Rows Everything() {
        Rows all;
        for (
            const char* statement :
            {R"(SELECT "FilePath", "PatientID", "TestDate", "WrittenAt", "Form", "FirstECMean" FROM "KESTOData")"
             R"( ORDER BY "FilePath")",
             R"(SELECT "ID", "FilePath", "SavedAt", "Kind", "Content", "ContentHash" FROM "KESTOVersions")"
             R"( ORDER BY "ID")",
             R"(SELECT "FilePath", "ModifiedNs", "Size", "Device", "Inode" FROM "KESTOFileStamps")"
             R"( ORDER BY "FilePath")"}) {
            const Rows rows = database.Query(statement);
            all.insert(all.end(), rows.begin(), rows.end());
        }
        return all;
    }
};

TEST_P(ImportedResponsesTest, TheSchemaBeforeIsUpgradedKeepingEveryRowAndImportsAreRecordedAndFound) {
    WriteIndexAtSchema(5);
    for (const char* name : {"a.KSQ", "b.KSQ"})
        Run(R"(INSERT INTO "KESTOData"("FilePath", "PatientID", "TestDate", "WrittenAt", "Form", "FirstECMean"))"
            R"( VALUES (?, ?, ?, ?, ?, ?))",
            {QString::fromStdString(start.PathOf(name)), "P1", "01/02/2024", "2024-01-02T00:00:00Z", "A",
             2.5});
    Run(R"(INSERT INTO "KESTOFileStamps" VALUES (?, ?, ?, ?, ?))",
        {QString::fromStdString(start.PathOf("a.KSQ")), 1700000000123456789LL, 592, 2049, 77});
    for (const char* kind : {"save", "tablet", "index", "restore"})
        Run(R"(INSERT INTO "KESTOVersions"("FilePath", "SavedAt", "SavedBy", "SavedOn", "ProgramVersion",)"
            R"( "Kind", "Content", "ContentHash", "Changes") VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?))",
            {QString::fromStdString(start.PathOf("a.KSQ")), "2024-01-01T00:00:00Z", "nurse", "desk", "2.1",
             kind, QByteArray(592, kind[0]), "0", ""});
    Run(R"(DELETE FROM "KESTOVersions" WHERE "ID" = 4)");  // forgotten
    const Rows before = Everything();
    ASSERT_EQ(before.size(), 2u + 3u + 1u);

    const std::string file = start.PathOf("EX-0001_2024-03-14.KSQ");
    SubjectRecord record = SubjectWith("EX-0001", "Nieminen", "Eino", "03/14/2024");
    WriteSubjectFile(file, record);
    const ImportedFrom from{"https://fhir.clinic.example/r4", "qr-18", "3"};
    {
        PatientIndex index(Settings());
        EXPECT_EQ(Everything(), before);
        EXPECT_FALSE(index.WasImported(from, record));
        index.RecordImported(EntryFromRecord(file, record), record, from, StampNow(VersionKind::Import));
        EXPECT_TRUE(index.WasImported(from, record));
        // Another version with other content is new; the same content under a new version, or from a
        // server that keeps no versions, is not.
        SubjectRecord changed = record;
        changed.Responses[0][0] = 'D';
        EXPECT_FALSE(index.WasImported({from.Server, from.ResourceId, "4"}, changed));
        EXPECT_FALSE(index.WasImported({from.Server, from.ResourceId, ""}, changed));
        EXPECT_TRUE(index.WasImported({from.Server, from.ResourceId, "4"}, record));
        EXPECT_TRUE(index.WasImported({from.Server, from.ResourceId, ""}, record));
        EXPECT_FALSE(index.WasImported({"https://other.clinic.example/r4", from.ResourceId, "3"}, record));
        EXPECT_FALSE(index.WasImported({from.Server, "qr-19", "3"}, record));
    }

    // Beside every row there was: the new file's row, its stamp and its version of the kind "import".
    const std::string indexPath = IndexTextOfPath(EntryFromRecord(file, record).FilePath);
    Rows after, added;
    for (const auto& row : Everything())
        (row[0].toString().toStdString() == indexPath || row[1].toString().toStdString() == indexPath ? added
                                                                                                      : after)
            .push_back(row);
    ASSERT_EQ(added.size(), 3u);
    EXPECT_EQ(added[1][3], "import");
    EXPECT_GT(added[1][0].toLongLong(), 4) << "the forgotten version's ID is not given again";
    EXPECT_EQ(after, before);
    const Rows imported = database.Query(
        R"(SELECT "Server", "ResourceID", "VersionID", "ContentHash", "FilePath" FROM "KESTOImportedResponses")");
    const std::string hash =
        Sha256Hex(std::string_view(reinterpret_cast<const char*>(&record), sizeof record));
    ASSERT_EQ(imported.size(), 1u);
    EXPECT_EQ(imported[0],
              (std::vector<QVariant>{QString::fromStdString(from.Server), "qr-18", "3",
                                     QString::fromStdString(hash), QString::fromStdString(indexPath)}));
    const Rows stored = Postgres() ? database.Query(R"(SELECT "Version" FROM "KESTOSchemaVersion")")
                                   : database.Query("PRAGMA user_version");
    EXPECT_EQ(stored[0][0].toInt(), 6);
    // The widened check still refuses a kind no program writes.
    const Rows refused = database.Query(R"(UPDATE "KESTOVersions" SET "Kind" = 'other' WHERE "ID" = 1)");
    ASSERT_EQ(refused.size(), 1u);
    EXPECT_TRUE(refused[0][0].toString().startsWith("error:"));
}

// A table of that name without our columns is another program's: the index is refused before anything
// is written, as for the other tables.
TEST_P(ImportedResponsesTest, AnotherProgramsTableOfThatNameIsRefused) {
    WriteIndexAtSchema(5);
    Run(R"(CREATE TABLE "KESTOImportedResponses"("ID" INTEGER, "Payload" TEXT))");
    std::string error;
    try {
        const PatientIndex index(Settings());
    } catch (const std::runtime_error& e) {
        error = e.what();
    }
    EXPECT_THAT(error, HasSubstr("\"KESTOImportedResponses\" is not one this program made"));
    EXPECT_THAT(error, HasSubstr("\"ResourceID\""));
    const Rows stored = Postgres() ? database.Query(R"(SELECT "Version" FROM "KESTOSchemaVersion")")
                                   : database.Query("PRAGMA user_version");
    EXPECT_EQ(stored[0][0].toInt(), 5);
}

INSTANTIATE_TEST_SUITE_P(Databases, ImportedResponsesTest,
                         ::testing::Values(Backend::Sqlite, Backend::Postgres), BackendName);

}  // namespace
