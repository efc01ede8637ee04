// The index keeps versions of the kind "tablet": an index of the schema before it is upgraded in
// place on SQLite and PostgreSQL, every version kept with its ID, and no forgotten ID given again.
#include "index/index_backends.h"
#include "index/index_schema.h"
#include "index/patient_index.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QStringList>

#include <cstring>
#include <string>
#include <vector>

namespace {

using Rows = std::vector<std::vector<QVariant>>;

// Tests on both databases that an index written at schema 3 is upgraded once PatientIndex uses it
// and can then keep a tablet version. Rows are planted with raw SQL before PatientIndex is
// constructed, then compared with what the table holds afterwards.
class TabletIndexTest : public IndexBackendTest {
  protected:
    void InsertVersion(const std::string& path, const std::string& savedAt) {
        // Filler bytes are enough, since the upgrade only has to carry the content over unchanged.
        const QByteArray content(592, 'x');
        // The ID is left out so that the database numbers the rows itself; the test counts on 1, 2
        // and 3.
        Run(R"(INSERT INTO "KESTOVersions"("FilePath", "SavedAt", "SavedBy", "SavedOn", "ProgramVersion",)"
            R"( "Kind", "Content", "ContentHash", "Changes") VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?))",
            {QString::fromStdString(path), QString::fromStdString(savedAt), "nurse", "desk", "2.1", "save",
             content, "0", ""});
    }
    Rows Versions() {
        return database.Query(
            R"(SELECT "ID", "FilePath", "Kind", "Content" FROM "KESTOVersions" ORDER BY "ID")");
    }
};

TEST_P(TabletIndexTest, SchemaBeforeTabletVersionsIsUpgradedKeepingEveryVersionAndID) {
    WriteIndexAtSchema(3);
    const std::string path = start.PathOf("s.KSQ");
    InsertVersion(path, "2024-01-01T00:00:00Z");
    InsertVersion(path, "2024-01-02T00:00:00Z");
    InsertVersion(path, "2024-01-03T00:00:00Z");
    // The highest ID goes, so a table rebuilt from the remaining two rows would hand out 3 again
    // unless the upgrade keeps the counter.
    Run(R"(DELETE FROM "KESTOVersions" WHERE "ID" = 3)");  // forgotten
    const Rows before = Versions();
    ASSERT_EQ(before.size(), 2u);

    SubjectRecord record{};
    std::memset(&record, 'y', sizeof record);
    {
        // The inner scope destroys the index before the rows are read again.
        PatientIndex index(Settings());
        EXPECT_TRUE(index.KeepVersion(path, record, StampNow(VersionKind::Tablet)));
    }
    const Rows after = Versions();
    ASSERT_EQ(after.size(), 3u);
    for (std::size_t i = 0; i < before.size(); ++i) EXPECT_EQ(after[i], before[i]) << i;
    EXPECT_GT(after[2][0].toLongLong(), 3) << "the forgotten version's ID is not given again";
    EXPECT_EQ(after[2][2].toString(), "tablet");
    const Rows version = Postgres() ? database.Query(R"(SELECT "Version" FROM "KESTOSchemaVersion")")
                                    : database.Query("PRAGMA user_version");
    EXPECT_EQ(version[0][0].toInt(), CurrentSchemaVersion());
    // The check still refuses a kind no program writes.
    const Rows refused = database.Query(R"(UPDATE "KESTOVersions" SET "Kind" = 'other' WHERE "ID" = 1)");
    // A failed statement comes back as one row whose first cell starts with "error:".
    ASSERT_EQ(refused.size(), 1u);
    EXPECT_TRUE(refused[0][0].toString().startsWith("error:"));
}

INSTANTIATE_TEST_SUITE_P(Databases, TabletIndexTest, ::testing::Values(Backend::Sqlite, Backend::Postgres),
                         BackendName);

}  // namespace
