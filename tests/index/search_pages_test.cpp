// A search read a page at a time, on a real SQLite file and a real PostgreSQL server: the rows and order
// of the whole search at any page size, one snapshot for all pages, plans that read the order index.
#include "index/search_pages.h"
#include "index/index_backends.h"
#include "index/index_search_query.h"
#include "index/index_test_support.h"
#include "index/patient_index.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <iostream>
#include <string>
#include <vector>

namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// Whole reads a search in one go through PatientIndex, Paged reads it through SearchPages, and
// Line gives both the same form for comparison.
class SearchPagesTest : public IndexBackendTest {
  protected:
    // A path that is already in the table has its row replaced, which the snapshot test uses to
    // rename a patient.
    void Record(const std::vector<IndexEntry>& entries) {
        PatientIndex index(Settings());
        ASSERT_TRUE(index.RecordMany(entries, "t").empty());
    }

    static std::string Line(const IndexEntry& row) {
        return row.PatientId + "|" + row.LastName + "|" + row.TestDate + "|" + row.FilePath;
    }
    std::vector<std::string> Whole(const IndexSearch& search) {
        const PatientIndex index(Settings());
        std::vector<std::string> rows;
        for (const IndexEntry& row : index.Search(search)) rows.push_back(Line(row));
        return rows;
    }
    // Every page of the search, and each page's size checked against the size asked for.
    std::vector<std::string> Paged(const IndexSearch& search, std::size_t pageSize) {
        // One object serves all pages, because it holds the place reached and the snapshot that
        // the pages share.
        SearchPages pages(Settings(), search);
        std::vector<std::string> rows;
        while (!pages.AtEnd()) {
            const std::vector<IndexEntry> page = pages.Next(pageSize);
            EXPECT_LE(page.size(), pageSize);
            if (!pages.AtEnd()) {
                EXPECT_EQ(page.size(), pageSize);  // short pages only at the end
            }
            for (const IndexEntry& row : page) rows.push_back(Line(row));
        }
        // Asking again after the end is allowed and gives an empty page.
        EXPECT_TRUE(pages.Next(pageSize).empty());
        return rows;
    }
};

IndexEntry Entry(const std::string& path, const std::string& id, const std::string& last,
                 const std::string& date) {
    return {path, id, last, "", date, std::nullopt};
}

TEST_P(SearchPagesTest, PagesOfAnySizeGiveTheRowsOfTheWholeSearchInItsOrder) {
    // Ties on ID and test date that the path must break, texts whose byte order and an English collation
    // disagree, and paths the table stores escaped ("%", a byte that is not UTF-8).
    Record({
        Entry("/clinic/b.KSQ", "120", "Smith", "03/15/2023"),
        Entry("/clinic/a.KSQ", "120", "Smith", "03/15/2023"),
        Entry("/clinic/100%.KSQ", "120", "smith", "03/15/2023"),
        Entry("/clinic/\xE4.KSQ", "120", "Smyth", "03/15/2023"),
        Entry("/clinic/c.KSQ", "120", "Smith", "01/10/2024"),
        Entry("/clinic/d.KSQ", "12A", "O'Brien", "01/02/2024"),
        Entry("/clinic/e.KSQ", "a10", "Back\\slash", "05/05/2022"),
        Entry("/clinic/f.KSQ", "A2", "\xC3\x84ij\xC3\xA4l\xC3\xA4", "05/05/2022"),  // Äijälä
        Entry("/clinic/g.KSQ", "_x", "Under_score", ""),
        Entry("/clinic/h.KSQ", "Z", "", "08/08/2020"),
        Entry("/clinic/i.KSQ", "", "", ""),
    });
    // The ID "12" finds six rows, which pages of 1, 2 and 3 divide evenly, so the end is also
    // tested right after a full page. "nobody" tests a search without rows.
    for (const IndexSearch& search : std::vector<IndexSearch>{
             {"", "", ""}, {"12", "", ""}, {"", "sm", ""}, {"", "", "05/"}, {"nobody", "", ""}}) {
        SCOPED_TRACE("id \"" + search.Id + "\", name \"" + search.Name + "\", date \"" + search.Date + "\"");
        const std::vector<std::string> whole = Whole(search);
        // Pages of one row put a border between every two rows, also between the four that share
        // ID "120" and date 03/15/2023, where only the path tells the next page where to go on. A
        // page of 100 holds everything at once.
        for (const std::size_t size : {1, 2, 3, 100}) {
            SCOPED_TRACE("pages of " + std::to_string(size));
            EXPECT_EQ(Paged(search, size), whole);
        }
    }
    // Keeps the comparisons above from passing on a table that lost rows.
    EXPECT_EQ(Whole({"", "", ""}).size(), 11u);
}

TEST_P(SearchPagesTest, EveryPageComesFromTheSnapshotTheFirstPageSaw) {
    std::vector<IndexEntry> rows;
    rows.reserve(40);
    // The IDs run from P100 to P139, all of one length, so their text order is their number order
    // and the first page of ten ends at P109.
    for (int n = 0; n < 40; ++n)
        rows.push_back(
            Entry("/clinic/" + std::to_string(n) + ".KSQ", "P" + std::to_string(100 + n), "Name", "d"));
    Record(rows);
    SearchPages pages(Settings(), {"", "", ""});
    std::vector<IndexEntry> seen = pages.Next(10);
    ASSERT_EQ(seen.size(), 10u);

    // Written meanwhile through another connection: a new row after the first page, and a renamed one.
    Record({Entry("/clinic/new.KSQ", "P999", "New", "d"), Entry("/clinic/30.KSQ", "P130", "Renamed", "d")});
    // Both changes lie beyond the first page: P130 would come on the fourth page and P999 after
    // all others. Pages read from the live table would therefore show them.
    while (!pages.AtEnd())
        for (IndexEntry& row : pages.Next(10)) seen.push_back(std::move(row));
    // A count of 41 would mean that the new row had slipped into the running search.
    ASSERT_EQ(seen.size(), 40u);
    for (const IndexEntry& row : seen) EXPECT_EQ(row.LastName, "Name") << row.PatientId;

    // A new search sees them.
    SearchPages later(Settings(), {"", "", ""});
    // One page with room for all rows: the 40 and the new one. The renamed row took the place of
    // its old self and adds none.
    const std::vector<IndexEntry> all = later.Next(100);
    ASSERT_EQ(all.size(), 41u);
    EXPECT_EQ(all.back().PatientId, "P999");
}

TEST_P(SearchPagesTest, APageOfTheEmptyBoxesReadsTheOrderIndexInsteadOfSortingTheTable) {
    std::vector<IndexEntry> rows;
    for (int n = 0; n < 3000; ++n) {
        // Scatters the IDs, so the rows are not written in the order in which they are read back.
        const std::string number = std::to_string(100000 + n * 7919 % 100000);
        rows.push_back(Entry("/clinic/" + number + ".KSQ", "P" + number, "Name" + number, "01/02/2003"));
    }
    Record(rows);
    // Gives the PostgreSQL planner current row counts and value spreads to choose from.
    if (Postgres()) database.Query(R"(ANALYZE "KESTOData")");
    // The key is a position to go on from, not a row that must exist. Here none has it: the number
    // 150000 would need n = 50000.
    const SearchKey after{"P150000", "01/02/2003", "/clinic/150000.KSQ"};
    // No key stands for the first page, a key for a later one. Both forms must be served by the
    // index, or each further page would sort the table again.
    for (const std::optional<SearchKey>& key :
         {std::optional<SearchKey>(), std::optional<SearchKey>(after)}) {
        const SearchQuery query = BuildSearchPageQuery({"", "", ""}, Postgres(), key, 257);
        const std::string plan = database.Plan(query.Text.toStdString(), query.Values);
        std::cout << BackendName({GetParam(), 0}) << " plan of a page "
                  << (key ? "after a key" : "from the start") << ":\n"
                  << plan;
        EXPECT_THAT(plan, HasSubstr("KESTODataSearchOrder"));
        // PostgreSQL names a sorting step "Sort", and SQLite reports "USE TEMP B-TREE" when it
        // orders rows itself. The match is case-sensitive, and the index name does not contain
        // "Sort".
        EXPECT_THAT(plan, Not(HasSubstr(Postgres() ? "Sort" : "TEMP B-TREE")));
        EXPECT_THAT(plan, Not(HasSubstr("error")));
    }
}

TEST_P(SearchPagesTest, OpeningAnIndexOfAnEarlierVersionAddsTheOrderIndex) {
    database.Query(
        R"(CREATE TABLE "KESTOData"("FilePath" TEXT PRIMARY KEY, "PatientID" TEXT,)"
        R"( "PatientLastName" TEXT, "PatientFirstName" TEXT, "TestDate" TEXT, "PatientIDFolded" TEXT,)"
        R"( "PatientLastNameFolded" TEXT, "WrittenAt" TEXT))");
    // The row is there before the index, so the new index has to take in existing rows too.
    database.Query(R"(INSERT INTO "KESTOData" VALUES ('/x.KSQ', 'X1', 'Old', '', '', 'x1', 'old', 't'))");
    { const PatientIndex index(Settings()); }
    const std::string catalogue =
        Postgres() ? "SELECT indexname FROM pg_indexes WHERE tablename = 'KESTOData' ORDER BY 1"
                   : "SELECT name FROM sqlite_master WHERE type = 'index' ORDER BY name";
    std::vector<std::string> names;
    for (const auto& row : database.Query(catalogue)) names.push_back(row[0].toString().toStdString());
    EXPECT_THAT(names, ::testing::Contains("KESTODataSearchOrder"));
    // Reads the old row back through the pages, with its empty date as an empty field.
    EXPECT_EQ(Paged({"", "", ""}, 1), (std::vector<std::string>{"X1|Old||/x.KSQ"}));
}

// Runs each test of the fixture once per database, with BackendName supplying the ending of the
// test's name.
INSTANTIATE_TEST_SUITE_P(Databases, SearchPagesTest, ::testing::Values(Backend::Sqlite, Backend::Postgres),
                         BackendName);

}  // namespace
