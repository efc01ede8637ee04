// The visits of one patient on SQLite and PostgreSQL: order, values as kesto-cli score --json gives them,
// missing files.
#include "index/index_backends.h"
#include "index/index_schema.h"
#include "index/index_test_support.h"
#include "index/patient_index.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <fcntl.h>
#include <sys/stat.h>

#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

namespace {

using ::testing::HasSubstr;

// The patient of every visit here.
const VisitPerson Aino{"Virtanen", "Aino", "Dr. Imaginary"};

// `kesto-cli score --json` of the files, by file.
std::map<std::string, QJsonObject> ScoreJson(const std::vector<std::string>& files) {
    QStringList args = {"score", "--json"};
    for (const std::string& f : files) args << QString::fromStdString(f);
    std::map<std::string, QJsonObject> byFile;
    for (const QJsonValue v : QJsonDocument::fromJson(QByteArray::fromStdString(Cli(args).Out)).array())
        byFile[v["file"].toString().toStdString()] = v.toObject();
    return byFile;
}

class VisitsTest : public IndexBackendTest {
  protected:
    // Saves a file and records it as the main window does after a save.
    std::string Save(const std::string& name, const SubjectRecord& record, int year, unsigned month,
                     unsigned day) {
        std::string path = start.PathOf(name);
        WriteSubjectFile(path, record);
        SetModified(path, year, month, day);
        RecordSavedSubject(start.Folder(), path, record, "t");
        return path;
    }
};

TEST_P(VisitsTest, AreOldestFirstWithTheValuesOfTheScoreCommandAndMissingFilesMarked) {
    // Saved in another order than their test dates; two dates that are no calendar day, ordered by
    // when their files were written; one file deleted after it was recorded.
    const std::string march = Save("march.KSQ", Visit("EX-1", Aino, "03/15/2024", 1, 1, 0, 1), 2024, 3, 15);
    const std::string odd = Save("odd.KSQ", Visit("ex-1", Aino, "sometime", 2, 0, 1, 1), 2024, 5, 1);
    const std::string january =
        Save("january.KSQ", Visit("EX-1", Aino, "01/02/2023", 3, 0, 0, 0), 2023, 1, 2);
    const std::string july = Save("july.KSQ", Visit("Ex-1", Aino, "2023-07-30", 4, 1, 1, 1), 2023, 7, 30);
    const std::string odder = Save("odder.KSQ", Visit("EX-1", Aino, "02/30/2024", 5, 1, 0, 1), 2022, 1, 1);
    const std::string gone = Save("gone.KSQ", Visit("EX-1", Aino, "06/06/2022", 6, 1, 0, 1), 2022, 6, 6);
    Save("other.KSQ", Visit("EX-10", Aino, "01/01/2020", 7, 1, 0, 1), 2020, 1, 1);  // another patient
    const std::map<std::string, QJsonObject> scored = ScoreJson({march, odd, january, july, odder, gone});
    ASSERT_EQ(scored.size(), 6u);
    ASSERT_TRUE(std::filesystem::remove(gone));

    PatientIndex index(Settings());
    const std::vector<PatientVisit> visits = index.Visits("ex-1");
    std::vector<std::string> order;
    order.reserve(visits.size());
    for (const PatientVisit& v : visits) order.push_back(v.FilePath);
    EXPECT_EQ(order, (std::vector<std::string>{gone, january, july, march, odder, odd}));
    ASSERT_EQ(visits.size(), 6u);

    EXPECT_EQ(visits[0].TestDateIso, "2022-06-06");
    EXPECT_EQ(visits[1].TestDateIso, "2023-01-02");
    EXPECT_EQ(visits[2].TestDateIso, "2023-07-30");
    EXPECT_EQ(visits[4].TestDateIso, std::nullopt);
    EXPECT_EQ(visits[4].FileModifiedAt, "2022-01-01T10:00:00Z");
    EXPECT_EQ(visits[5].FileModifiedAt, "2024-05-01T10:00:00Z");
    for (const PatientVisit& v : visits) {
        SCOPED_TRACE(v.FilePath);
        EXPECT_EQ(v.FileMissing, v.FilePath == gone);
        EXPECT_TRUE(v.Recorded);  // the deleted file's row keeps what was recorded
        EXPECT_EQ(v.LastName, "Virtanen");
        EXPECT_EQ(v.FirstName, "Aino");
        EXPECT_EQ(v.BirthDate, "02/03/1950");
        EXPECT_EQ(v.Clinician, "Dr. Imaginary");
        const QJsonObject& json = scored.at(v.FilePath);
        EXPECT_EQ(std::string(1, v.Form), json["form"].toString().toStdString());
        EXPECT_EQ(v.TestType == 0 ? "UnaidedAided" : "AidCompare", json["testType"].toString().toStdString());
        EXPECT_EQ(v.FirstEnabled, json["firstEnabled"].toInt());
        EXPECT_EQ(v.SecondEnabled, json["secondEnabled"].toInt());
        const char* const rows[] = {"First", "Second", "Change"};
        const char* const subscales[] = {"EC", "RV", "BN", "AV"};
        for (int r = 0; r < 3; ++r) {
            const QJsonObject row = json["scores"].toObject()[QString(rows[r])].toObject();
            for (int s = 0; s < 4; ++s) {
                const QJsonObject cell = row[QString(subscales[s])].toObject();
                EXPECT_EQ(v.Scores.Count[r][s], cell["count"].toInt()) << rows[r] << subscales[s];
                // The command prints the float mean in its shortest form, which reads back exactly.
                EXPECT_EQ(static_cast<float>(v.Scores.Mean[r][s]),
                          static_cast<float>(cell["mean"].toDouble()))
                    << rows[r] << subscales[s];
            }
            EXPECT_EQ(v.Scores.Global[r], row["global"].toDouble()) << rows[r];
        }
    }
    EXPECT_GT(visits[1].Scores.Count[0][0], 0);  // the answers gave real scores

    // Exactly the folded ID: no prefix, no wildcards.
    EXPECT_EQ(index.Visits("EX-10").size(), 1u);
    EXPECT_TRUE(index.Visits("EX-").empty());
    EXPECT_TRUE(index.Visits("EX-_").empty());
    EXPECT_TRUE(index.Visits("%").empty());
    EXPECT_TRUE(index.Visits("nobody").empty());

    // The deleted file's row is still there.
    EXPECT_EQ(database.Query(R"(SELECT COUNT(*) FROM "KESTOData")")[0][0].toInt(), 7);
}

TEST_P(VisitsTest, AFileChangedSinceItWasRecordedIsReadAgainAndItsRowUpdated) {
    const std::string path = Save("a.KSQ", Visit("P7", Aino, "01/01/2024", 1, 1, 0, 1), 2024, 1, 1);
    // Written again by an older copy of the program, which left the index as it was.
    const SubjectRecord changed = Visit("P7", Aino, "02/02/2024", 9, 0, 1, 1);
    WriteSubjectFile(path, changed);
    SetModified(path, 2024, 2, 2);

    PatientIndex index(Settings());
    const std::vector<PatientVisit> visits = index.Visits("p7", "2024-02-03T00:00:00Z");
    ASSERT_EQ(visits.size(), 1u);
    EXPECT_EQ(visits[0].TestDate, "02/02/2024");
    EXPECT_EQ(visits[0].Form, 'B');
    EXPECT_EQ(visits[0].FileModifiedAt, "2024-02-02T10:00:00Z");
    const auto row = database.Query(R"(SELECT "TestDateIso", "Form", "WrittenAt" FROM "KESTOData")");
    ASSERT_EQ(row.size(), 1u);
    EXPECT_EQ(row[0][0].toString(), "2024-02-02");
    EXPECT_EQ(row[0][1].toString(), "B");
    EXPECT_EQ(row[0][2].toString(), "2024-02-03T00:00:00Z");

    // A file that now names another patient leaves this one's visits.
    WriteSubjectFile(path, Visit("P8", Aino, "03/03/2024", 9, 0, 1, 1));
    SetModified(path, 2024, 3, 3);
    EXPECT_TRUE(index.Visits("P7").empty());
    EXPECT_EQ(index.Visits("P8").size(), 1u);
}

// A file replaced within the second it was recorded in is read again by the next history: changed in
// place half a second later, or another file renamed over it with the very same time.
TEST_P(VisitsTest, AFileReplacedWithinTheSameSecondIsReadAgain) {
    struct Case {
        const char* Name;
        long Nanoseconds;  // of the replacement's time; the first file's are 100000000
        bool Renamed;
    };
    const Case cases[] = {{"written again in place", 600000000, false},
                          {"another file renamed over it", 100000000, true}};
    const auto setTime = [](const std::string& path, long nanoseconds) {
        const timespec times[2] = {{0, UTIME_OMIT}, {1714555800, nanoseconds}};  // 2024-05-01 09:30:00 UTC
        ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
    };
    PatientIndex index(Settings());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        const std::string id = c.Renamed ? "R2" : "R1";
        const std::string path = start.PathOf(id + ".KSQ");
        const SubjectRecord before = Visit(id, Aino, "01/01/2024", 1, 1, 0, 1);
        WriteSubjectFile(path, before);
        setTime(path, 100000000);
        RecordSavedSubject(start.Folder(), path, before, "t");

        const SubjectRecord after = Visit(id, Aino, "02/02/2024", 2, 1, 0, 1);
        if (c.Renamed) {
            WriteSubjectFile(path + ".new", after);
            setTime(path + ".new", c.Nanoseconds);
            std::filesystem::rename(path + ".new", path);
        } else {
            WriteSubjectBytes(path, after);  // the same file, rewritten
            setTime(path, c.Nanoseconds);
        }
        const std::vector<PatientVisit> visits = index.Visits(id);
        ASSERT_EQ(visits.size(), 1u);
        EXPECT_EQ(visits[0].TestDate, "02/02/2024");
        EXPECT_EQ(visits[0].FileModifiedAt, "2024-05-01T09:30:00Z");
    }
}

TEST_P(VisitsTest, TheLookupSeeksOnTheIndexOfTheFoldedId) {
    std::vector<IndexEntry> entries;
    entries.reserve(3000);
    for (int n = 0; n < 3000; ++n)
        entries.push_back({"/clinic/" + std::to_string(n) + ".KSQ", "P" + std::to_string(n / 3), "Name", "",
                           "", std::nullopt});
    {
        PatientIndex index(Settings());
        ASSERT_TRUE(index.RecordMany(entries, "t").empty());
    }
    if (Postgres()) database.Query(R"(ANALYZE "KESTOData")");
    const std::string plan = database.Plan(VisitsStatement().toStdString(), {QString("p123")});
    std::cout << BackendName({GetParam(), 0}) << " plan of the visits of one patient:\n" << plan;
    EXPECT_THAT(plan, HasSubstr("KESTODataPatientIDFolded"));
}

INSTANTIATE_TEST_SUITE_P(Databases, VisitsTest, ::testing::Values(Backend::Sqlite, Backend::Postgres),
                         BackendName);

}  // namespace
