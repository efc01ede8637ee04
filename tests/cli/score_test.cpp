// kesto-cli score and rescore, run as the real binary on real files.
#include "support/process_run.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Runs the real kesto-cli binary and judges it by exit code, standard output, standard error and,
// for rescore, the bytes of the file written. Inputs are the example subject files or files that
// Put writes under Dir. JSON output goes through ParseArray, then ExpectCell and ExpectPercentile
// compare one subscale at a time, while the readable table is only searched for pieces of text.
// The exit codes expected are 0 for success, 1 when a file cannot be read or written, and 2 for
// wrong arguments.
void Put(const fs::path& p, const std::string& bytes) {
    // Binary mode keeps the bytes as given. The stream closes when the function returns, so a
    // program started afterwards finds the whole file.
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out << bytes;
}

class ScoreCommandTest : public CliTest {
  protected:
    // Uses EXPECT because gtest's ASSERT macros cannot return from a function with a result. Text
    // that does not parse, or is not an array, records a failure and gives back an empty array.
    static QJsonArray ParseArray(const std::string& text) {
        QJsonParseError error{};
        const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(text), &error);
        EXPECT_EQ(error.error, QJsonParseError::NoError) << error.errorString().toStdString() << "\n" << text;
        EXPECT_TRUE(doc.isArray());
        return doc.array();
    }
};

// A missing key or a value that is not a string gives "", so a comparison with any other text
// fails.
std::string Str(const QJsonValue& v) {
    return v.toString().toStdString();
}

// "mean" is the shortest text of a float: read back as a float it is that float exactly.
void ExpectCell(const QJsonObject& row, const char* subscale, int count, int sum, float mean) {
    const QJsonObject cell = row[subscale].toObject();
    // The default of -1 tells a missing or non-numeric field from a real 0, which is a valid sum,
    // as in the RV change.
    EXPECT_EQ(cell["count"].toInt(-1), count) << subscale;
    EXPECT_EQ(cell["sum"].toInt(-1), sum) << subscale;
    // Parsing gives a double, so it is narrowed before comparing. For 199/6 the text 33.166668 is
    // not the same double as the float's exact value 33.16666793823242, but rounds to that same
    // float.
    EXPECT_EQ(static_cast<float>(cell["mean"].toDouble(-1)), mean) << subscale;
}
// Both sides are compared as text, because outside the norms' range they are limits such as "> 95"
// and "< 5" and not numbers.
void ExpectPercentile(const QJsonObject& row, const char* subscale, const char* kind, const char* fewer,
                      const char* more) {
    const QJsonObject p = row[subscale].toObject();
    EXPECT_EQ(Str(p["kind"]), kind) << subscale;
    EXPECT_EQ(Str(p["fewer"]), fewer) << subscale;
    EXPECT_EQ(Str(p["more"]), more) << subscale;
}

TEST_F(ScoreCommandTest, JsonOfTheFormBSubjectWithAllAFirstAnswers) {
    const std::string path = Example("FormB_FirstAllA.KSQ");
    const ProcessRun run = Cli({"score", "--json", path});
    ASSERT_EQ(run.Exit, 0) << run.Err;
    EXPECT_EQ(run.Err, "");
    const QJsonArray files = ParseArray(run.Out);
    ASSERT_EQ(files.size(), 1);
    const QJsonObject f = files[0].toObject();
    EXPECT_EQ(Str(f["file"]), path);
    EXPECT_EQ(Str(f["form"]), "B");
    EXPECT_EQ(Str(f["testType"]), "UnaidedAided");
    EXPECT_EQ(f["firstEnabled"].toInt(-1), 1);
    EXPECT_EQ(f["secondEnabled"].toInt(-1), 1);
    EXPECT_EQ(Str(f["norms"]), "Linear");
    const QJsonObject scores = f["scores"].toObject();
    const QJsonObject first = scores["First"].toObject(), second = scores["Second"].toObject(),
                      change = scores["Change"].toObject();
    ExpectCell(first, "EC", 6, 594, 99);
    ExpectCell(first, "RV", 6, 300, 50);
    ExpectCell(first, "BN", 6, 300, 50);
    ExpectCell(first, "AV", 6, 594, 99);
    ExpectCell(second, "EC", 6, 6, 1);
    // Change is First less Second: the sums give 594 - 6 = 588 and the means 99 - 1 = 98.
    ExpectCell(change, "EC", 6, 588, 98);
    // A change of 0 with a count of 6 is a real result: Second has the same RV sum as First, 300.
    ExpectCell(change, "RV", 6, 0, 0);
    // The global score is printed as the shortest text of the double.
    EXPECT_NE(run.Out.find("\"global\": 66.33333333333333}"), std::string::npos) << run.Out;
    // Only EC, RV and BN enter the global score; with AV's 99 it would be 298 / 4 = 74.5. Exact
    // equality holds because the shortest text of a double reads back as the same double.
    EXPECT_EQ(first["global"].toDouble(), (99.0 + 50 + 50) / 3);
    const QJsonObject pFirst = f["percentiles"].toObject()["First"].toObject();
    const QJsonObject pSecond = f["percentiles"].toObject()["Second"].toObject();
    ExpectPercentile(pFirst, "EC", "AboveRange", "> 95", "< 5");
    // RV and BN share the mean 50 yet get 10.0 and 12.5, since each subscale is looked up in its
    // own norms.
    ExpectPercentile(pFirst, "RV", "Interpolated", "10.0", "90.0");
    ExpectPercentile(pFirst, "BN", "Interpolated", "12.5", "87.5");
    ExpectPercentile(pFirst, "AV", "AboveRange", "> 95", "< 5");
    ExpectPercentile(pSecond, "EC", "Interpolated", "5.0", "95.0");  // mean 1 on the aided norms' 5th
    ExpectPercentile(pSecond, "AV", "BelowRange", "< 5", "> 95");
}

TEST_F(ScoreCommandTest, EveryExampleScoresAndAidComparisonsUseTheAidedNorms) {
    std::vector<std::string> args = {"score", "--json"};
    // A directory iterator gives files in no fixed order, so the paths are kept in args and each
    // result is later matched to the argument at its own place.
    for (const auto& e : fs::directory_iterator(Examples))
        if (e.path().extension() == ".KSQ") args.push_back(e.path().string());
    // Two of the entries are "score" and "--json", so 7 means at least five example files.
    ASSERT_GE(args.size(), 7u);
    const ProcessRun run = Cli(args);
    ASSERT_EQ(run.Exit, 0) << run.Err;
    const QJsonArray files = ParseArray(run.Out);
    ASSERT_EQ(files.size(), static_cast<qsizetype>(args.size() - 2));
    bool sawAidCompare = false, sawDisabled = false, sawUnanswered = false;
    for (qsizetype i = 0; i < files.size(); ++i) {
        const QJsonObject f = files[i].toObject();
        EXPECT_EQ(Str(f["file"]), args[static_cast<std::size_t>(i) + 2]);
        const QJsonObject first = f["scores"].toObject()["First"].toObject();
        for (const char* s : {"EC", "RV", "BN", "AV"}) {
            const QJsonObject cell = first[s].toObject();
            const int count = cell["count"].toInt();
            EXPECT_LE(count, 6);
            // A subscale without answers has no mean to check: the division would be 0 / 0.
            if (count > 0) {
                // The expected mean is divided in float, as a double quotient would not match
                // exactly.
                EXPECT_EQ(static_cast<float>(cell["mean"].toDouble()),
                          static_cast<float>(cell["sum"].toInt()) / static_cast<float>(count));
            }
            if (count < 6) sawUnanswered = true;
        }
        if (f["secondEnabled"].toInt() == 0) sawDisabled = true;
        if (Str(f["testType"]) == "AidCompare") {
            sawAidCompare = true;
            // First EC mean 199/6 lies between the aided 65th (26) and 80th (39) percentile values;
            // on the unaided norms it would be below the 20th.
            ExpectCell(first, "EC", 6, 199, 199.0f / 6);
            // Interpolated between those two points: 65 + (33.17 - 26) / (39 - 26) * 15 = 73.27,
            // shown as 73.3, with 100 - 73.3 = 26.7 on the other side.
            ExpectPercentile(f["percentiles"].toObject()["First"].toObject(), "EC", "Interpolated", "73.3",
                             "26.7");
        }
    }
    // These make sure the examples still cover each special case; without them, removing an
    // example would leave its checks unrun and the test passing.
    EXPECT_TRUE(sawAidCompare);
    EXPECT_TRUE(sawDisabled);
    EXPECT_TRUE(sawUnanswered);
}

TEST_F(ScoreCommandTest, NormsOptionAndReadableTable) {
    const ProcessRun young = Cli({"score", "--norms", "Young", "--json", Example("FormB_FirstAllA.KSQ")});
    ASSERT_EQ(young.Exit, 0) << young.Err;
    const QJsonObject f = ParseArray(young.Out)[0].toObject();
    EXPECT_EQ(Str(f["norms"]), "Young");
    // Young RV 95th is 29: a mean of 50 is above the range; Second RV 50 too.
    ExpectPercentile(f["percentiles"].toObject()["First"].toObject(), "RV", "AboveRange", "> 95", "< 5");

    // Without --norms the table must name Linear, the default. It rounds to one decimal, so the
    // global 66.33 appears as 66.3, and a cell reads count / sum / mean.
    const ProcessRun table = Cli({"score", Example("FormB_FirstAllA.KSQ")});
    ASSERT_EQ(table.Exit, 0) << table.Err;
    EXPECT_NE(table.Out.find("FormB_FirstAllA.KSQ"), std::string::npos);
    EXPECT_NE(table.Out.find("6 / 594 / 99.0"), std::string::npos) << table.Out;
    EXPECT_NE(table.Out.find("66.3"), std::string::npos) << table.Out;
    EXPECT_NE(table.Out.find("RV 10.0 / 90.0"), std::string::npos) << table.Out;
    EXPECT_NE(table.Out.find("Linear"), std::string::npos) << table.Out;
}

TEST_F(ScoreCommandTest, UnreadableFileIsReportedAndTheOthersStillScored) {
    const std::string missing = (Dir / "missing.KSQ").string();
    const std::string shortFile = (Dir / "short.KSQ").string();
    Put(shortFile, std::string(100, 'A'));
    // The good file stands between two bad ones, so the test covers both going on after a failure
    // and keeping earlier results when a later file fails.
    const ProcessRun run = Cli({"score", "--json", missing, Example("FormA_Unanswered.KSQ"), shortFile});
    EXPECT_EQ(run.Exit, 1);
    EXPECT_NE(run.Err.find(missing), std::string::npos) << run.Err;
    EXPECT_NE(run.Err.find("No such file or directory"), std::string::npos) << run.Err;
    EXPECT_NE(run.Err.find(shortFile), std::string::npos) << run.Err;
    EXPECT_NE(run.Err.find("100 bytes"), std::string::npos) << run.Err;
    const QJsonArray files = ParseArray(run.Out);
    // Failed files appear only on standard error; the JSON stays a valid array holding just the
    // file that was scored.
    ASSERT_EQ(files.size(), 1);
    EXPECT_EQ(Str(files[0].toObject()["file"]), Example("FormA_Unanswered.KSQ"));
}

TEST_F(ScoreCommandTest, UsageErrorsExitWithTwo) {
    // Covers missing operands, a missing or unknown option value, an unknown option, and rescore
    // without exactly one input and one -o.
    const std::vector<std::vector<std::string>> cases = {{"score"},
                                                         {"score", "--json"},
                                                         {"score", "--norms"},
                                                         {"score", "--norms", "Bogus", "x.KSQ"},
                                                         {"score", "--verbose", "x.KSQ"},
                                                         {"rescore"},
                                                         {"rescore", "in.KSQ"},
                                                         {"rescore", "-o", "out.KSQ"},
                                                         {"rescore", "a.KSQ", "b.KSQ", "-o", "c.KSQ"}};
    for (const auto& args : cases) {
        const ProcessRun run = Cli(args);
        EXPECT_EQ(run.Exit, 2) << args.size() << " " << args.back();
        EXPECT_NE(run.Err.find("usage: kesto-cli " + args[0]), std::string::npos) << run.Err;
        // Wrong arguments leave standard output empty, without even the "[]" of a run that scores
        // nothing.
        EXPECT_EQ(run.Out, "");
    }
}

TEST_F(ScoreCommandTest, PathsAreEscapedIntoValidJson) {
    // A \x escape takes in every hex digit that follows, so the character after each one matters:
    // a letter from a to f there would change the byte.
    const std::string odd = (Dir / "a \"quoted\" back\\slash\ttab\x01 \xC3\xA9 \xFF.KSQ").string();
    fs::copy_file(Examples / "FormA_UnaidedAided.KSQ", odd);
    const ProcessRun run = Cli({"score", "--json", odd});
    ASSERT_EQ(run.Exit, 0) << run.Err;
    const QJsonArray files = ParseArray(run.Out);
    ASSERT_EQ(files.size(), 1);
    // Valid UTF-8 is kept; the stray byte 0xFF becomes U+FFFD.
    std::string expected = odd;
    expected.replace(expected.find('\xFF'), 1, "\xEF\xBF\xBD");
    EXPECT_EQ(Str(files[0].toObject()["file"]), expected);
    EXPECT_NE(run.Out.find("\\\"quoted\\\" back\\\\slash\\ttab\\u0001"), std::string::npos) << run.Out;
}

TEST_F(ScoreCommandTest, RescoreChangesOnlyTheScores) {
    std::string bytes = FileContents(Examples / "FormB_AidCompare.KSQ");
    ASSERT_EQ(bytes.size(), 592u);
    // The last 144 of the 592 bytes, from offset 448, hold the scores. Those stored in the example
    // serve as the expected result, so they must be right for its answers.
    const std::string goodScores = bytes.substr(448);
    std::string stale = bytes;
    for (std::size_t i = 448; i < 592; ++i) stale[i] = static_cast<char>(i * 7);  // scores out of date
    // The length 4 is given because the text starts with a NUL, where a string copy would stop.
    // Bytes 30 to 33 are overwritten.
    std::memcpy(stale.data() + 30, "\0old", 4);  // stale bytes after a NUL survive
    Put(Dir / "in.KSQ", stale);
    const ProcessRun run = Cli({"rescore", (Dir / "in.KSQ").string(), "-o", (Dir / "out.KSQ").string()});
    ASSERT_EQ(run.Exit, 0) << run.Err;
    const std::string out = FileContents(Dir / "out.KSQ");
    ASSERT_EQ(out.size(), 592u);
    // Compared with stale and not with the example, since the bytes planted at 30 to 33 must come
    // through too.
    EXPECT_EQ(out.substr(0, 448), stale.substr(0, 448));
    EXPECT_EQ(out.substr(448), goodScores);

    const ProcessRun missing =
        Cli({"rescore", (Dir / "none.KSQ").string(), "-o", (Dir / "out2.KSQ").string()});
    EXPECT_EQ(missing.Exit, 1);
    EXPECT_NE(missing.Err.find("none.KSQ"), std::string::npos);
    // An input that cannot be read must not leave an output file behind.
    EXPECT_FALSE(fs::exists(Dir / "out2.KSQ"));
    // The input is readable here, but the folder "no" was not made, so the failure is in writing
    // and the message must name the output path.
    const ProcessRun unwritable =
        Cli({"rescore", (Dir / "in.KSQ").string(), "-o", (Dir / "no/out.KSQ").string()});
    EXPECT_EQ(unwritable.Exit, 1);
    EXPECT_NE(unwritable.Err.find("no/out.KSQ"), std::string::npos) << unwritable.Err;
}

}  // namespace
