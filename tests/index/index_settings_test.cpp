// The index settings as clinics spell them in KESTO2.INI: any case, blanks, quotes.
#include "index/index_settings.h"

#include "index/index_test_support.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Each test writes settings text into a temporary start folder, has ReadIndexSettings parse it,
// and compares the result field by field. The first test expects one result from several
// spellings; the second covers where the SQLite file lies and a port that is refused.
TEST(IndexSettingsTest, TheDatabaseSectionIsReadInEverySpellingAnINIFileAllows) {
    StartFolderFixture start;
    ASSERT_TRUE(start.dir.isValid());
    const std::string ini = IniPathInFolder(start.Folder());
    EXPECT_EQ(ini, start.PathOf("KESTO2.INI"));
    // The last spelling ends a quoted value in a backslash, which must not escape the closing
    // quote, and its ";Driver=SQLITE" line must not count as a setting.
    const std::vector<std::string> spellings = {
        "[Database]\nDriver=PSQL\nHost=db.clinic\nPort=6543\nName=kesto\nUser=desk1\n",
        "[database]\nDRIVER=psql\nHOST=db.clinic\nport=6543\nNAME=kesto\nuser=desk1\n",
        // NOLINTNEXTLINE(bugprone-suspicious-missing-comma): one spelling, split over two lines
        "[ DATABASE ]\r\n  Driver = PSQL  \r\n\tHost\t=\tdb.clinic\r\nPort = 6543\r\nName= kesto\r\nUser "
        "=desk1\r\n",
        "[Database]\nDriver=\"QPSQL\"\nHost=\"db.clinic\"\nPort=\"6543\"\nName = \"kesto\" "
        "\nUser=\"desk1\"\n",
        "[Information]\nDataPath=\"C:\\Data\\\"\n\n[DataBase] ; shared "
        "index\n;Driver=SQLITE\nDriver=PostgreSQL\n"
        "Host=db.clinic\nPort=6543\nName=kesto\nUser=desk1\n",
    };
    for (const std::string& text : spellings) {
        SCOPED_TRACE(text);
        // Truncates the file, so no key of the previous spelling survives into this round.
        WriteBytes(ini, text);
        const IndexSettings s = ReadIndexSettings(ini);
        // PSQL, QPSQL and PostgreSQL, in any case, all select the same kind.
        EXPECT_EQ(s.Driver, IndexSettings::Kind::Postgres);
        EXPECT_EQ(s.Host, "db.clinic");
        EXPECT_EQ(s.Port, 6543);
        EXPECT_EQ(s.Name, "kesto");
        EXPECT_EQ(s.User, "desk1");
        // Filled in even when the driver is PostgreSQL.
        EXPECT_EQ(s.SqliteFile, start.SqliteFile());
    }
}

TEST(IndexSettingsTest, TheSqliteFileLiesBesideTheIniWhereverItIsNamedFrom) {
    StartFolderFixture start;
    ASSERT_TRUE(start.dir.isValid());
    WriteBytes(start.PathOf("KESTO2.INI"), "[Database]\nDriver=sqlite\n");
    // Nothing creates "sub", so the ".." has to be resolved in the text of the path, not by the
    // file system.
    const IndexSettings s = ReadIndexSettings(start.PathOf("sub/../KESTO2.INI"));
    EXPECT_EQ(s.Driver, IndexSettings::Kind::Sqlite);
    EXPECT_EQ(s.SqliteFile, start.SqliteFile());
    // A missing file means SQLite beside it; a port that is not a number is an error naming it.
    EXPECT_EQ(ReadIndexSettings(start.PathOf("none/KESTO2.INI")).SqliteFile,
              start.PathOf("none/KESTO2.sqlite"));
    // The sign alone makes "+5432" invalid, though std::stoi would accept it.
    WriteBytes(start.PathOf("KESTO2.INI"), "[Database]\nDriver=PSQL\nPort=+5432\n");
    EXPECT_THROW(ReadIndexSettings(start.PathOf("KESTO2.INI")), std::runtime_error);
}

}  // namespace
