// The real kesto-cli's history command over real subject files in an SQLite and a PostgreSQL index: the
// visits' order, their values against `kesto-cli score --json`, missing files, the three output forms,
// the chart and the refusals.
#include "index/index_backends.h"
#include "index/index_test_support.h"
#include "index/patient_index.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

using ::testing::HasSubstr;
namespace fs = std::filesystem;

// The patient of these visits under the last name given.
VisitPerson Eva(const std::string& last) {
    // Only the last name varies, so a visit under a changed name can be told from the others while
    // the first name and clinician stay equal.
    return {last, "Eva", "Dr. Berg"};
}

// A closing newline adds no empty line, and empty text gives no lines at all: "a\nb\n" yields two.
// The tests can therefore take the size as the number of rows printed.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// Keeps empty fields, so n separators give n + 1 fields and column numbers stay fixed even where
// values are blank. It knows no quoting: a value that contains the separator would be split.
std::vector<std::string> Fields(const std::string& line, char separator) {
    std::vector<std::string> fields;
    std::string field;
    for (char c : line) {
        if (c == separator) {
            fields.push_back(field);
            field.clear();
        } else {
            field += c;
        }
    }
    // The text after the last separator has nothing to close it in the loop. Without this push the
    // last column, the file's path, would be lost.
    fields.push_back(field);
    return fields;
}

// The order matters as well as the names: the index is used to work out the column of each row's
// scores in the text output.
const char* const Rows[] = {"First", "Second", "Change"};
// In the order of the mean columns, which the text test finds by index.
const char* const Subscales[] = {"EC", "RV", "BN", "AV"};

// Fixture that builds one index per test and database: it saves the subject files, indexes them,
// takes their scores from the score command as the reference, and then deletes one file. History
// runs the command under test against that index.
class CliHistoryTest : public IndexBackendTest {
  protected:
    void SetUp() override {
        IndexBackendTest::SetUp();
        // A fatal failure in the base SetUp only leaves that function, so it has to be checked
        // here before its paths are used.
        if (HasFatalFailure()) return;
        ini = QString::fromStdString(start.PathOf("KESTO2.INI"));
        // An empty settings file is enough for SQLite. For PostgreSQL the file must be left alone,
        // since it holds the connection settings that a later test reads back.
        if (GetParam() == Backend::Sqlite) WriteBytes(ini.toStdString(), "");
        fs::create_directories(start.PathOf("data"));

        // Saved in another order than their test dates; one date that is no calendar day; one file
        // deleted after it was recorded; other patients whose IDs only look alike.
        files = {
            Save("data/c-2023.KSQ", Visit("H-77", Eva("Salo"), "03/15/2023", 1, 1, 0, 1), 2023, 3, 15),
            Save("data/a-2021.KSQ", Visit("h-77", Eva("Salo"), "11/02/2021", 2, 0, 1, 1), 2021, 11, 2),
            Save("data/e-someday.KSQ", Visit("H-77", Eva("Salo"), "next week", 3, 1, 0, 1), 2024, 6, 1),
            Save("data/d-2024.KSQ", Visit("H-77", Eva("Sallo"), "2024-01-09", 4, 0, 0, 0), 2024, 1, 9),
            Save("data/b-2022.KSQ", Visit("H-77", Eva("Salo"), "06/01/2022", 5, 1, 0, 1), 2022, 6, 1),
        };
        // H-770 would be caught by a prefix search, and H_77 has an underscore where the patient's
        // ID has a hyphen. Among the patient's own files, h-77 must match whatever the case, and
        // Sallo shows that a changed last name does not separate a visit.
        Save("data/other.KSQ", Visit("H-770", Eva("Other"), "01/01/2020", 6, 1, 0, 1), 2020, 1, 1);
        Save("data/wild.KSQ", Visit("H_77", Eva("Wild"), "01/01/2020", 7, 1, 0, 1), 2020, 1, 1);
        const CliRun index = Cli({"index", "--ini", ini, QString::fromStdString(start.PathOf("data"))});
        ASSERT_EQ(index.ExitCode, 0) << index.Err;
        // The scores as the score command gives them, before one file goes.
        QStringList score = {"score", "--json"};
        // All five files must still exist here, because the score command reads the files
        // themselves and not the index.
        for (const std::string& f : files) score << QString::fromStdString(f);
        const CliRun scored = Cli(score);
        ASSERT_EQ(scored.ExitCode, 0) << scored.Err;
        for (const QJsonValue v : QJsonDocument::fromJson(QByteArray::fromStdString(scored.Out)).array())
            scores[v["file"].toString().toStdString()] = v.toObject();
        // The map is keyed by path, so a file scored twice or left out would show as a smaller
        // size.
        ASSERT_EQ(scores.size(), 5u);
        // Deleted only after indexing and scoring: its row must go on giving the recorded values,
        // and the reference for them must already be taken.
        ASSERT_TRUE(fs::remove(files[4]));
    }
    // Returns the full path, which serves as the key into scores and as the value expected in the
    // file column.
    std::string Save(const std::string& name, const SubjectRecord& record, int year, unsigned month,
                     unsigned day) {
        std::string path = start.PathOf(name);
        WriteSubjectFile(path, record);
        // Has to follow the write, which would otherwise set the modification time to now.
        SetModified(path, year, month, day);
        return path;
    }
    // Prepends in reverse, giving history --ini, the settings path, then the caller's arguments.
    // The list is taken by value, so the caller's own copy is unchanged.
    CliRun History(QStringList args) {
        args.prepend(ini);
        args.prepend("--ini");
        args.prepend("history");
        return Cli(args);
    }

    QString ini;
    std::vector<std::string> files;  // c-2023, a-2021, e-someday, d-2024, b-2022 (deleted)
    // Score command output by file path. The history command must print the very same path, or a
    // lookup with at() throws and the test fails.
    std::map<std::string, QJsonObject> scores;
};

TEST_P(CliHistoryTest, JsonListsTheVisitsOldestFirstWithTheScoreCommandsValues) {
    const CliRun run = History({"--id", "H-77", "--json"});
    ASSERT_EQ(run.ExitCode, 0) << run.Err;
    QJsonParseError error{};
    const QJsonArray visits = QJsonDocument::fromJson(QByteArray::fromStdString(run.Out), &error).array();
    // A failed parse also gives an empty array, so the error is checked first to tell broken
    // output from an empty list.
    ASSERT_EQ(error.error, QJsonParseError::NoError) << run.Out;
    std::vector<std::string> order;
    for (const QJsonValue v : visits) order.push_back(v["file"].toString().toStdString());
    // By the real test dates, the one that is none last; the other patients are not among them.
    EXPECT_EQ(order, (std::vector<std::string>{files[1], files[4], files[0], files[3], files[2]}));

    for (const QJsonValue value : visits) {
        const QJsonObject v = value.toObject();
        const std::string file = v["file"].toString().toStdString();
        SCOPED_TRACE(file);
        const QJsonObject& expected = scores.at(file);
        // Only the deleted file may be flagged; its scores are still compared below like those of
        // the others.
        EXPECT_EQ(v["fileMissing"].toBool(), file == files[4]);
        EXPECT_TRUE(v["recorded"].toBool());  // the deleted file's row keeps what was recorded
        for (const char* key : {"form", "testType"})
            EXPECT_EQ(v[key].toString(), expected[key].toString()) << key;
        for (const char* key : {"firstEnabled", "secondEnabled"})
            EXPECT_EQ(v[key].toInt(), expected[key].toInt()) << key;
        for (const char* row : Rows) {
            const QJsonObject got = v["scores"][row].toObject(), want = expected["scores"][row].toObject();
            for (const char* s : Subscales) {
                // A missing key reads as 0 on both sides and would compare equal. The check at the
                // end for a count above 0 rules out that this whole comparison passes on absent
                // values.
                EXPECT_EQ(got[s]["count"].toInt(), want[s]["count"].toInt()) << row << s;
                EXPECT_EQ(got[s]["mean"].toDouble(), want[s]["mean"].toDouble()) << row << s;
            }
            EXPECT_EQ(got["global"].toDouble(), want["global"].toDouble()) << row;
        }
        EXPECT_EQ(v["birthDate"].toString(), "02/03/1950");
        EXPECT_EQ(v["clinician"].toString(), "Dr. Berg");
    }
    EXPECT_EQ(visits[0]["testDateIso"].toString(), "2021-11-02");
    EXPECT_EQ(visits[3]["lastName"].toString(), "Sallo");
    // True only for an explicit null. A key left out would be undefined, for which isNull is
    // false.
    EXPECT_TRUE(visits[4]["testDateIso"].isNull());
    EXPECT_EQ(visits[4]["testDate"].toString(), "next week");
    EXPECT_GT(visits[0]["scores"]["First"]["EC"]["count"].toInt(), 0);  // the answers gave real scores
}

TEST_P(CliHistoryTest, TextIsOneTabSeparatedLinePerVisitAndCsvTheSameWithAHeader) {
    // Asks with a lower-case h, while the CSV call below uses a capital. Both must give the same
    // five visits.
    const CliRun text = History({"--id", "h-77"});
    ASSERT_EQ(text.ExitCode, 0) << text.Err;
    const std::vector<std::string> lines = Lines(text.Out);
    ASSERT_EQ(lines.size(), 5u) << text.Out;
    const std::vector<std::string> dates = {"11/02/2021", "06/01/2022", "03/15/2023", "2024-01-09",
                                            "next week"};
    const std::vector<std::string> byDate = {files[1], files[4], files[0], files[3], files[2]};
    for (std::size_t n = 0; n < 5; ++n) {
        SCOPED_TRACE(n);
        const std::vector<std::string> f = Fields(lines[n], '\t');
        // Columns 0 to 9 describe the visit, 10 to 24 hold three groups of five scores, 25 is the
        // note and 26 the path.
        ASSERT_EQ(f.size(), 27u);
        EXPECT_EQ(f[0], dates[n]);
        EXPECT_EQ(f[26], byDate[n]);
        EXPECT_EQ(f[25], n == 1 ? "file missing" : "");
        // The global score of each row and the means, as the JSON gives them.
        const QJsonObject& json = scores.at(byDate[n]);
        for (int r = 0; r < 3; ++r) {
            const QJsonObject row = json["scores"][Rows[r]].toObject();
            // Each group starts with the global score, so First, Second and Change have theirs in
            // columns 10, 15 and 20. Comparing as double requires the text to carry enough digits
            // to read back the same number.
            EXPECT_EQ(std::stod(f[static_cast<std::size_t>(10 + 5 * r)]), row["global"].toDouble())
                << Rows[r];
            // The four means follow the global score: Change with AV is 11 + 5 x 2 + 3 = 24, the
            // last score column. They are compared as float, so digits beyond float precision do
            // not matter.
            for (int s = 0; s < 4; ++s)
                EXPECT_EQ(std::stof(f[static_cast<std::size_t>(11 + 5 * r + s)]),
                          static_cast<float>(row[Subscales[s]]["mean"].toDouble()))
                    << Rows[r] << Subscales[s];
        }
    }
    EXPECT_EQ(Fields(lines[0], '\t')[1], "2021-11-02");
    EXPECT_EQ(Fields(lines[0], '\t')[6], "AidCompare");
    EXPECT_EQ(Fields(lines[3], '\t')[9], "0");  // the second condition not tested

    const CliRun csv = History({"--id", "H-77", "--csv"});
    ASSERT_EQ(csv.ExitCode, 0) << csv.Err;
    const std::vector<std::string> rows = Lines(csv.Out);
    ASSERT_EQ(rows.size(), 6u);
    // The first 40 characters are exactly the first four column names with their commas.
    EXPECT_EQ(rows[0].substr(0, 40), "TestDate,TestDateIso,LastName,FirstName,");
    EXPECT_EQ(Fields(rows[0], ',').size(), 27u);
    // Row 0 is the header, hence the shift by one. Comparing split fields requires the two forms
    // to differ only in the separator.
    for (std::size_t n = 0; n < 5; ++n) EXPECT_EQ(Fields(rows[n + 1], ','), Fields(lines[n], '\t'));
}

TEST_P(CliHistoryTest, ARowNeverRecordedWhoseFileIsGoneIsListedAsSo) {
    // As an older copy of the program leaves a row: no details, and the file since deleted.
    {
        // The enclosing block closes this connection before the command opens the same database
        // from its own process.
        PatientIndex index(ReadIndexSettings(ini.toStdString()));
        ASSERT_TRUE(
            index
                .RecordMany(
                    {{start.PathOf("data/old.KSQ"), "H-77", "Salo", "Eva", "05/05/2020", std::nullopt}}, "t")
                .empty());
    }
    const CliRun text = History({"--id", "H-77"});
    ASSERT_EQ(text.ExitCode, 0) << text.Err;
    const std::vector<std::string> lines = Lines(text.Out);
    // The five visits from SetUp and the added row.
    ASSERT_EQ(lines.size(), 6u);
    // With nothing but its typed date, it is dated by that date: the oldest visit, first.
    const std::vector<std::string> f = Fields(lines[0], '\t');
    EXPECT_EQ(f[26], start.PathOf("data/old.KSQ"));
    EXPECT_EQ(f[0], "05/05/2020");
    EXPECT_EQ(f[2], "Salo");
    EXPECT_EQ(f[25], "file missing, not recorded");
    // From column 4, just after the first name, to the last score, the columns must be blank and
    // not 0, which could be mistaken for a real score.
    for (std::size_t k = 4; k < 25; ++k) EXPECT_EQ(f[k], "") << k;

    const CliRun json = History({"--id", "H-77", "--json"});
    const QJsonArray visits = QJsonDocument::fromJson(QByteArray::fromStdString(json.Out)).array();
    ASSERT_EQ(visits.size(), 6);
    EXPECT_FALSE(visits[0]["recorded"].toBool());
    EXPECT_TRUE(visits[0]["fileMissing"].toBool());
    // Null, not an object of zeros, so a reader of the JSON can tell an unrecorded visit from one
    // that scored 0.
    EXPECT_TRUE(visits[0]["scores"].isNull());
    EXPECT_TRUE(visits[0]["form"].isNull());
    // The ISO date is worked out from the typed one, as the row itself was given only the latter.
    EXPECT_EQ(visits[0]["testDateIso"].toString(), "2020-05-05");
}

TEST_P(CliHistoryTest, TheChartOfAViewIsA96DpiPngBesideTheRows) {
    const std::string png = start.PathOf("history.png");
    const CliRun run = History({"--id", "H-77", "--chart", "Change", "-o", QString::fromStdString(png)});
    ASSERT_EQ(run.ExitCode, 0) << run.Err;
    // Writing a chart does not replace the normal output: the rows still go to standard output.
    EXPECT_EQ(Lines(run.Out).size(), 5u);
    const QImage image(QString::fromStdString(png));
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.size(), QSize(676, 484));
    // PNG stores resolution per metre: 96 / 0.0254 = 3779.5, rounded to 3780.
    EXPECT_EQ(image.dotsPerMeterX(), 3780);
    int red = 0;  // the global change line
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) red += (image.pixel(x, y) & 0xFFFFFF) == 0xFF0000;
    // The mask drops alpha and only pure red counts. The threshold asks for a drawn line rather
    // than a few stray pixels.
    EXPECT_GT(red, 100);
}

TEST_P(CliHistoryTest, AnUnknownIdGivesNoRowsAndExactIdsOnly) {
    // H-7 is the beginning of a real ID, and the percent sign would match any text if the ID were
    // used as a LIKE pattern.
    for (const char* id : {"nobody", "H-7", "H-77%", "%"}) {
        SCOPED_TRACE(id);
        const CliRun text = History({"--id", id});
        // Finding nobody is a normal result, with exit code 0 and each output form still well
        // formed: no text, an empty array, or a header.
        EXPECT_EQ(text.ExitCode, 0) << text.Err;
        EXPECT_EQ(text.Out, "");
        EXPECT_EQ(History({"--id", id, "--json"}).Out, "[]\n");
        EXPECT_EQ(Lines(History({"--id", id, "--csv"}).Out).size(), 1u);  // the header alone
    }
    // An underscore is a character, not a wildcard.
    const std::vector<std::string> wild = Lines(History({"--id", "H_77"}).Out);
    // As a wildcard the underscore would also match the hyphen and bring in the five H-77 visits.
    ASSERT_EQ(wild.size(), 1u);
    EXPECT_THAT(wild[0], HasSubstr("wild.KSQ"));
}

TEST_P(CliHistoryTest, AnIndexThatCannotBeOpenedExitsWithOneAndTheArgumentsAreChecked) {
    // A settings file naming a database that is not there.
    const std::string bad = start.PathOf("bad/KESTO2.INI");
    fs::create_directories(start.PathOf("bad"));
    if (GetParam() == Backend::Sqlite) {
        // With an empty settings file the database is KESTO2.sqlite beside it. Here that file
        // exists but its 4096 bytes of x are no SQLite database, so opening it must fail.
        WriteBytes(start.PathOf("bad/KESTO2.sqlite"), std::string(4096, 'x'));
        WriteBytes(bad, "");
    } else {
        std::string settings = ReadBytes(ini.toStdString());
        // Replaces just the key and so puts a prefix before the real database name. Server and
        // login stay valid, which leaves the unknown database as the one cause of failure.
        settings.replace(settings.find("Name="), 5, "Name=no_such_database_");
        WriteBytes(bad, settings);
    }
    // Calls Cli directly because History would insert the working settings file.
    const CliRun run = Cli({"history", "--ini", QString::fromStdString(bad), "--id", "H-77"});
    // 1 is for an index that fails to open, 2 for refused arguments as checked below. Either way
    // standard output stays empty, so no partial list can be taken for a result.
    EXPECT_EQ(run.ExitCode, 1);
    EXPECT_THAT(run.Err, HasSubstr("Patient index"));
    EXPECT_EQ(run.Out, "");

    struct Refusal {
        QStringList Args;
        const char* Named;
    } refusals[] = {
        {{}, "--id is required"},
        {{"--id", "H-77", "--csv", "--json"}, "--csv and --json"},
        {{"--id", "H-77", "--chart", "Benefit", "-o", "x.png"}, "unknown view \"Benefit\""},
        {{"--id", "H-77", "--chart", "First"}, "-o"},
        {{"--id", "H-77", "-o", "x.png"}, "--chart"},
        {{"--id", "H-77", "extra"}, "extra"},
        {{"--id", "H-77", "--chart", "First", "-o", ini}, "KESTO2.INI"},  // the chart over the settings
    };
    // Each case must name its own fault in the message and also show the usage line. The chart
    // options need each other: --chart without -o is refused, and so is -o without --chart.
    for (const Refusal& r : refusals) {
        SCOPED_TRACE(r.Args.join(' ').toStdString());
        const CliRun refused = History(r.Args);
        EXPECT_EQ(refused.ExitCode, 2);
        EXPECT_THAT(refused.Err, HasSubstr(r.Named));
        EXPECT_THAT(refused.Err, HasSubstr("usage: kesto-cli history --id ID"));
        EXPECT_EQ(refused.Out, "");
    }
    EXPECT_FALSE(fs::exists("x.png"));
}

// Runs each test once per database, with SetUp building a new index each time.
INSTANTIATE_TEST_SUITE_P(Databases, CliHistoryTest, ::testing::Values(Backend::Sqlite, Backend::Postgres),
                         BackendName);

}  // namespace
