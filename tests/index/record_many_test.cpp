// Recording many rows at once on SQLite and PostgreSQL: one transaction, and a refused row keeping out only
// itself.
#include "index/index_backends.h"
#include "index/index_test_support.h"
#include "index/patient_index.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace {

using ::testing::HasSubstr;

class RecordManyTest : public IndexBackendTest {
  protected:
    std::vector<std::string> StoredIds() {
        std::vector<std::string> ids;
        for (const auto& row : database.Query(R"(SELECT "PatientID" FROM "KESTOData" ORDER BY "FilePath")"))
            ids.push_back(row[0].toString().toStdString());
        return ids;
    }

    // A database that refuses the rows of one patient ID, as a constraint or a full disk would.
    void RefuseId(const std::string& id) {
        const std::vector<std::vector<QVariant>> none;
        if (database.Kind() == Backend::Sqlite) {
            for (const char* when : {"INSERT", "UPDATE"})
                ASSERT_EQ(database.Query(std::string("CREATE TRIGGER refuse_") + when + " BEFORE " + when +
                                         R"( ON "KESTOData" WHEN NEW."PatientID" = ')" + id +
                                         R"(' BEGIN SELECT RAISE(ABORT, 'refused for the test'); END)"),
                          none);
            return;
        }
        ASSERT_EQ(database.Query(R"(CREATE FUNCTION refuse() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN)"
                                 R"( IF NEW."PatientID" = ')" +
                                 id +
                                 R"(' THEN RAISE EXCEPTION 'refused for the test'; END IF;)"
                                 R"( RETURN NEW; END $$)"),
                  none);
        ASSERT_EQ(database.Query(R"(CREATE TRIGGER refuse BEFORE INSERT OR UPDATE ON "KESTOData")"
                                 R"( FOR EACH ROW EXECUTE FUNCTION refuse())"),
                  none);
    }
};

std::vector<IndexEntry> Entries(const std::vector<std::string>& ids) {
    std::vector<IndexEntry> entries;
    entries.reserve(ids.size());
    for (const std::string& id : ids)
        entries.push_back({"/clinic/" + id + ".KSQ", id, "Last " + id, "", "", std::nullopt});
    return entries;
}

TEST_P(RecordManyTest, RecordsEveryRowAndUpdatesThoseAlreadyThere) {
    PatientIndex index(Settings());
    EXPECT_TRUE(index.RecordMany(Entries({"a", "b", "c"}), "t1").empty());
    std::vector<IndexEntry> again = Entries({"b", "d"});
    again[0].LastName = "Renamed";
    EXPECT_TRUE(index.RecordMany(again, "t2").empty());
    EXPECT_TRUE(index.RecordMany({}, "t3").empty());
    EXPECT_EQ(StoredIds(), (std::vector<std::string>{"a", "b", "c", "d"}));
    const auto renamed =
        database.Query(R"(SELECT "PatientLastName", "WrittenAt" FROM "KESTOData" WHERE "PatientID" = 'b')");
    ASSERT_EQ(renamed.size(), 1u);
    EXPECT_EQ(renamed[0][0].toString(), "Renamed");
    EXPECT_EQ(renamed[0][1].toString(), "t2");
}

TEST_P(RecordManyTest, ARefusedRowKeepsOutOnlyItself) {
    { const PatientIndex create(Settings()); }
    RefuseId("bad");
    PatientIndex index(Settings());
    const std::vector<RecordProblem> problems = index.RecordMany(Entries({"a", "bad", "c", "d"}), "t");
    ASSERT_EQ(problems.size(), 1u);
    EXPECT_EQ(problems[0].FilePath, "/clinic/bad.KSQ");
    EXPECT_THAT(problems[0].Reason, HasSubstr("/clinic/bad.KSQ"));
    EXPECT_THAT(problems[0].Reason, HasSubstr("refused for the test"));
    EXPECT_EQ(StoredIds(), (std::vector<std::string>{"a", "c", "d"}));
    // The connection goes on working after the refusal, for a batch and for one row.
    EXPECT_TRUE(index.RecordMany(Entries({"e", "f"}), "t").empty());
    EXPECT_THROW(index.Record(Entries({"bad"})[0], "t"), std::runtime_error);
    EXPECT_EQ(StoredIds(), (std::vector<std::string>{"a", "c", "d", "e", "f"}));
}

// Many rows go a few to a statement: each lands in its own file's row, and a refused one keeps out only
// itself there too.
TEST_P(RecordManyTest, ManyRowsLandInTheirOwnRowsAndARefusedOneKeepsOutOnlyItself) {
    { const PatientIndex create(Settings()); }
    RefuseId("r27");
    std::vector<std::string> ids;
    ids.reserve(45);
    for (int n = 0; n < 45; ++n) ids.push_back("r" + std::to_string(n + 10));
    std::vector<IndexEntry> entries = Entries(ids);
    for (std::size_t i = 0; i < entries.size(); ++i) {
        entries[i].FirstName = "First " + ids[i];
        entries[i].Details.emplace();
        entries[i].Details->Clinician = "Clinician " + ids[i];
        entries[i].Details->Scores.Global[1] = double(i) / 4;
    }
    PatientIndex index(Settings());
    const std::vector<RecordProblem> problems = index.RecordMany(entries, "t");
    ASSERT_EQ(problems.size(), 1u);
    EXPECT_EQ(problems[0].FilePath, "/clinic/r27.KSQ");
    const auto rows =
        database.Query(R"(SELECT "FilePath", "PatientID", "PatientLastName", "PatientFirstName",)"
                       R"( "Clinician", "SecondGlobal" FROM "KESTOData" ORDER BY "FilePath")");
    ASSERT_EQ(rows.size(), 44u);
    std::size_t row = 0;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (ids[i] == "r27") continue;
        const std::string id = ids[i];
        EXPECT_EQ(rows[row][0].toString().toStdString(), "/clinic/" + id + ".KSQ");
        EXPECT_EQ(rows[row][1].toString().toStdString(), id);
        EXPECT_EQ(rows[row][2].toString().toStdString(), "Last " + id);
        EXPECT_EQ(rows[row][3].toString().toStdString(), "First " + id);
        EXPECT_EQ(rows[row][4].toString().toStdString(), "Clinician " + id);
        EXPECT_DOUBLE_EQ(rows[row][5].toDouble(), double(i) / 4) << id;
        ++row;
    }
}

// Texts are stored as texts, byte for byte, an empty one as empty (not NULL), whether a row is written
// alone or among many, and the columns a file does not give as NULL.
TEST_P(RecordManyTest, TextsAreStoredAsTextsAndEmptyOnesAsEmpty) {
    std::vector<IndexEntry> entries = Entries({"alone"});
    std::vector<IndexEntry> many =
        Entries({"m0",  "m1",  "m2",  "m3",  "m4",  "m5",  "m6",  "m7",  "m8",  "m9",
                 "m10", "m11", "m12", "m13", "m14", "m15", "m16", "m17", "m18", "m19"});
    for (IndexEntry& e : many) e.LastName = "Ääkkönen \xF0\x9F\x98\x80 '\"\\%_";
    for (std::vector<IndexEntry>* list : {&entries, &many})
        for (IndexEntry& e : *list) e.Details.emplace();  // empty birth date and clinician, no test date
    PatientIndex index(Settings());
    EXPECT_TRUE(index.RecordMany(entries, "t").empty());
    EXPECT_TRUE(index.RecordMany(many, "t").empty());
    const std::string type = database.Kind() == Backend::Sqlite ? "typeof" : "pg_typeof";
    const auto typeOf = [&](const std::string& column) {
        return "CAST(" + type + "(\"" + column + "\") AS TEXT)";
    };
    const auto rows = database.Query(
        "SELECT " + typeOf("PatientFirstName") + R"(, "PatientFirstName", )" + typeOf("PatientLastName") +
        R"(, "PatientLastName", "Clinician", "TestDateIso" IS NULL,)"
        R"( "FileModifiedAt" IS NULL, "Form" FROM "KESTOData" ORDER BY "FilePath")");
    ASSERT_EQ(rows.size(), 21u);
    for (const auto& row : rows) {
        EXPECT_EQ(row[0].toString(), "text");
        EXPECT_FALSE(row[1].isNull());
        EXPECT_EQ(row[1].toString(), "");
        EXPECT_EQ(row[2].toString(), "text");
        EXPECT_FALSE(row[4].isNull());
        EXPECT_EQ(row[4].toString(), "");
        EXPECT_TRUE(row[5].toBool());
        EXPECT_TRUE(row[6].toBool());
        EXPECT_EQ(row[7].toString(), "A");
    }
    EXPECT_EQ(rows[0][3].toString(), "Last alone");
    EXPECT_EQ(rows[1][3].toString().toStdString(), "Ääkkönen \xF0\x9F\x98\x80 '\"\\%_");
    // A search finds them by the folded name, as typed.
    EXPECT_EQ(index.Search({"", "ääKK", ""}).size(), 20u);
}

// A batch as kesto-cli index records it, files named with the characters that end a field or a row of
// a bulk copy (tab, line breaks, backslash, "\\N", "\\."), their texts and contents holding them too:
// every row, stamp and version comes back as it was, and on PostgreSQL the rows go in one statement.
TEST_P(RecordManyTest, ABatchOfFilesWithSeparatorsInTheirNamesAndTextsComesBackAsItWas) {
    const char* const awkward[] = {"tab\there", "line\nbreak", "cr\rhere", "back\\slash", "\\N", "\\."};
    std::vector<std::string> paths;
    std::vector<VersionedEntry> entries;
    for (int n = 0; n < 60; ++n) {
        const std::string name = awkward[n % 6] + std::to_string(n);
        paths.push_back(start.PathOf(name + ".KSQ"));
        SubjectRecord record = SubjectWith("ID" + std::to_string(n), name, "\\N", "01/02/2024");
        record.Responses[0][0] = '\t';
        record.Responses[0][1] = '\\';
        record.Responses[0][2] = '\n';
        WriteSubjectFile(paths.back(), record);
        entries.push_back(ReadVersionedEntry(paths.back()));
    }
    PatientIndex index(Settings());
    const std::vector<std::vector<QVariant>> none;
    if (Postgres()) {
        // Counts the statements that wrote rows and were kept: a batch that the server refused and
        // that was then written a row at a time would leave one for each row.
        ASSERT_EQ(database.Query(R"(CREATE TABLE "Writes"("N" INTEGER))"), none);
        ASSERT_EQ(database.Query(R"(CREATE FUNCTION count_write() RETURNS trigger LANGUAGE plpgsql AS $$)"
                                 R"( BEGIN INSERT INTO "Writes" VALUES (1); RETURN NULL; END $$)"),
                  none);
        ASSERT_EQ(database.Query(R"(CREATE TRIGGER count_write AFTER INSERT ON "KESTOData")"
                                 R"( FOR EACH STATEMENT EXECUTE FUNCTION count_write())"),
                  none);
    }
    const RecordedBatch recorded = index.RecordManyWithVersions(entries, StampNow(VersionKind::Index));
    EXPECT_TRUE(recorded.Problems.empty());
    EXPECT_EQ(recorded.VersionsKept, 60u);
    if (Postgres()) {
        EXPECT_EQ(database.Query(R"(SELECT COUNT(*) FROM "Writes")").at(0).at(0).toInt(), 1);
    }

    std::vector<IndexEntry> rows = index.Search({});
    ASSERT_EQ(rows.size(), 60u);
    for (const IndexEntry& row : rows) {
        const std::size_t n = std::stoul(row.PatientId.substr(2));
        EXPECT_EQ(row.FilePath, paths[n]);
        EXPECT_EQ(row.LastName, awkward[n % 6] + std::to_string(n));
        EXPECT_EQ(row.FirstName, "\\N");
        const std::vector<SubjectVersion> versions = index.Versions(paths[n]);
        ASSERT_EQ(versions.size(), 1u) << row.FilePath;
        EXPECT_EQ(versions[0].Content, ReadBytes(paths[n])) << row.FilePath;
    }
    // The stamps too: each file is found unchanged since.
    for (const std::string& unchanged : index.UnchangedFiles(paths)) EXPECT_FALSE(unchanged.empty());
}

// Files whose names hold what quotes or ends an element of a list of texts (quotes, backslashes, commas,
// braces, "NULL") are found unchanged and marked written by a later run, every one of them.
TEST_P(RecordManyTest, UnchangedFilesWithAwkwardNamesAreFoundAndMarkedWritten) {
    const char* const awkward[] = {"quote\"here", "back\\slash", "comma,here", "{braces}", "NULL", "plain"};
    std::vector<std::string> paths;
    std::vector<VersionedEntry> entries;
    for (int n = 0; n < 60; ++n) {
        paths.push_back(start.PathOf(awkward[n % 6] + std::to_string(n) + ".KSQ"));
        WriteSubjectFile(paths.back(), SubjectWith("ID" + std::to_string(n), "Name", "", ""));
        entries.push_back(ReadVersionedEntry(paths.back()));
    }
    PatientIndex index(Settings());
    ASSERT_TRUE(index.RecordManyWithVersions(entries, StampNow(VersionKind::Index)).Problems.empty());
    const std::vector<std::string> unchanged = index.UnchangedFiles(paths);
    ASSERT_EQ(unchanged, paths);
    EXPECT_TRUE(index.RecordUnchanged(unchanged, "2030-01-01T00:00:00Z").empty());
    const auto written =
        database.Query(R"(SELECT "WrittenAt", COUNT(*) FROM "KESTOData" GROUP BY "WrittenAt")");
    ASSERT_EQ(written.size(), 1u);
    EXPECT_EQ(written[0][0].toString(), "2030-01-01T00:00:00Z");
    EXPECT_EQ(written[0][1].toInt(), 60);
}

// Two workstations recording batches that share files at the same time: the one that meets the
// other's rows merges into them, so both succeed and every file has one row.
TEST_P(RecordManyTest, BatchesSharingFilesRecordedAtOnceBothLandOnceEach) {
    { const PatientIndex create(Settings()); }
    const auto ids = [](int from, int to) {
        std::vector<std::string> list;
        for (int n = from; n < to; ++n) list.push_back("s" + std::to_string(1000 + n));
        return list;
    };
    std::vector<RecordProblem> problems[2];
    {
        std::vector<std::jthread> stations;
        for (int s = 0; s < 2; ++s)
            stations.emplace_back([&, s] {
                PatientIndex index(Settings());
                // Each batch overlaps the other station's: 0-299 and 150-449, in batches of 75.
                for (int b = 0; b < 4; ++b) {
                    const int first = 150 * s + 75 * b;
                    const std::vector<RecordProblem> refused =
                        index.RecordMany(Entries(ids(first, first + 75)), "t" + std::to_string(s));
                    problems[s].insert(problems[s].end(), refused.begin(), refused.end());
                }
            });
    }
    for (const auto& refused : problems) {
        EXPECT_TRUE(refused.empty()) << refused.front().Reason;
    }
    EXPECT_EQ(StoredIds(), ids(0, 450));
}

INSTANTIATE_TEST_SUITE_P(Databases, RecordManyTest, ::testing::Values(Backend::Sqlite, Backend::Postgres),
                         BackendName);

}  // namespace
