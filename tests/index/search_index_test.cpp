// Searches on the indexed table: the same rows in the same order as the plain LIKE search, and plans that
// seek.
#include "index/index_backends.h"
#include "index/index_search_query.h"
#include "index/index_test_support.h"
#include "index/patient_index.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QCoreApplication>

#include <iostream>
#include <string>
#include <vector>

namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// The range is half-open: Low is the text before the first wildcard, High is the same text with
// its last character moved up by one and is itself outside the range. "smi%" gives "smi" to "smj";
// in "s_i%" the literal start ends at the underscore, so it gives "s" to "t". A pattern that
// begins with a wildcard has no literal start and so no range.
TEST(PrefixRangeTest, TheRangeHoldsExactlyTheTextsThatBeginWithTheLiteralStart) {
    struct Case {
        QString Pattern;
        bool Ranged;
        QString Low;
        // Empty for a ranged pattern means no upper bound, which happens when no character of the
        // literal start has a successor.
        std::optional<QString> High;
    };
    // The highest code point there is, so it cannot be moved up. A QString holds it as two UTF-16
    // units.
    const QString last = QString::fromUcs4(U"\U0010FFFF");
    // The step goes by code point, not by UTF-16 unit. "100%" ends in "0", which becomes "1" and
    // gives "101"; in "o'" the quote becomes "(", the next character. A final U+10FFFF is dropped
    // and the character before it is raised, so "a" followed by it gives "b".
    const std::vector<Case> cases = {
        {"smi%", true, "smi", "smj"},
        {"%mi%", false, "", std::nullopt},
        {"_mi%", false, "", std::nullopt},
        {"%", false, "", std::nullopt},
        {"s_i%", true, "s", "t"},
        {"100%", true, "100", "101"},
        {"o'%", true, "o'", "o("},
        {QString::fromUtf8("\xC3\xBF%"), true, QString::fromUtf8("\xC3\xBF"),
         QString::fromUtf8("\xC4\x80")},  // ÿ, Ā
        {QString::fromUtf8("\xF0\x9F\x98\x80%"), true, QString::fromUtf8("\xF0\x9F\x98\x80"),
         QString::fromUtf8("\xF0\x9F\x98\x81")},  // past a surrogate pair
        {QString::fromUtf8("\xED\x9F\xBF%"), true, QString::fromUtf8("\xED\x9F\xBF"),
         QString::fromUtf8("\xEE\x80\x80")},  // U+D7FF: the next character is U+E000
        {"a" + last + "%", true, "a" + last, "b"},
        {last + last + "%", true, last + last, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Pattern.toStdString());
        const std::optional<PrefixRange> range = PrefixRangeOf(c.Pattern);
        ASSERT_EQ(range.has_value(), c.Ranged);
        // Without a range there is nothing to dereference, and the Low and High of such a case are
        // only placeholders.
        if (!range) continue;
        EXPECT_EQ(range->Low, c.Low);
        EXPECT_EQ(range->High, c.High);
    }
}

// Runs one search along two paths, as hand-written SQL and through PatientIndex, and renders both
// results in one text form, so that comparing two vectors checks the rows and their order
// together.
class IndexedSearchTest : public IndexBackendTest {
  protected:
    // An ASSERT that fails here leaves only this helper, not the test that called it. It also
    // requires the helper to return void.
    void RecordEntries(const std::vector<IndexEntry>& entries) {
        PatientIndex index(Settings());
        ASSERT_TRUE(index.RecordMany(entries, "t").empty());
    }

    // The search as it ran before the indexes: the three LIKE conditions alone, as an independent
    // reference for the rows and their order.
    std::vector<std::string> PlainLikeSearch(const IndexSearch& search) {
        const bool postgres = Postgres();
        // PostgreSQL takes a backslash in LIKE as an escape unless ESCAPE '' turns that off, while
        // SQLite has no escape character by default. With this, a typed "12\" means the same on
        // both.
        const std::string escape = postgres ? " ESCAPE ''" : "";
        // A PostgreSQL database may sort by the rules of a language. The "C" collation compares
        // bytes, as SQLite does by default, so one order is expected of both.
        const std::string collate = postgres ? R"( COLLATE "C")" : "";
        // FilePath comes last in the order to break ties between rows of the same ID and date,
        // which makes the order fully determined.
        const std::string statement =
            R"(SELECT "PatientID", "PatientLastName", "TestDate", "FilePath" FROM "KESTOData")"
            R"( WHERE "PatientIDFolded" LIKE ?)" +
            escape + R"( AND "PatientLastNameFolded" LIKE ?)" + escape + R"( AND "TestDate" LIKE ?)" +
            escape + R"( ORDER BY "PatientID")" + collate + R"(, "TestDate")" + collate + R"(, "FilePath")" +
            collate;
        // Only the ID and the name are folded, because they are compared with the folded columns;
        // the date is compared as stored. "  12 " becomes "12%", and an empty box becomes "%",
        // which matches any text. Typed wildcards stay wildcards.
        const auto pattern = [](const std::string& typed, bool fold) {
            const QString text = QString::fromStdString(typed).trimmed();
            return (fold ? text.toCaseFolded() : text) + "%";
        };
        std::vector<std::string> rows;
        // The values must stand in the order of the question marks: ID, name, date.
        for (const auto& row : database.Query(
                 statement,
                 {pattern(search.Id, true), pattern(search.Name, true), pattern(search.Date, false)})) {
            std::string line;
            for (const QVariant& value : row) line += value.toString().toStdString() + "|";
            rows.push_back(line);
        }
        return rows;
    }

    std::vector<std::string> IndexedSearch(const IndexSearch& search) {
        const PatientIndex index(Settings());
        std::vector<std::string> rows;
        // Each line ends in a bar and has its fields in the column order of the plain statement,
        // or the two results would never compare equal.
        for (const IndexEntry& row : index.Search(search))
            rows.push_back(row.PatientId + "|" + row.LastName + "|" + row.TestDate + "|" + row.FilePath +
                           "|");
        return rows;
    }
};

IndexEntry Entry(const std::string& file, const std::string& id, const std::string& last,
                 const std::string& date) {
    return {"/clinic/" + file, id, last, "", date, std::nullopt};
}

// A range on the folded column may only narrow what LIKE reads, never change the result. A search
// for the name "SMI" must find "Smith", "smith", "Smi_th" and "smi" but not "SMJ", whose folded
// form "smj" is just the excluded end of the range.
TEST_P(IndexedSearchTest, FindsTheSameRowsInTheSameOrderAsThePlainLikeSearch) {
    // Texts whose folding, wildcards and byte order a range could get wrong.
    const std::vector<IndexEntry> entries = {
        Entry("a", "120", "Smith", "03/15/2023"),
        Entry("b", "120", "smith", "01/10/2024"),
        Entry("c", "12A", "O'Brien", "01/02/2024"),
        Entry("d", "12_", "Smi_th", "01/02/2024"),
        Entry("e", "12%", "100%", "12/31/1999"),
        Entry("f", "A2", "\xC3\x84ij\xC3\xA4l\xC3\xA4", "05/05/2022"),  // Äijälä
        Entry("g",
              "\xC3\xA4"
              "2",
              "\xC3\xA4ij\xC3\xA4l\xC3\xA4", "05/05/2022"),          // äijälä
        Entry("h", "\xC3\xBF", "\xC3\xBFrj\xC3\xB6", "2022-05-05"),  // ÿ
        Entry("i", "\xC5\xB8",
              "\xC4\x80"
              "be",
              "2022-05-06"),  // Ÿ folds to ÿ; Ā
        Entry("j", "\xCE\xA3", "\xCE\xA3\xCE\xAF\xCF\x83\xCF\x85\xCF\x86\xCE\xBF\xCF\x82", ""),  // Σίσυφος
        Entry("k", "\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80 smile", ""),
        Entry("l", "\xF0\x9F\x98\x81", "\xF0\x9F\x98\x81 grin", ""),
        Entry("m", "\xF4\x8F\xBF\xBF", "\xF4\x8F\xBF\xBFmax", "01/01/2000"),  // U+10FFFF
        Entry("n", "Z", "Under_score", "08/08/2020"),
        Entry("o", "_x", "Back\\slash", "07/07/2021"),
        Entry("p", "", "", ""),
        Entry("q", "12", "smi", "01/02/2024"),
        Entry("r", "12a", "SMJ", "01/02/2024"),
    };
    RecordEntries(entries);
    // Typed wildcards test that LIKE still filters inside the range. The ID "12_" must find "120",
    // "12A" and "12%" but not "12", which has no character for the underscore, although "12" lies
    // in the range from "12" to "13".
    const std::vector<IndexSearch> searches = {
        {"", "", ""},
        {"  12 ", "", ""},
        {"12a", "", ""},
        {"12_", "", ""},
        {"12%", "", ""},
        {"12\\", "", ""},
        {"", "SMI", ""},
        {"", "smi_", ""},
        {"", "smi%h", ""},
        {"", "o'", ""},
        {"", "100%", ""},
        {"", "\xC3\x84IJ", ""},  // ÄIJ
        {"\xC3\x84", "", ""},
        {"\xC5\xB8", "", ""},  // Ÿ finds ÿ
        {"", "\xC3\xBF", ""},
        {"", "\xC4\x80", ""},
        {"", "\xCF\x83\xCE\xAF", ""},  // σί finds Σίσυφος
        {"\xF0\x9F\x98\x80", "", ""},
        {"", "\xF4\x8F\xBF\xBF", ""},
        {"", "under_", ""},
        {"_", "b", ""},
        {"", "", "01/"},
        {"", "", "2022-05"},
        {"1", "s", "01"},
        {"12", "smi", "01/02/2024"},
        {"9", "", ""},
    };
    for (const IndexSearch& search : searches) {
        SCOPED_TRACE("id \"" + search.Id + "\", name \"" + search.Name + "\", date \"" + search.Date + "\"");
        EXPECT_EQ(IndexedSearch(search), PlainLikeSearch(search));
    }
    // Two searches that both lost rows would still agree, so the reference itself must return all
    // that was recorded.
    EXPECT_EQ(PlainLikeSearch({"", "", ""}).size(), entries.size());
}

TEST_P(IndexedSearchTest, ATypedPrefixSeeksOnTheIndexOfItsColumn) {
    std::vector<IndexEntry> entries;
    // The table must be large enough for a seek to be cheaper than a full read; a planner may
    // ignore the indexes of a tiny table.
    for (int n = 0; n < 3000; ++n) {
        // 7919 shares no factor with 100000, so the numbers are distinct and scattered: n = 1
        // gives 107919 and n = 13 gives 102947. Distinct numbers also keep the paths, the table's
        // key, distinct.
        const std::string number = std::to_string(100000 + n * 7919 % 100000);
        // Months run from 01 to 09 and years from 2010 to 2024. The date 03/15/2012 needs n % 9
        // and n % 15 both to be 2, which holds for every 45th row from n = 2, or 67 of the 3000.
        entries.push_back(Entry(number + ".KSQ", "P" + number, "Name" + number,
                                "0" + std::to_string(1 + n % 9) + "/15/20" + std::to_string(10 + n % 15)));
    }
    RecordEntries(entries);
    // PostgreSQL plans from gathered statistics; after a bulk load they may be absent or stale
    // until ANALYZE runs.
    if (Postgres()) database.Query(R"(ANALYZE "KESTOData")");

    struct Case {
        IndexSearch Search;
        std::string Index;
    };
    // Each search fills one box, so that only the index of that column can serve it. "NAME123" is
    // in capitals to show that the text is folded before it becomes a range.
    const std::vector<Case> cases = {{{"p123", "", ""}, "KESTODataPatientIDFolded"},
                                     {{"", "NAME123", ""}, "KESTODataPatientLastNameFolded"},
                                     {{"", "", "03/15/2012"}, "KESTODataTestDate"}};
    for (const Case& c : cases) {
        const SearchQuery query = BuildSearchQuery(c.Search, Postgres());
        const std::string plan = database.Plan(query.Text.toStdString(), query.Values);
        std::cout << BackendName({GetParam(), 0}) << " plan of the search (id \"" << c.Search.Id
                  << "\", name \"" << c.Search.Name << "\", date \"" << c.Search.Date << "\"):\n"
                  << plan;
        EXPECT_THAT(plan, HasSubstr(c.Index));
        EXPECT_THAT(plan, Not(HasSubstr("error")));
    }
    // And the search itself finds what the plain search does.
    for (const Case& c : cases) {
        // Checked first because two empty results would pass the comparison below.
        EXPECT_FALSE(IndexedSearch(c.Search).empty());
        EXPECT_EQ(IndexedSearch(c.Search), PlainLikeSearch(c.Search));
    }
}

TEST_P(IndexedSearchTest, OpeningATableWithoutTheIndexesAddsThem) {
    // The table as earlier versions created it, with a row and no index.
    database.Query(
        R"(CREATE TABLE "KESTOData"("FilePath" TEXT PRIMARY KEY, "PatientID" TEXT,)"
        R"( "PatientLastName" TEXT, "PatientFirstName" TEXT, "TestDate" TEXT, "PatientIDFolded" TEXT,)"
        R"( "PatientLastNameFolded" TEXT, "WrittenAt" TEXT))");
    // The folded columns are filled in already, so the search at the end can find the row by "x"
    // once the table is opened.
    database.Query(R"(INSERT INTO "KESTOData" VALUES ('/x.KSQ', 'X1', 'Old', '', '', 'x1', 'old', 't'))");
    { const PatientIndex index(Settings()); }
    const std::string catalogue =
        database.Kind() == Backend::Sqlite
            ? "SELECT name FROM sqlite_master WHERE type = 'index' ORDER BY name"
            : "SELECT indexname FROM pg_indexes WHERE tablename = 'KESTOData' ORDER BY 1";
    std::vector<std::string> names;
    for (const auto& row : database.Query(catalogue)) names.push_back(row[0].toString().toStdString());
    // A superset, since the catalogue also lists the primary key's index and any further search
    // index.
    EXPECT_THAT(names, ::testing::IsSupersetOf({"KESTODataPatientIDFolded", "KESTODataPatientLastNameFolded",
                                                "KESTODataTestDate"}));
    EXPECT_EQ(IndexedSearch({"x", "", ""}), (std::vector<std::string>{"X1|Old||/x.KSQ|"}));
}

// A run into an empty index records without the search indexes and builds them once at its end; one
// into an index that holds rows keeps them; indexes that a stopped run left out are built by the next.
TEST_P(IndexedSearchTest, AFirstRunBuildsTheSearchIndexesOnceFromAllItsRows) {
    // SQLite keeps no SQL text for the index it makes itself for the primary key, so the NULL test
    // leaves that one out.
    const std::string catalogue =
        database.Kind() == Backend::Sqlite
            ? "SELECT sql FROM sqlite_master WHERE type = 'index' AND tbl_name = 'KESTOData'"
              " AND sql IS NOT NULL ORDER BY name"
            : "SELECT indexdef FROM pg_indexes WHERE tablename = 'KESTOData' ORDER BY indexname";
    // Whole definitions are compared, not names, so an index rebuilt with other columns or another
    // collation would be noticed.
    const auto definitions = [&] {
        std::vector<std::string> found;
        for (const auto& row : database.Query(catalogue)) found.push_back(row[0].toString().toStdString());
        return found;
    };
    PatientIndex index(Settings());
    const std::vector<std::string> made = definitions();
    ASSERT_EQ(made.size(), Postgres() ? 5u : 4u);  // PostgreSQL lists the primary key's too

    // True tells the caller that search indexes are now left out and must be built at the end of
    // the run. The primary key's index stays.
    ASSERT_TRUE(index.DeferSearchIndexes());
    EXPECT_EQ(definitions().size(), Postgres() ? 1u : 0u);
    ASSERT_TRUE(
        index
            .RecordMany({Entry("b", "B2", "Brown", "02/02/2020"), Entry("a", "A1", "Ahola", "01/01/2021")},
                        "t")
            .empty());
    // The search does not depend on the indexes for its result, so it works in the middle of a
    // run.
    EXPECT_EQ(IndexedSearch({"a", "", ""}), (std::vector<std::string>{"A1|Ahola|01/01/2021|/clinic/a|"}));
    index.BuildSearchIndexes();
    EXPECT_EQ(definitions(), made);

    PatientIndex again(Settings());
    EXPECT_FALSE(again.DeferSearchIndexes());
    EXPECT_EQ(definitions(), made);
    // One missing index is the state a stopped run leaves. Deferring then answers true although
    // the table holds rows, and keeps the indexes that are there.
    database.Query(R"(DROP INDEX "KESTODataSearchOrder")");
    EXPECT_TRUE(again.DeferSearchIndexes());
    EXPECT_EQ(definitions().size(), made.size() - 1);
    again.BuildSearchIndexes();
    EXPECT_EQ(definitions(), made);
    EXPECT_EQ(IndexedSearch({"", "b", ""}), (std::vector<std::string>{"B2|Brown|02/02/2020|/clinic/b|"}));
    if (!Postgres()) return;

    // A role that may write rows but does not own the table, which may not change its indexes,
    // leaves them as they are, in an empty table too, and its run goes on.
    const std::string role = "kesto_writer_" + std::to_string(QCoreApplication::applicationPid());
    Run("CREATE ROLE " + role + " LOGIN");
    // These rights cover rows only. PostgreSQL lets just the owner of a table, or a role with the
    // owner's rights, create or drop its indexes.
    Run("GRANT SELECT, INSERT, UPDATE, DELETE ON ALL TABLES IN SCHEMA public TO " + role);
    // In an empty table the owner's call answered true above, so a false below comes from the
    // role.
    Run(R"(DELETE FROM "KESTOData")");
    IndexSettings writer = Settings();
    writer.User = role;
    {
        PatientIndex asWriter(writer);
        EXPECT_FALSE(asWriter.DeferSearchIndexes());
        EXPECT_EQ(definitions(), made);
        Run(R"(DROP INDEX "KESTODataTestDate")");
        // Even with an index missing the answer is false, and the build that follows neither
        // throws nor adds it.
        EXPECT_FALSE(asWriter.DeferSearchIndexes());
        EXPECT_NO_THROW(asWriter.BuildSearchIndexes());
        EXPECT_EQ(definitions().size(), made.size() - 1);
    }
    // PostgreSQL refuses to drop a role that still holds privileges, so the grants go first.
    Run("DROP OWNED BY " + role);
    Run("DROP ROLE " + role);
}

INSTANTIATE_TEST_SUITE_P(Databases, IndexedSearchTest, ::testing::Values(Backend::Sqlite, Backend::Postgres),
                         BackendName);

}  // namespace
