// Recording saved subjects in an SQLite index: the row's contents, updates, settings and failing databases.
#include "index/index_test_support.h"
#include "index/patient_index.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <future>
#include <thread>

#include <stdexcept>
#include <string>
#include <vector>

namespace {

using ::testing::HasSubstr;

// Qt warnings raised while a test runs (a connection removed while still in use, for one).
std::vector<std::string> qtWarnings;
// Has the signature that qInstallMessageHandler takes. Everything above debug and info is kept, so
// critical messages count as well as warnings. While it is installed it stands in for the earlier
// handler, so the texts reach the test log through TearDown's failure message.
void CollectWarnings(QtMsgType type, const QMessageLogContext&, const QString& text) {
    if (type != QtDebugMsg && type != QtInfoMsg) qtWarnings.push_back(text.toStdString());
}

// Fixture for tests that work on a start folder of their own, with its ini file and SQLite index.
// Besides its own checks, a test fails here when Qt raised a warning between SetUp and TearDown,
// which catches a database connection handled in the wrong order even if the rows come out right.
class RecordTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // A fatal failure here makes GoogleTest skip the test's body, but TearDown still runs.
        ASSERT_TRUE(start.dir.isValid());
        // The list is a global that all tests of the process share, so what an earlier test left
        // must go before the handler starts filling it.
        qtWarnings.clear();
        previous = qInstallMessageHandler(CollectWarnings);
    }
    void TearDown() override {
        // The handler goes back first, so nothing raised from here on is collected. The call to
        // front() is reached on failure alone, when the list has at least one element.
        qInstallMessageHandler(previous);
        EXPECT_TRUE(qtWarnings.empty()) << qtWarnings.front();
    }
    void WriteIni(const std::string& text) { WriteBytes(start.PathOf("KESTO2.INI"), text); }

    StartFolderFixture start;
    // Null is also what makes Qt go back to its default handler, so TearDown stays correct when
    // SetUp stopped at its assertion and never stored a handler here.
    QtMessageHandler previous = nullptr;
};

// Runs the action and turns its outcome into a text to compare. The message is copied out while
// the exception still lives. Exceptions of other types pass through and fail the test, and an
// action that throws nothing gives "(no error)", which no check for a part of a message matches by
// accident.
std::string ErrorOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    return "(no error)";
}

// An SQLite index that another tool made in UTF-16 gets its texts as right as one in UTF-8.
TEST_F(RecordTest, AnIndexFileInUtf16GetsItsTextsRight) {
    ASSERT_EQ(ExecSqlite(start.SqliteFile(), {"PRAGMA encoding = 'UTF-16le'", "CREATE TABLE made(x)",
                                              "DROP TABLE made", "PRAGMA encoding"}),
              "UTF-16le");
    std::vector<IndexEntry> entries;
    entries.reserve(25);
    for (int n = 0; n < 25; ++n)
        entries.push_back({"/clinic/\xC3\xA4" + std::to_string(n) + ".KSQ", "ID" + std::to_string(n),
                           "J\xC3\xA4rvinen", "", "01/02/2003", std::nullopt});
    {
        // The block closes the index before the file is read directly below.
        PatientIndex index(ReadIndexSettings(IniPathInFolder(start.Folder())));
        EXPECT_TRUE(index.RecordMany(entries, "t").empty());
        // Eleven of the 25 IDs begin with "id1" once case is ignored: ID1 and ID10 to ID19. The
        // name is typed with a capital Ä in UTF-8, so folding has to work beyond ASCII for any of
        // them to match.
        EXPECT_EQ(index.Search({"id1", "j\xC3\x84R", ""}).size(), 11u);
    }
    const auto rows = ReadSqliteTable(start.SqliteFile());
    ASSERT_EQ(rows.size(), 25u);
    // The literal is split because a hex escape takes every hex digit that follows: written
    // together, the 0 of the file name would become part of the escape.
    EXPECT_EQ(rows[0].at("FilePath"),
              "/clinic/\xC3\xA4"
              "0.KSQ");
    EXPECT_EQ(rows[0].at("PatientLastName"), "J\xC3\xA4rvinen");
    EXPECT_EQ(rows[0].at("PatientLastNameFolded"), "j\xC3\xA4rvinen");
    // Recording must not have rebuilt the file in another encoding.
    EXPECT_EQ(ExecSqlite(start.SqliteFile(), "PRAGMA encoding"), "UTF-16le");
}

// SubjectWith is given single-byte texts as a subject record holds them, and the row must hold
// them as UTF-8. The typed columns keep their case, while the folded ones are lowercased, the Ä of
// "Äijälä" included, so that searches can ignore case. The time handed in is stored as it stands.
TEST_F(RecordTest, FirstSaveCreatesTheIndexBesideTheIniWithTheConvertedRow) {
    // Windows-1252: 0xC4 is "Ä", 0xD6 "Ö", 0xDF "ß".
    const SubjectRecord record = SubjectWith("Ab12", "\xC4ij\xE4l\xE4", "J\xF6rg", "03/04/2024");
    const std::string file = start.PathOf("one.KSQ");
    RecordSavedSubject(start.Folder(), file, record, "2024-03-04T10:11:12Z");

    ASSERT_TRUE(QFileInfo::exists(QString::fromStdString(start.SqliteFile())));
    const auto rows = ReadSqliteTable(start.SqliteFile());
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].at("FilePath"), file);
    EXPECT_EQ(rows[0].at("PatientID"), "Ab12");
    EXPECT_EQ(rows[0].at("PatientLastName"), "Äijälä");
    EXPECT_EQ(rows[0].at("PatientFirstName"), "Jörg");
    EXPECT_EQ(rows[0].at("TestDate"), "03/04/2024");
    EXPECT_EQ(rows[0].at("PatientIDFolded"), "ab12");
    EXPECT_EQ(rows[0].at("PatientLastNameFolded"), "äijälä");
    EXPECT_EQ(rows[0].at("WrittenAt"), "2024-03-04T10:11:12Z");
}

// The file's path decides which row a save belongs to, not the patient ID: the third save changes
// the ID from 1 to 1b and still lands in the first file's row. The folded columns have to follow
// the change, or a search would go on finding the old name.
TEST_F(RecordTest, EverySaveBringsTheFilesOneRowUpToDate) {
    const std::string first = start.PathOf("a.KSQ");
    const std::string second = start.PathOf("b.KSQ");
    RecordSavedSubject(start.Folder(), first, SubjectWith("1", "Old", "", "01/01/2020"),
                       "2020-01-01T00:00:00Z");
    RecordSavedSubject(start.Folder(), second, SubjectWith("2", "Other", "", "02/02/2020"),
                       "2020-02-02T00:00:00Z");
    RecordSavedSubject(start.Folder(), first, SubjectWith("1b", "New", "Eve", "05/05/2021"),
                       "2021-05-05T00:00:00Z");

    const auto rows = ReadSqliteTable(start.SqliteFile());
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].at("FilePath"), first);
    EXPECT_EQ(rows[0].at("PatientID"), "1b");
    EXPECT_EQ(rows[0].at("PatientLastName"), "New");
    EXPECT_EQ(rows[0].at("PatientLastNameFolded"), "new");
    EXPECT_EQ(rows[0].at("PatientFirstName"), "Eve");
    EXPECT_EQ(rows[0].at("TestDate"), "05/05/2021");
    EXPECT_EQ(rows[0].at("WrittenAt"), "2021-05-05T00:00:00Z");
    EXPECT_EQ(rows[1].at("PatientLastName"), "Other");
}

TEST_F(RecordTest, OneFileReachedByTwoSpellingsOfItsPathIsOneRow) {
    // The folder has to exist for both spellings to lead to a real place; the test writes no x.KSQ
    // in it.
    ASSERT_TRUE(QDir(QString::fromStdString(start.Folder())).mkdir("sub"));
    RecordSavedSubject(start.Folder(), start.PathOf("sub/x.KSQ"), SubjectWith("1", "A", "", ""), "t1");
    // Stepping out of "sub", back in and over "." ends at sub/x.KSQ, the same key as the save
    // before, so this one replaces A with B.
    RecordSavedSubject(start.Folder(), start.PathOf("sub/../sub/./x.KSQ"), SubjectWith("1", "B", "", ""),
                       "t2");
    const auto rows = ReadSqliteTable(start.SqliteFile());
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].at("FilePath"), start.PathOf("sub/x.KSQ"));
    EXPECT_EQ(rows[0].at("PatientLastName"), "B");
}

// The byte 0xE9 alone is not valid UTF-8 and is stored as %E9. A percent sign in the name becomes
// %25, which keeps the two apart: a file really named caf%E9 would be stored with %25E9 instead.
TEST_F(RecordTest, APathIsStoredWithItsNonUtf8BytesAndPercentSignsEscaped) {
    const std::string file = start.Folder() + "caf\xE9 100%.KSQ";
    RecordSavedSubject(start.Folder(), file, SubjectWith("1", "A", "", ""), "t");
    const auto rows = ReadSqliteTable(start.SqliteFile());
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].at("FilePath"), start.PathOf("caf%E9 100%25.KSQ"));
}

TEST_F(RecordTest, ARowWrittenBeforePathsWereEscapedIsReadAsItStandsAndReplacedWhenRecordedAgain) {
    const std::string file = start.PathOf("100% loud.KSQ");
    // Saving another file first creates the table that the direct INSERT below needs, and gives a
    // row that must survive the replacement.
    RecordSavedSubject(start.Folder(), start.PathOf("other.KSQ"), SubjectWith("2", "Other", "", ""), "t");
    // A row as the program wrote it before: the path as it stands, "%" and all.
    ASSERT_EQ(ExecSqlite(start.SqliteFile(),
                         R"(INSERT INTO "KESTOData"("FilePath", "PatientID", "PatientLastName", "TestDate",)"
                         R"( "PatientIDFolded", "PatientLastNameFolded") VALUES (')" +
                             file + R"(', '1', 'Old', '', '1', 'old'))"),
              "");
    {
        const PatientIndex index(ReadIndexSettings(IniPathInFolder(start.Folder())));
        const std::vector<IndexEntry> rows = index.Search({"1", "", ""});
        ASSERT_EQ(rows.size(), 1u);
        // The percent sign is followed by a space, not by two hex digits, so nothing in the old
        // path reads as an escape and it comes back unchanged.
        EXPECT_EQ(rows[0].FilePath, file);
    }
    // The new key has %25 where the old row has %, so matching on the new key alone would leave
    // three rows: the old one, the new one and other.KSQ.
    RecordSavedSubject(start.Folder(), file, SubjectWith("1", "New", "", ""), "t");
    const auto rows = ReadSqliteTable(start.SqliteFile());
    ASSERT_EQ(rows.size(), 2u);  // the file's old row gave way to its new one
    EXPECT_EQ(rows[0].at("FilePath"), start.PathOf("100%25 loud.KSQ"));
    EXPECT_EQ(rows[0].at("PatientLastName"), "New");
    EXPECT_EQ(rows[1].at("FilePath"), start.PathOf("other.KSQ"));
}

TEST_F(RecordTest, QuotesAndBackslashesAreStoredAsTyped) {
    const std::string file = start.PathOf("it's a \\ file.KSQ");
    // Each text holds a quote or backslash that would end or alter an SQL literal if it were
    // pasted into a statement unescaped. The ID would even close a VALUES list.
    RecordSavedSubject(start.Folder(), file, SubjectWith("x'); DROP", "O'Brien\\", "", "1'1"), "now");
    const auto rows = ReadSqliteTable(start.SqliteFile());
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].at("FilePath"), file);
    EXPECT_EQ(rows[0].at("PatientID"), "x'); DROP");
    EXPECT_EQ(rows[0].at("PatientLastName"), "O'Brien\\");
    EXPECT_EQ(rows[0].at("TestDate"), "1'1");
}

// Another workstation's connection, in a thread of its own, holding the index's write lock until told.
class OtherWriter {
  public:
    // The begin statement chooses the kind of lock. Qt allows a connection to be used only in the
    // thread that made it, so the thread opens, uses and removes it. The two texts are captured by
    // value because the thread outlives this constructor.
    OtherWriter(const std::string& file, const std::string& begin) {
        thread_ = std::thread([this, file, begin] {
            {
                QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "other-writer");
                db.setDatabaseName(QString::fromStdString(file));
                db.open();
                QSqlQuery query(db);
                // The insert is tried only if the transaction began; otherwise it would commit by
                // itself at once and hold no lock.
                const bool locked =
                    query.exec(QString::fromStdString(begin)) &&
                    query.exec(
                        R"(INSERT INTO "KESTOData"("FilePath", "PatientID") VALUES ('/other.KSQ', 'o'))");
                // Reported on failure too, a failed open included, so that Locked() gets an answer
                // instead of waiting for ever.
                locked_.set_value(locked);
                release_.get_future().wait();
                // Committing keeps the inserted row, which the tests have to count once the writer
                // was released.
                query.exec("COMMIT");
                db.close();
            }
            // The database and query objects must be gone before this, hence the block above.
            // Otherwise Qt warns that the connection is still in use, and RecordTest's TearDown
            // fails on that warning.
            QSqlDatabase::removeDatabase("other-writer");
        });
    }
    // Releasing has to come before joining, since the thread waits for the release before it ends.
    // Without the join, destroying a running std::thread would terminate the process.
    ~OtherWriter() {
        Release();
        thread_.join();
    }
    // Blocks until the thread has tried to take the lock. To be called once per object, as a
    // promise hands out its future a single time.
    bool Locked() { return locked_.get_future().get(); }
    void Release() {
        // Setting a promise twice throws, and the destructor calls this again after a test has
        // released early.
        if (!released_) release_.set_value();
        released_ = true;
    }

  private:
    std::promise<bool> locked_;
    std::promise<void> release_;
    bool released_ = false;
    std::thread thread_;
};

TEST_F(RecordTest, ASearchAnswersWhileAnotherConnectionWrites) {
    RecordSavedSubject(start.Folder(), start.PathOf("a.KSQ"), SubjectWith("1", "A", "", ""), "t");
    EXPECT_EQ(SqliteJournalMode(start.SqliteFile()), "wal");
    // Without the write-ahead log an exclusive writer locks every reader out until it commits.
    OtherWriter other(start.SqliteFile(), "BEGIN EXCLUSIVE");
    ASSERT_TRUE(other.Locked());
    // Opening the index is part of the test: it has to succeed while the other connection holds
    // the write lock.
    const PatientIndex index(ReadIndexSettings(IniPathInFolder(start.Folder())));
    const std::vector<IndexEntry> rows = index.Search({"", "", ""});
    ASSERT_EQ(rows.size(), 1u);  // what was committed, not the other's open transaction
    EXPECT_EQ(rows[0].PatientId, "1");
}

TEST_F(RecordTest, ASaveWaitsForAWriterThatHoldsTheIndexLongerThanOneBusyWait) {
    RecordSavedSubject(start.Folder(), start.PathOf("a.KSQ"), SubjectWith("1", "A", "", ""), "t");
    // IMMEDIATE takes the write lock at the start of the transaction, so the save below finds it
    // held.
    OtherWriter other(start.SqliteFile(), "BEGIN IMMEDIATE");
    ASSERT_TRUE(other.Locked());
    std::thread release([&] {
        // Longer than any single wait inside SQLite (a busy timeout of a few seconds at most).
        std::this_thread::sleep_for(std::chrono::seconds(6));
        other.Release();
    });
    const std::string error = ErrorOf([&] {
        RecordSavedSubject(start.Folder(), start.PathOf("b.KSQ"), SubjectWith("2", "B", "", ""), "t");
    });
    // Joined before the writer's destructor runs, so its own call to Release comes after the one
    // from this thread.
    release.join();
    EXPECT_EQ(error, "(no error)");
    // The first save, the row the other writer committed, and the save that waited for it.
    EXPECT_EQ(ReadSqliteTable(start.SqliteFile()).size(), 3u);
}

TEST_F(RecordTest, TheTimeOfWritingIsUtcInIso8601) {
    // No time is passed here, so the recorder supplies the present one.
    RecordSavedSubject(start.Folder(), start.PathOf("t.KSQ"), SubjectWith("1", "A", "", ""));
    const std::string written = ReadSqliteTable(start.SqliteFile()).at(0).at("WrittenAt");
    // Twenty characters is the form 2024-03-04T10:11:12Z: no fractions of a second and no numeric
    // offset.
    ASSERT_EQ(written.size(), 20u) << written;
    const QDateTime parsed = QDateTime::fromString(QString::fromStdString(written), Qt::ISODate);
    ASSERT_TRUE(parsed.isValid()) << written;
    EXPECT_EQ(parsed.timeSpec(), Qt::UTC);
    EXPECT_EQ(written.back(), 'Z');
    // secsTo is signed, so the absolute value allows five minutes either way.
    EXPECT_LE(std::llabs(parsed.secsTo(QDateTime::currentDateTimeUtc())), 300);
}

TEST_F(RecordTest, ACorruptDatabaseFileFailsWithItsNameAndStaysAsItWas) {
    const std::string garbage(4096, '\x5A');
    WriteBytes(start.SqliteFile(), garbage);
    const std::string error = ErrorOf([&] {
        RecordSavedSubject(start.Folder(), start.PathOf("a.KSQ"), SubjectWith("1", "A", "", ""), "t");
    });
    EXPECT_THAT(error, HasSubstr(start.SqliteFile()));
    EXPECT_THAT(error, HasSubstr("not a database"));
    // The unreadable file may be something the user still needs, so a failed save must not replace
    // it with a new index.
    EXPECT_EQ(ReadBytes(start.SqliteFile()), garbage);
}

TEST_F(RecordTest, ADatabasePathThatIsAFolderFails) {
    // A folder takes the very name the index file would have, so SQLite cannot open it.
    ASSERT_TRUE(QDir(QString::fromStdString(start.Folder())).mkdir("KESTO2.sqlite"));
    const std::string error = ErrorOf([&] {
        RecordSavedSubject(start.Folder(), start.PathOf("a.KSQ"), SubjectWith("1", "A", "", ""), "t");
    });
    EXPECT_THAT(error, HasSubstr(start.SqliteFile()));
    EXPECT_THAT(error, HasSubstr("failed"));
}

TEST_F(RecordTest, AMissingStartFolderFailsAndCreatesNothing) {
    // The slash matches the form of start.Folder(), to which a file name can be appended directly.
    const std::string missing = start.PathOf("gone") + "/";
    const std::string error = ErrorOf(
        [&] { RecordSavedSubject(missing, start.PathOf("a.KSQ"), SubjectWith("1", "A", "", ""), "t"); });
    EXPECT_THAT(error, HasSubstr(start.PathOf("gone/KESTO2.sqlite")));
    EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(start.PathOf("gone"))));
}

TEST_F(RecordTest, TheIniChoosesTheDatabase) {
    struct Case {
        std::string Ini;
        IndexSettings::Kind Kind;
        std::string Host, Name, User;
        int Port;
    };
    // Absent keys fall back to SQLite and port 5432. The driver's name is matched whatever its
    // case, QPSQL and PSQL both mean PostgreSQL, and blanks around the host are dropped.
    const std::vector<Case> cases = {
        {"", IndexSettings::Kind::Sqlite, "", "", "", 5432},
        {"[Information]\nDataPath=/data/\n", IndexSettings::Kind::Sqlite, "", "", "", 5432},
        {"[Database]\nDriver=SQLITE\n", IndexSettings::Kind::Sqlite, "", "", "", 5432},
        {"[Database]\nDriver=QPSQL\nHost=db.clinic\nPort=6543\nName=kesto\nUser=desk1\n",
         IndexSettings::Kind::Postgres, "db.clinic", "kesto", "desk1", 6543},
        {"[Database]\nDriver=psql\nHost= 10.0.0.5 \n", IndexSettings::Kind::Postgres, "10.0.0.5", "", "",
         5432},
    };
    for (const Case& c : cases) {
        WriteIni(c.Ini);
        const IndexSettings s = ReadIndexSettings(IniPathInFolder(start.Folder()));
        SCOPED_TRACE(c.Ini);
        EXPECT_EQ(s.Driver, c.Kind);
        // The SQLite path is filled in for the PostgreSQL cases as well.
        EXPECT_EQ(s.SqliteFile, start.SqliteFile());
        EXPECT_EQ(s.Host, c.Host);
        EXPECT_EQ(s.Name, c.Name);
        EXPECT_EQ(s.User, c.User);
        EXPECT_EQ(s.Port, c.Port);
    }
}

TEST_F(RecordTest, AnUnusableSettingNamesTheFileAndTheKey) {
    const std::string ini = IniPathInFolder(start.Folder());
    WriteIni("[Database]\nDriver=Paradox\n");
    std::string error = ErrorOf([&] { ReadIndexSettings(ini); });
    EXPECT_THAT(error, HasSubstr(ini));
    EXPECT_THAT(error, HasSubstr("Driver"));
    // The message shows the name in capitals although the ini has "Paradox", because it is quoted
    // after being converted for the comparison.
    EXPECT_THAT(error, HasSubstr("PARADOX"));

    // A number followed by other characters is refused as a whole, not read as 54.
    WriteIni("[Database]\nDriver=PSQL\nPort=54x\n");
    error = ErrorOf([&] { ReadIndexSettings(ini); });
    EXPECT_THAT(error, HasSubstr(ini));
    EXPECT_THAT(error, HasSubstr("Port"));

    // A failed save leaves no database behind.
    error = ErrorOf([&] {
        RecordSavedSubject(start.Folder(), start.PathOf("a.KSQ"), SubjectWith("1", "A", "", ""), "t");
    });
    EXPECT_THAT(error, HasSubstr("Port"));
    // The settings are read before a database is opened, so a bad one stops the save before SQLite
    // could create the file.
    EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(start.SqliteFile())));
}

TEST_F(RecordTest, AnUnreachableServerFailsWithTheServersNameAndNoPassword) {
    // Port 1 on loopback refuses at once.
    WriteIni("[Database]\nDriver=PSQL\nHost=127.0.0.1\nPort=1\nName=kesto\nUser=desk1\n");
    // PostgreSQL's client library takes the password from this variable, so the connection attempt
    // has one to leak although the ini names none.
    qputenv("PGPASSWORD", "sekrit-word");
    const std::string error = ErrorOf([&] {
        RecordSavedSubject(start.Folder(), start.PathOf("a.KSQ"), SubjectWith("1", "A", "", ""), "t");
    });
    // ErrorOf has caught the failure by now, so this runs before any check and later tests do not
    // inherit the variable.
    qunsetenv("PGPASSWORD");
    EXPECT_THAT(error, HasSubstr("PostgreSQL database \"kesto\" on 127.0.0.1:1"));
    EXPECT_THAT(error, HasSubstr("opening failed"));
    // Looking for a part of the word also catches a message that quotes the password cut short.
    EXPECT_EQ(error.find("sekrit"), std::string::npos) << error;
}

}  // namespace
