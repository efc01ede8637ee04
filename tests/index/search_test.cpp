// The index search on a real SQLite file and on a real PostgreSQL server: patterns, case, wildcards, order.
#include "core/text_encoding.h"
#include "index/index_backends.h"
#include "index/index_test_support.h"
#include "index/patient_index.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Runs the index search on SQLite and on PostgreSQL and expects the same rows in the same order
// from both. SetUp saves a fixed set of eight subjects through RecordSavedSubject, so each test
// starts from the same index. Find then opens its own PatientIndex, passes the three boxes on and
// flattens every hit to one line, so that a single comparison covers content, order and number.
// The names go in as Windows-1252 bytes and are expected back as UTF-8.
struct Subject {
    const char* Id;
    const char* Last;  // Windows-1252 bytes
    // Month first and compared as text, so order by date is not order in time: 01/10/2024 comes
    // before 03/15/2023.
    const char* Date;
    const char* File;
};

// IDs chosen so that byte order and an English collation disagree ("_x", "a10" and "A2", "Z").
const Subject Subjects[] = {
    {"12A", "O'Brien", "01/02/2024", "obrien.KSQ"},
    {"120", "Smith", "03/15/2023", "smith-2023.KSQ"},
    {"120", "smith", "01/10/2024", "smith-2024.KSQ"},
    {"A2", "\xC4ij\xE4l\xE4", "05/05/2022", "aijala.KSQ"},
    {"a10", "Back\\slash", "05/05/2022", "backslash.KSQ"},
    {"_x", "100%", "07/07/2021", "percent.KSQ"},
    {"Z", "Under_score", "08/08/2020", "underscore.KSQ"},
    {"312", "\xD6'Neil", "", "oneil.KSQ"},
};

class SearchTest : public IndexBackendTest {
  protected:
    void SetUp() override {
        IndexBackendTest::SetUp();
        // A fatal failure in the base SetUp only returns from that function, so without this check
        // the loop would go on without a working fixture.
        if (HasFatalFailure()) return;
        for (const Subject& s : Subjects)
            RecordSavedSubject(start.Folder(), start.PathOf(s.File), SubjectWith(s.Id, s.Last, "", s.Date),
                               "t");
    }

    // "ID|last name|test date" of each row found, in order.
    std::vector<std::string> Find(const std::string& id, const std::string& name,
                                  const std::string& date = "") {
        const PatientIndex index(Settings());
        std::vector<std::string> found;
        for (const IndexEntry& row : index.Search({id, name, date}))
            found.push_back(row.PatientId + "|" + row.LastName + "|" + row.TestDate);
        return found;
    }
};

using Rows = std::vector<std::string>;

TEST_P(SearchTest, EmptyBoxesListEveryRowByIdThenTestDateInByteOrder) {
    // Byte order puts digits before capitals, then the underscore, then small letters, hence 3, A,
    // Z, _ and a. "120" precedes "12A" because 0 sorts before A, and the two 120 rows fall back on
    // the date text.
    EXPECT_EQ(Find("", ""), (Rows{"120|smith|01/10/2024", "120|Smith|03/15/2023", "12A|O'Brien|01/02/2024",
                                  "312|Ö'Neil|", "A2|Äijälä|05/05/2022", "Z|Under_score|08/08/2020",
                                  "_x|100%|07/07/2021", "a10|Back\\slash|05/05/2022"}));
}

TEST_P(SearchTest, BoxesMatchTheBeginningOfTrimmedTextIgnoringCase) {
    struct Case {
        std::string Id, Name, Date;
        Rows Expected;
    };
    // Each box is anchored at the start, so "brien" does not find O'Brien, and filled boxes must
    // match together, as "1" with "s" shows. A box holding blanks or tabs alone counts as empty.
    const std::vector<Case> cases = {
        {"  12  ", "", "", {"120|smith|01/10/2024", "120|Smith|03/15/2023", "12A|O'Brien|01/02/2024"}},
        {"12a", "", "", {"12A|O'Brien|01/02/2024"}},
        {"A", "", "", {"A2|Äijälä|05/05/2022", "a10|Back\\slash|05/05/2022"}},
        {"", "SMITH", "", {"120|smith|01/10/2024", "120|Smith|03/15/2023"}},
        {"", "o'b", "", {"12A|O'Brien|01/02/2024"}},
        {"", "ÄIJ", "", {"A2|Äijälä|05/05/2022"}},
        {"", "ö'N", "", {"312|Ö'Neil|"}},
        {"", "back\\S", "", {"a10|Back\\slash|05/05/2022"}},
        {"", "brien", "", {}},
        {"1", "s", "", {"120|smith|01/10/2024", "120|Smith|03/15/2023"}},
        {"\t",
         " \t",
         "",
         {"120|smith|01/10/2024", "120|Smith|03/15/2023", "12A|O'Brien|01/02/2024", "312|Ö'Neil|",
          "A2|Äijälä|05/05/2022", "Z|Under_score|08/08/2020", "_x|100%|07/07/2021",
          "a10|Back\\slash|05/05/2022"}},
        {"12A'; DELETE FROM \"KESTOData\"; --", "", "", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("id \"" + c.Id + "\", name \"" + c.Name + "\"");
        EXPECT_EQ(Find(c.Id, c.Name, c.Date), c.Expected);
    }
    EXPECT_EQ(Find("", "").size(), 8u);  // the quoted text above changed nothing
}

TEST_P(SearchTest, PercentAndUnderscoreTypedAreWildcards) {
    struct Case {
        std::string Id, Name;
        Rows Expected;
    };
    // "_2" wants exactly one character before the 2, so 120, 12A and A2 match but 312 does not.
    // "%_s" wants at least one character before an s, which leaves Smith out. A typed backslash
    // stands for itself.
    const std::vector<Case> cases = {
        {"", "%'", {"12A|O'Brien|01/02/2024", "312|Ö'Neil|"}},
        {"_2",
         "",
         {"120|smith|01/10/2024", "120|Smith|03/15/2023", "12A|O'Brien|01/02/2024", "A2|Äijälä|05/05/2022"}},
        {"", "%\\", {"a10|Back\\slash|05/05/2022"}},
        {"", "100%", {"_x|100%|07/07/2021"}},
        {"", "under_", {"Z|Under_score|08/08/2020"}},
        {"", "s_i", {"120|smith|01/10/2024", "120|Smith|03/15/2023"}},
        {"", "%_s", {"Z|Under_score|08/08/2020", "a10|Back\\slash|05/05/2022"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("id \"" + c.Id + "\", name \"" + c.Name + "\"");
        EXPECT_EQ(Find(c.Id, c.Name), c.Expected);
    }
}

TEST_P(SearchTest, TheTestDateBoxFiltersByTheBeginningOfTheDate) {
    EXPECT_EQ(Find("", "", "01/"), (Rows{"120|smith|01/10/2024", "12A|O'Brien|01/02/2024"}));
    EXPECT_EQ(Find("", "", " 05/05/2022 "), (Rows{"A2|Äijälä|05/05/2022", "a10|Back\\slash|05/05/2022"}));
    EXPECT_EQ(Find("", "", "%2024"), (Rows{"120|smith|01/10/2024", "12A|O'Brien|01/02/2024"}));
    EXPECT_EQ(Find("1", "", "03"), (Rows{"120|Smith|03/15/2023"}));
    // Nothing begins with the year, since the dates start with the month; finding a year takes the
    // leading % used above.
    EXPECT_EQ(Find("", "", "2024"), Rows{});
}

TEST_P(SearchTest, TheResultIsASnapshotAndCarriesEachRowsPath) {
    const PatientIndex index(Settings());
    const std::vector<IndexEntry> rows = index.Search({"12A", "", ""});
    RecordSavedSubject(start.Folder(), start.PathOf("late.KSQ"), SubjectWith("12A", "Late", "", ""), "t");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].FilePath, start.PathOf("obrien.KSQ"));
    // The same open index sees the row added after its first search, while the rows already
    // returned stay as they were.
    EXPECT_EQ(index.Search({"12A", "", ""}).size(), 2u);
}

TEST_P(SearchTest, SavingAgainReplacesTheFilesRowInTheResult) {
    RecordSavedSubject(start.Folder(), start.PathOf("obrien.KSQ"),
                       SubjectWith("12B", "O'Bryan", "", "02/02/2025"), "t2");
    // Rows are keyed by path: the new ID 12B takes the place of 12A, and the count below stays at
    // eight.
    EXPECT_EQ(Find("12", "o'b"), (Rows{"12B|O'Bryan|02/02/2025"}));
    EXPECT_EQ(Find("", "").size(), 8u);
}

TEST_P(SearchTest, APathThatIsNotUtf8LeadsBackToItsFile) {
    // Windows-1252 "é", a lone byte and "%" in names the file system holds as bytes.
    for (const std::string name : {"caf\xE9 100%.KSQ", "\xFF\xFE.KSQ", "plain%41.KSQ"}) {
        const std::string path = start.Folder() + "" + name;
        // The first four bytes of the file name become the last name, which ties each row to its
        // file for the check at the end.
        WriteSubjectFile(path, SubjectWith("bytes", name.substr(0, 4), "", ""));
        RecordSavedSubject(start.Folder(), path, LoadSubjectFile(path), "t");
    }
    const PatientIndex index(Settings());
    const std::vector<IndexEntry> rows = index.Search({"bytes", "", ""});
    ASSERT_EQ(rows.size(), 3u);
    for (const IndexEntry& row : rows) {
        SCOPED_TRACE(row.FilePath);
        EXPECT_EQ(Utf8FromWindows1252(ReadTextField(LoadSubjectFile(row.FilePath).LastName)), row.LastName);
    }
}

INSTANTIATE_TEST_SUITE_P(Databases, SearchTest, ::testing::Values(Backend::Sqlite, Backend::Postgres),
                         BackendName);

}  // namespace
