// The versions the index keeps of each subject file, on SQLite and PostgreSQL: kept on every changed
// save in the row's transaction, listed newest first, read back byte for byte, forgotten per file, and
// the table added to an index of the schema before.
#include "core/record_changes.h"
#include "index/index_backends.h"
#include "index/index_schema.h"
#include "index/index_test_support.h"
#include "index/patient_index.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QSysInfo>

#include <pwd.h>
#include <unistd.h>

#include <exception>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

using ::testing::HasSubstr;
using Rows = std::vector<std::vector<QVariant>>;

// Checks on both databases the history of contents that the index keeps beside its one row per
// file. A test builds a record with Subject, writes it with Saved, hands path and record to
// RecordSavedSubject or to a PatientIndex, and then reads the result back through Versions or by
// plain SQL on the fixture's own connection. A version is added only when the content differs from
// the latest one kept for that path, and many of the expected counts follow from this rule.
// RefuseVersionsOf makes the database itself reject chosen versions, which shows that row and
// version stand or fall together.
class VersionsTest : public IndexBackendTest {
  protected:
    // A subject with every answer given, written to its file as a save would.
    SubjectRecord Subject(const std::string& last) {
        // ID, first name and date are the same for every subject, so two records from here differ
        // only in the last name until a test changes more.
        SubjectRecord record = SubjectWith("V1", last, "Eino", "03/14/2024");
        record.FormA = 1;
        for (auto& condition : record.Responses)
            for (char& answer : condition) answer = 'C';
        return record;
    }
    // Touches the file alone, never the index. A second call with the same name overwrites the
    // file, so bytes needed later must be read before it.
    std::string Saved(const std::string& name, const SubjectRecord& record) {
        std::string path = start.PathOf(name);
        WriteSubjectFile(path, record);
        return path;
    }
    // The quotes matter on PostgreSQL, which folds unquoted names to lower case and would not find
    // these tables.
    int Count(const std::string& table) {
        return database.Query("SELECT COUNT(*) FROM \"" + table + "\"")[0][0].toInt();
    }
    // A database that refuses versions of files whose path holds `part`, as a full disk or a
    // constraint would.
    void RefuseVersionsOf(const std::string& part) {
        { const PatientIndex create(Settings()); }
        // Statements that return nothing give an empty result. A failed ASSERT here leaves only
        // this helper, not the test that called it.
        const Rows none;
        if (!Postgres()) {
            // The text of part goes straight into a LIKE pattern inside a quoted SQL string, so it
            // must hold no quote, % or _ unless a wildcard is meant.
            ASSERT_EQ(
                database.Query(R"(CREATE TRIGGER refuse BEFORE INSERT ON "KESTOVersions" WHEN NEW."FilePath")"
                               R"( LIKE '%)" +
                               part + R"(%' BEGIN SELECT RAISE(ABORT, 'versions refused'); END)"),
                none);
            return;
        }
        // PostgreSQL triggers need a function of their own. RETURN NEW lets all other rows
        // through; a NULL returned from a BEFORE row trigger would drop them without an error.
        ASSERT_EQ(database.Query(R"(CREATE FUNCTION refuse() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN)"
                                 R"( IF NEW."FilePath" LIKE '%)" +
                                 part +
                                 R"(%' THEN RAISE EXCEPTION 'versions refused'; END IF; RETURN NEW; END $$)"),
                  none);
        // FOR EACH ROW is needed because NEW holds the inserted row only in a row-level trigger.
        ASSERT_EQ(database.Query(R"(CREATE TRIGGER refuse BEFORE INSERT ON "KESTOVersions")"
                                 R"( FOR EACH ROW EXECUTE FUNCTION refuse())"),
                  none);
    }
};

TEST_P(VersionsTest, EachChangedSaveKeepsAVersionNamingWhatChanged) {
    SubjectRecord record = Subject("Nieminen");
    const std::string path = Saved("a.KSQ", record);
    EXPECT_TRUE(RecordSavedSubject(start.Folder(), path, record, "2024-05-01T09:00:00Z"));
    WriteTextField(record.LastName, "Virtanen");
    // Indexes count from 0 but the change text counts from 1: [0][2] is reported as "First 3" and
    // [1][11] as "Second 12". Subject set both answers to C, so A and N are real changes.
    record.Responses[0][2] = 'A';
    record.Responses[1][11] = 'N';
    // The file is rewritten as well, because the newest version is compared with the file's bytes
    // further down.
    WriteSubjectFile(path, record);
    EXPECT_TRUE(RecordSavedSubject(start.Folder(), path, record, "2024-05-01T09:05:00Z"));

    const PatientIndex index(Settings());
    const std::vector<SubjectVersion> versions = index.Versions(path);
    // An ASSERT, not an EXPECT, since the lines below index into the list.
    ASSERT_EQ(versions.size(), 2u);
    // Newest first, each with the bytes saved and their hash.
    EXPECT_EQ(versions[0].SavedAt, "2024-05-01T09:05:00Z");
    EXPECT_EQ(versions[0].Changes, "Last Name; First 3; Second 12");
    EXPECT_EQ(versions[0].Content, ReadBytes(path));
    EXPECT_EQ(versions[1].SavedAt, "2024-05-01T09:00:00Z");
    EXPECT_EQ(versions[1].Changes, "First version");
    EXPECT_EQ(versions[1].Content.size(), 592u);
    EXPECT_EQ(RecordOfVersion(versions[1]).LastName, std::string("Nieminen"));
    for (const SubjectVersion& v : versions) {
        EXPECT_EQ(v.FilePath, path);
        EXPECT_EQ(v.Kind, "save");
        EXPECT_EQ(v.ContentHash, Sha256Hex(v.Content));
        // SHA-256 gives 32 bytes, written as two hex digits each.
        EXPECT_EQ(v.ContentHash.size(), 64u);
        // Who, where and with what: the account, the host and this program.
        EXPECT_EQ(v.SavedBy, getpwuid(geteuid())->pw_name);
        EXPECT_EQ(v.SavedOn, QSysInfo::machineHostName().toStdString());
        EXPECT_EQ(v.ProgramVersion, KESTO_VERSION);
    }
    EXPECT_NE(versions[0].ContentHash, versions[1].ContentHash);
    // Ids grow with each version kept, so the newer one has the larger Id.
    EXPECT_LT(versions[1].Id, versions[0].Id);
    // The file's row is written in the same save.
    EXPECT_EQ(database.Query(R"(SELECT "PatientLastName", "WrittenAt" FROM "KESTOData")"),
              (Rows{{QVariant("Virtanen"), QVariant("2024-05-01T09:05:00Z")}}));
}

TEST_P(VersionsTest, TheSameContentSavedAgainKeepsNothingNew) {
    const SubjectRecord record = Subject("Nieminen");
    const std::string path = Saved("a.KSQ", record);
    EXPECT_TRUE(RecordSavedSubject(start.Folder(), path, record, "2024-05-01T09:00:00Z"));
    // Only the content is compared: a later time alone does not make a new version, and the call
    // reports that by returning false.
    EXPECT_FALSE(RecordSavedSubject(start.Folder(), path, record, "2024-05-01T10:00:00Z"));
    // Back to content an older version held is a change from the latest, so it is kept.
    SubjectRecord other = record;
    WriteTextField(other.FirstName, "Eeva");
    // The file still holds the first content here, so what is kept comes from the record passed in
    // and not from a fresh read of the file.
    EXPECT_TRUE(RecordSavedSubject(start.Folder(), path, other, "2024-05-01T11:00:00Z"));
    EXPECT_TRUE(RecordSavedSubject(start.Folder(), path, record, "2024-05-01T12:00:00Z"));
    EXPECT_FALSE(RecordSavedSubject(start.Folder(), path, record, "2024-05-01T13:00:00Z"));

    const std::vector<SubjectVersion> versions = PatientIndex(Settings()).Versions(path);
    // Five saves leave three versions, those of 09:00, 11:00 and 12:00; the other two repeated the
    // latest content.
    ASSERT_EQ(versions.size(), 3u);
    EXPECT_EQ(versions[0].Changes, "First Name");
    EXPECT_EQ(versions[0].SavedAt, "2024-05-01T12:00:00Z");
    // The same hash may stand twice under one path, so path and hash together cannot serve as a
    // unique key.
    EXPECT_EQ(versions[0].ContentHash, versions[2].ContentHash);
    // The row follows every save, kept version or not.
    EXPECT_EQ(database.Query(R"(SELECT "WrittenAt" FROM "KESTOData")")[0][0].toString(),
              "2024-05-01T13:00:00Z");
}

TEST_P(VersionsTest, SavesInTheSameSecondKeepTheirOrderAndKinds) {
    SubjectRecord record = Subject("A");
    const std::string path = Saved("a.KSQ", record);
    // One time for all three versions, so SavedAt cannot order them and the list has to fall back
    // on the order of writing.
    const std::string now = "2024-05-01T09:00:00Z";
    RecordSavedSubject(start.Folder(), path, record, StampAt(VersionKind::Save, now));
    WriteTextField(record.LastName, "B");
    RecordSavedSubject(start.Folder(), path, record, StampAt(VersionKind::Restore, now));
    PatientIndex index(Settings());
    WriteTextField(record.LastName, "C");
    // This goes through the open index and not through RecordSavedSubject, so it adds a version
    // without the row that a save would write.
    EXPECT_TRUE(index.KeepVersion(path, record, StampAt(VersionKind::Index, now)));

    std::vector<std::string> kinds;
    for (const SubjectVersion& v : index.Versions(path))
        kinds.push_back(v.Kind + " " + RecordOfVersion(v).LastName);
    EXPECT_EQ(kinds, (std::vector<std::string>{"index C", "restore B", "save A"}));
    // Keeping a version alone leaves the row as the last save wrote it.
    EXPECT_EQ(database.Query(R"(SELECT "PatientLastName" FROM "KESTOData")")[0][0].toString(), "B");
}

TEST_P(VersionsTest, OneConnectionKeepsEachVersionWithItsOwnStamp) {
    PatientIndex index(Settings());
    const std::string path = start.PathOf("a.KSQ");
    // Each stamp differs from the one before in a chosen way: not at all, in the kind, in the
    // time, and finally in everything. A value left over from an earlier call on the same
    // connection would therefore show up in the list.
    const VersionStamp stamps[] = {StampAt(VersionKind::Save, "2024-01-01T00:00:00Z"),
                                   StampAt(VersionKind::Save, "2024-01-01T00:00:00Z"),
                                   StampAt(VersionKind::Restore, "2024-01-01T00:00:00Z"),
                                   StampAt(VersionKind::Restore, "2024-02-02T00:00:00Z"),
                                   {"2024-03-03T00:00:00Z", "other", "desk-9", "9.9", VersionKind::Index}};
    // The bound must match the number of stamps. A new last name each time makes every content
    // differ from the latest, so each call has to return true.
    for (int n = 0; n < 5; ++n)
        ASSERT_TRUE(index.KeepVersion(path, Subject("N" + std::to_string(n)), stamps[n]));
    std::vector<std::string> kept;
    // User and host are cut to 5 and 6 characters, the lengths of "other" and "desk-9"; the
    // expected values below are cut in the same way, and shorter names are taken whole.
    for (const SubjectVersion& v : index.Versions(path))
        kept.push_back(RecordOfVersion(v).LastName + std::string(" ") + v.Kind + " " + v.SavedAt + " " +
                       v.SavedBy.substr(0, 5) + " " + v.SavedOn.substr(0, 6) + " " + v.ProgramVersion);
    const std::string user = std::string(getpwuid(geteuid())->pw_name).substr(0, 5);
    const std::string host = QSysInfo::machineHostName().toStdString().substr(0, 6);
    EXPECT_EQ(kept, (std::vector<std::string>{
                        "N4 index 2024-03-03T00:00:00Z other desk-9 9.9",
                        "N3 restore 2024-02-02T00:00:00Z " + user + " " + host + " " + KESTO_VERSION,
                        "N2 restore 2024-01-01T00:00:00Z " + user + " " + host + " " + KESTO_VERSION,
                        "N1 save 2024-01-01T00:00:00Z " + user + " " + host + " " + KESTO_VERSION,
                        "N0 save 2024-01-01T00:00:00Z " + user + " " + host + " " + KESTO_VERSION,
                    }));
}

// Two writers keeping versions of one file at once, each on its own connection, each content
// alternating: whoever keeps a content compares it with the other's latest, so no content follows
// itself in the list.
TEST_P(VersionsTest, TwoWritersOfOneFileNeverKeepTheSameContentTwiceInARow) {
    const std::string path = Saved("a.KSQ", Subject("A"));
    const SubjectRecord contents[2] = {Subject("Nieminen"), Subject("Virtanen")};
    constexpr int Saves = 60;
    // One slot for each thread, so the writers need no lock; they are read only after both threads
    // have been joined.
    std::string failures[2];
    {
        // A jthread joins when it is destroyed, so the end of this block waits for both writers
        // before the checks begin.
        std::vector<std::jthread> writers;
        writers.reserve(2);
        // The number w is captured by value, as the loop changes it while the threads run. With (n
        // + w) % 2 writer 0 starts with Nieminen and writer 1 with Virtanen, so at the same step
        // they offer different contents.
        for (int w = 0; w < 2; ++w)
            writers.emplace_back([&, w] {
                // An exception that left the thread's function would end the whole program, so its
                // text is carried out to the checks instead.
                try {
                    PatientIndex index(Settings());
                    for (int n = 0; n < Saves; ++n)
                        index.KeepVersion(path, contents[(n + w) % 2],
                                          StampAt(VersionKind::Save, "2024-05-01T09:00:00Z"));
                } catch (const std::exception& e) {
                    failures[w] = e.what();
                }
            });
    }
    EXPECT_EQ(failures[0], "");
    EXPECT_EQ(failures[1], "");
    const std::vector<SubjectVersion> versions = PatientIndex(Settings()).Versions(path);
    // How many versions are kept depends on how the writers interleave, so only a lower bound is
    // fixed; with fewer than two there would be no neighbours to compare.
    ASSERT_GE(versions.size(), 2u);
    for (std::size_t i = 1; i < versions.size(); ++i)
        EXPECT_NE(versions[i].Content, versions[i - 1].Content)
            << "versions " << versions[i - 1].Id << " and " << versions[i].Id << " hold the same content";
}

TEST_P(VersionsTest, AVersionReadBackByItsIdHoldsTheExactBytes) {
    SubjectRecord record = Subject("Exact");
    // "Exact" ends after five characters, so index 10 lies behind the terminator. Rebuilding the
    // content from the visible text would lose this byte.
    record.LastName[10] = 'x';  // a stale byte after the text's end
    record.Scores(1, 2).Mean = 12.5f;
    const std::string path = Saved("exact.KSQ", record);
    // Taken now, because the second save below writes over the same file.
    const std::string bytes = ReadBytes(path);
    RecordSavedSubject(start.Folder(), path, record, "t1");
    WriteTextField(record.LastName, "Later");
    RecordSavedSubject(start.Folder(), Saved("exact.KSQ", record), record, "t2");

    const PatientIndex index(Settings());
    // The list runs newest first, so its last element is the first version kept.
    const long long first = index.Versions(path).back().Id;
    const std::optional<SubjectVersion> version = index.VersionWithId(first);
    // Stops the test here if nothing was found, since the lines below dereference the optional.
    ASSERT_TRUE(version);
    EXPECT_EQ(version->Content, bytes);
    EXPECT_EQ(version->ContentHash, Sha256Hex(bytes));
    EXPECT_EQ(version->FilePath, path);
    // Only two versions exist in this index, so an Id this far past the first belongs to none and
    // gives an empty optional.
    EXPECT_FALSE(index.VersionWithId(first + 1000));
}

TEST_P(VersionsTest, ForgettingAFileDeletesItsVersionsAndNoOthers) {
    // File a's versions alone hold the marker.
    SubjectRecord marked = Subject("A"), plain = Subject("A");
    WriteTextField(marked.Comments, "MARKER-OF-A-ONLY");
    const std::string a = Saved("a.KSQ", marked), b = Saved("b.KSQ", plain);
    // A file whose name the escaping touches is forgotten by the same name.
    const std::string odd = Saved("100%\xE9.KSQ", plain);
    RecordSavedSubject(start.Folder(), a, marked, "t1");
    for (const std::string& path : {b, odd}) RecordSavedSubject(start.Folder(), path, plain, "t1");
    WriteTextField(marked.LastName, "B");
    WriteTextField(plain.LastName, "B");
    RecordSavedSubject(start.Folder(), a, marked, "t2");
    for (const std::string& path : {b, odd}) RecordSavedSubject(start.Folder(), path, plain, "t2");

    PatientIndex index(Settings());
    // The return value is the number of versions deleted: two saves with different content were
    // made for each file.
    EXPECT_EQ(index.ForgetVersions(a), 2u);
    EXPECT_TRUE(index.Versions(a).empty());
    EXPECT_EQ(index.Versions(b).size(), 2u);
    EXPECT_EQ(index.ForgetVersions(odd), 2u);
    // Forgetting a file that has no versions left is no error and reports zero.
    EXPECT_EQ(index.ForgetVersions(a), 0u);
    // Three files with two versions each make six; a and the odd name lost theirs, so the two of b
    // remain.
    EXPECT_EQ(Count("KESTOVersions"), 2);
    EXPECT_EQ(Count("KESTOData"), 3);  // the files' rows stay
    // SQLite may leave deleted bytes in free pages and in the write-ahead log. The index is still
    // open at this point, so the check does not lean on any clean-up done when it closes.
    if (!Postgres()) {
        // Nothing of the forgotten content lingers in the database file or its log.
        for (const std::string& file : {start.SqliteFile(), start.SqliteFile() + "-wal"})
            EXPECT_EQ(ReadBytes(file).find("MARKER-OF-A-ONLY"), std::string::npos) << file;
    }
    // A save after forgetting starts afresh.
    EXPECT_TRUE(RecordSavedSubject(start.Folder(), a, marked, "t3"));
    // With the history gone there is nothing to compare with, so this counts as a first version
    // although the index still has the file's row.
    EXPECT_EQ(index.Versions(a).at(0).Changes, "First version");
}

TEST_P(VersionsTest, ARefusedVersionKeepsTheRowOutTooAndTheMessageSaysSo) {
    RefuseVersionsOf("refused");
    const SubjectRecord record = Subject("A");
    const std::string refused = Saved("refused.KSQ", record);
    // Stays empty if nothing is thrown, and then the message checks below fail, so a missing
    // exception does not go unnoticed.
    std::string error;
    try {
        RecordSavedSubject(start.Folder(), refused, record, "t");
    } catch (const std::runtime_error& e) {
        error = e.what();
    }
    EXPECT_THAT(error, HasSubstr("versions refused"));
    EXPECT_THAT(error, HasSubstr("The file was saved"));
    EXPECT_THAT(error, HasSubstr("version of it was not recorded"));
    EXPECT_EQ(Count("KESTOData"), 0);  // one transaction: no row without its version
    // The file was written before the index was asked, and the refusal leaves it at its full size.
    EXPECT_EQ(ReadBytes(refused).size(), 592u);

    // In a batch only the refused file stays out, row and version alike.
    const std::string kept = Saved("kept.KSQ", record);
    PatientIndex index(Settings());
    // Unlike the single save above, a batch does not throw for a refused file: it reports the file
    // in Problems and goes on with the rest.
    const RecordedBatch batch = index.RecordManyWithVersions(
        {{EntryFromRecord(kept, record), record}, {EntryFromRecord(refused, record), record}},
        StampAt(VersionKind::Index, "t"));
    ASSERT_EQ(batch.Problems.size(), 1u);
    EXPECT_EQ(batch.Problems[0].FilePath, refused);
    EXPECT_EQ(batch.VersionsKept, 1u);
    EXPECT_EQ(database.Query(R"(SELECT "FilePath" FROM "KESTOData")"),
              (Rows{{QVariant(QString::fromStdString(kept))}}));
    EXPECT_EQ(index.Versions(kept).size(), 1u);
    EXPECT_EQ(index.Versions(kept)[0].Kind, "index");
}

// A batch reads the files' latest versions a few hundred at once: each file is still compared with its
// own, across the lists' boundaries and in the padding of the last, shorter one.
TEST_P(VersionsTest, ABatchComparesEveryFileWithItsOwnLatestVersion) {
    // Far more files than are read at once. Of the numbers 0 to 1200, 401 are divisible by 3, 400
    // leave 1 and 400 leave 2.
    constexpr int Files = 1201;
    // These files do not exist on disk; a batch works from the entries and records it is given.
    const auto path = [&](int n) { return "/clinic/" + std::to_string(n) + ".KSQ"; };
    const auto content = [&](int n, const std::string& last) {
        SubjectRecord record = Subject(last);
        // The ID carries the file's number, so content that ended up under another path can be
        // recognised below.
        WriteTextField(record.SubjectId, "P" + std::to_string(n));
        return record;
    };
    // Files n % 3 == 0 have no version yet; the others have one.
    std::vector<VersionedEntry> baseline;
    // Skips the multiples of 3, which leaves 800 entries, each of which must gain a version.
    for (int n = 0; n < Files; ++n)
        if (n % 3 != 0)
            baseline.push_back({EntryFromRecord(path(n), content(n, "Before")), content(n, "Before")});
    PatientIndex index(Settings());
    EXPECT_EQ(index.RecordManyWithVersions(baseline, StampAt(VersionKind::Index, "t1")).VersionsKept,
              baseline.size());

    // Then: new files get their first version, unchanged ones none, changed ones one naming the change.
    std::vector<VersionedEntry> again;
    int expected = 0;
    for (int n = 0; n < Files; ++n) {
        // Only the files with remainder 2 change their last name; the others offer "Before" once
        // more.
        const SubjectRecord record = content(n, n % 3 == 2 ? "After" : "Before");
        again.push_back({EntryFromRecord(path(n), record), record});
        // Counts 401 first versions and 400 changed ones, so 801 in all; the 400 files with
        // remainder 1 add nothing.
        expected += n % 3 == 1 ? 0 : 1;
    }
    const RecordedBatch recorded = index.RecordManyWithVersions(again, StampAt(VersionKind::Index, "t2"));
    EXPECT_TRUE(recorded.Problems.empty());
    EXPECT_EQ(recorded.VersionsKept, std::size_t(expected));
    // 800 from the first batch and 801 from the second make 1601.
    EXPECT_EQ(Count("KESTOVersions"), int(baseline.size()) + expected);
    // Samples the start, both sides of 500 and 1000, and the very end, with all three remainders
    // among them.
    for (const int n : {0, 1, 2, 498, 499, 500, 501, 502, 999, 1000, 1001, 1198, 1199, 1200}) {
        std::vector<std::string> kept;
        for (const SubjectVersion& v : index.Versions(path(n)))
            kept.push_back(v.SavedAt + " " + v.Changes + " " + RecordOfVersion(v).LastName);
        const std::vector<std::string> wanted =
            n % 3 == 0   ? std::vector<std::string>{"t2 First version Before"}
            : n % 3 == 1 ? std::vector<std::string>{"t1 First version Before"}
                         : std::vector<std::string>{"t2 Last Name After", "t1 First version Before"};
        EXPECT_EQ(kept, wanted) << n;
        EXPECT_EQ(RecordOfVersion(index.Versions(path(n)).at(0)).SubjectId, "P" + std::to_string(n));
    }
    // Each row is its own file's, and every content kept is the one given for its file.
    const Rows rows = database.Query(R"(SELECT "FilePath", "PatientID", "PatientLastName" FROM "KESTOData")");
    ASSERT_EQ(rows.size(), std::size_t(Files));
    for (const std::vector<QVariant>& row : rows) {
        const std::string id = row[1].toString().toStdString();
        // The ID leads back to the path: "P17" without its first letter is 17, which gives
        // /clinic/17.KSQ.
        EXPECT_EQ(row[0].toString().toStdString(), path(std::stoi(id.substr(1)))) << id;
        EXPECT_EQ(row[2].toString().toStdString(), std::stoi(id.substr(1)) % 3 == 2 ? "After" : "Before")
            << id;
    }
    // Pairs each version of the second batch with the row of the same path and counts those whose
    // bytes lack the row's ID. Both position and instr return 0 when nothing is found, and the ID
    // is turned into bytes first because Content is binary.
    const Rows mismatched = database.Query(
        R"(SELECT COUNT(*) FROM "KESTOVersions" AS v JOIN "KESTOData" AS d ON d."FilePath" = v."FilePath")"
        R"( WHERE v."SavedAt" = 't2' AND )" +
        std::string(Postgres() ? R"(position(convert_to(d."PatientID", 'UTF8') in v."Content") = 0)"
                               : R"(instr(v."Content", CAST(d."PatientID" AS BLOB)) = 0)"));
    EXPECT_EQ(mismatched[0][0].toInt(), 0);
}

// A file named more than once in a batch is compared the second time with what the first kept.
TEST_P(VersionsTest, AFileNamedTwiceInABatchIsComparedWithItsEarlierEntry) {
    const std::string a = start.PathOf("a.KSQ"), b = start.PathOf("b.KSQ");
    const SubjectRecord one = Subject("One"), two = Subject("Two");
    PatientIndex index(Settings());
    // With enough other files after them that rows and versions alike would go many to a statement.
    std::vector<VersionedEntry> batch;
    // File a comes four times, as One, One, Two, Two, with b in between. Only the first One and
    // the first Two differ from what was kept just before, so a gains two versions.
    for (const auto& [file, record] : {std::pair{a, one}, {b, one}, {a, one}, {a, two}, {a, two}})
        batch.push_back({EntryFromRecord(file, record), record});
    for (int n = 0; n < 60; ++n) {
        const std::string other = start.PathOf("other" + std::to_string(n) + ".KSQ");
        batch.push_back({EntryFromRecord(other, one), one});
    }
    const RecordedBatch recorded = index.RecordManyWithVersions(batch, StampAt(VersionKind::Index, "t"));
    EXPECT_TRUE(recorded.Problems.empty());
    // Two for a, one for b and 60 for the other files.
    EXPECT_EQ(recorded.VersionsKept, 63u);
    std::vector<std::string> kept;
    for (const SubjectVersion& v : index.Versions(a))
        kept.push_back(v.Changes + " " + RecordOfVersion(v).LastName);
    EXPECT_EQ(kept, (std::vector<std::string>{"Last Name Two", "First version One"}));
    EXPECT_EQ(index.Versions(b).size(), 1u);
    // The last entry for a path decides its row, so a shows Two although One came first.
    // Placeholders spare the paths any quoting.
    EXPECT_EQ(database.Query(R"(SELECT "PatientLastName" FROM "KESTOData" WHERE "FilePath" IN (?, ?))"
                             R"( ORDER BY "FilePath")",
                             {QString::fromStdString(a), QString::fromStdString(b)}),
              (Rows{{QVariant("Two")}, {QVariant("One")}}));
}

TEST_P(VersionsTest, AVersionTheDatabaseRefusesNeverShowsItsContentInTheMessage) {
    { const PatientIndex create(Settings()); }
    // A constraint of the database's own, whose refusal PostgreSQL explains by repeating the row.
    const Rows none;
    // Every version is refused, as its content is far longer than 10 bytes. The SQLite trigger
    // imitates the wording of a failed CHECK, so both databases name "small".
    ASSERT_EQ(
        database.Query(
            Postgres() ? R"(ALTER TABLE "KESTOVersions" ADD CONSTRAINT small CHECK (length("Content") < 10))"
                       : R"(CREATE TRIGGER small BEFORE INSERT ON "KESTOVersions")"
                         R"( BEGIN SELECT RAISE(ABORT, 'CHECK constraint failed: small'); END)"),
        none);
    // Name and comment both begin with "Secret", so a single search of the message covers the two
    // fields.
    SubjectRecord record = Subject("Secretname");
    WriteTextField(record.Comments, "Secret comment");
    const std::string path = Saved("x.KSQ", record);
    std::string error;
    try {
        RecordSavedSubject(start.Folder(), path, record, "t");
    } catch (const std::runtime_error& e) {
        error = e.what();
    }
    // The message must still name the constraint, or nobody could tell why the version was
    // refused.
    EXPECT_THAT(error, HasSubstr("small"));
    EXPECT_THAT(error, HasSubstr("was not recorded"));
    EXPECT_EQ(error.find("Secret"), std::string::npos) << error;
    // DETAIL is the label under which PostgreSQL repeats the failing row.
    EXPECT_EQ(error.find("DETAIL"), std::string::npos) << error;
}

TEST_P(VersionsTest, AnIndexOfTheSchemaBeforeGainsTheTableAndKeepsEveryRow) {
    // The index as the version before this one left it: its table, its indexes, schema 1, rows.
    const Rows none;
    // Built by hand before any PatientIndex is opened on this database, because opening one would
    // create the current schema at once. The columns missing here, such as Form, come from the
    // step run next.
    ASSERT_EQ(database.Query(R"(CREATE TABLE "KESTOData"("FilePath" TEXT PRIMARY KEY, "PatientID" TEXT,)"
                             R"( "PatientLastName" TEXT, "PatientFirstName" TEXT, "TestDate" TEXT,)"
                             R"( "PatientIDFolded" TEXT, "PatientLastNameFolded" TEXT, "WrittenAt" TEXT))"),
              none);
    // Only step 1 is run, so the later steps are left for the upgrade under test.
    for (const SchemaStep& step : SchemaSteps()) {
        if (step.Version != 1) continue;
        for (const QString& statement : step.Statements(Postgres()))
            ASSERT_EQ(database.Query(statement.toStdString()), none);
    }
    if (Postgres()) {
        // A primary key that the CHECK allows only to be TRUE limits the table to a single row.
        ASSERT_EQ(
            database.Query(R"(CREATE TABLE "KESTOSchemaVersion"("Only" BOOLEAN PRIMARY KEY DEFAULT TRUE)"
                           R"( CHECK ("Only"), "Version" INTEGER NOT NULL))"),
            none);
        ASSERT_EQ(database.Query(R"(INSERT INTO "KESTOSchemaVersion" VALUES (TRUE, 1))"), none);
    } else {
        ASSERT_EQ(database.Query("PRAGMA user_version = 1"), none);
    }
    SubjectRecord record = Subject("Old");
    const std::string old = Saved("old.KSQ", record);
    // Row 0 belongs to a file that exists; the other two name files that do not, and their rows
    // must survive the upgrade as well.
    for (int n = 0; n < 3; ++n)
        ASSERT_EQ(
            database.Query(
                R"(INSERT INTO "KESTOData"("FilePath", "PatientID", "PatientLastName", "Form",)"
                R"( "FirstGlobal") VALUES (?, ?, 'Old', 'A', 50.5))",
                {QString::fromStdString(n == 0 ? old : "/gone/" + std::to_string(n)), QString("P%1").arg(n)}),
            none);
    // Sorted by path, since without ORDER BY the rows could come back in another order and the
    // comparison would mean nothing.
    const Rows before = database.Query(R"(SELECT * FROM "KESTOData" ORDER BY "FilePath")");

    { const PatientIndex upgrade(Settings()); }
    const Rows version = Postgres() ? database.Query(R"(SELECT "Version" FROM "KESTOSchemaVersion")")
                                    : database.Query("PRAGMA user_version");
    EXPECT_EQ(version[0][0].toInt(), CurrentSchemaVersion());  // every later step ran as well
    // The index started at 1, so this makes sure that at least one step was left to run.
    EXPECT_GE(CurrentSchemaVersion(), 2);
    // With SELECT * a column added to the table would show as well, so the rows must match in
    // shape and not only in value.
    EXPECT_EQ(database.Query(R"(SELECT * FROM "KESTOData" ORDER BY "FilePath")"), before);
    // Upgrading invents no history: rows that were there before get no version until their file is
    // next saved.
    EXPECT_EQ(Count("KESTOVersions"), 0);
    // Each database is asked for the index's own definition, which lists the quoted columns in
    // order; path comes first, then time.
    const Rows index = Postgres() ? database.Query(
                                        "SELECT indexdef FROM pg_indexes WHERE tablename = 'KESTOVersions'"
                                        " AND indexname = 'KESTOVersionsFilePathSavedAt'")
                                  : database.Query(
                                        "SELECT sql FROM sqlite_master WHERE name = "
                                        "'KESTOVersionsFilePathSavedAt'");
    ASSERT_EQ(index.size(), 1u);
    EXPECT_THAT(index[0][0].toString().toStdString(), HasSubstr(R"("FilePath", "SavedAt")"));

    // The upgraded index keeps versions from the next save on.
    WriteTextField(record.LastName, "New");
    EXPECT_TRUE(RecordSavedSubject(start.Folder(), Saved("old.KSQ", record), record, "t"));
    EXPECT_EQ(Count("KESTOVersions"), 1);
    // The save updated the row of old.KSQ, so there are still three.
    EXPECT_EQ(Count("KESTOData"), 3);
}

TEST_P(VersionsTest, ContentIsStoredAsBinary) {
    SubjectRecord record = Subject("Bin");
    // A zero byte and bytes of 0xFF are what a text column would cut short or refuse.
    record.Comments[200] = '\0';
    record.Scores(0, 0).Count = -1;  // 0xFF bytes
    const std::string path = Saved("bin.KSQ", record);
    RecordSavedSubject(start.Folder(), path, record, "t");
    // For binary values length counts bytes in both databases, so the full 592 must come back.
    const Rows rows = database.Query(
        Postgres() ? R"(SELECT pg_typeof("Content")::text, length("Content") FROM "KESTOVersions")"
                   : R"(SELECT typeof("Content"), length("Content") FROM "KESTOVersions")");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0][0].toString(), Postgres() ? "bytea" : "blob");
    EXPECT_EQ(rows[0][1].toInt(), 592);
    EXPECT_EQ(PatientIndex(Settings()).Versions(path).at(0).Content, ReadBytes(path));
}

INSTANTIATE_TEST_SUITE_P(Databases, VersionsTest, ::testing::Values(Backend::Sqlite, Backend::Postgres),
                         BackendName);

// The hash the index keeps is the standard SHA-256: the same as Qt's for every length around the
// block and padding boundaries, and for a subject file's 592 bytes.
TEST(ContentHash, IsTheStandardSha256) {
    std::string bytes;
    // Padding takes one byte and an 8-byte length, so 55 bytes still fit one 64-byte block and 56
    // need a second. Running through every length crosses that edge in block after block.
    for (int length = 0; length <= 700; ++length) {
        const QByteArray expected =
            QCryptographicHash::hash(QByteArray::fromStdString(bytes), QCryptographicHash::Sha256).toHex();
        ASSERT_EQ(Sha256Hex(bytes), expected.toStdString()) << length;
        // Added after the check, so the string holds exactly length bytes when it is hashed. The
        // values run 7, 138, 13 and so on; as 131 is odd, all 256 byte values occur before any
        // repeats.
        bytes += static_cast<char>((length * 131 + 7) % 256);
    }
}

}  // namespace
