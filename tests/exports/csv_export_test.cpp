// kesto-cli export --format csv run as the real binary and read back with Python's csv module: one row
// per file, values equal to `kesto-cli score --json`, texts that round-trip, answers by Form A item.
#include "exports/export_test_support.h"

#include "core/questionnaire.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <iterator>
#include <map>

namespace fs = std::filesystem;

namespace {

constexpr const char* RowNames[3] = {"First", "Second", "Change"};
constexpr const char* Subscales[4] = {"EC", "RV", "BN", "AV"};

struct CsvTable {
    bool Bom = false;
    std::vector<std::string> Header;
    std::vector<std::map<std::string, std::string>> Rows;  // column -> value
};

class CsvExportTest : public CliTest {
  protected:
    CsvTable ReadBack(const std::string& path) const {
        const ProcessRun run =
            Exec(KESTO_PYTHON_PATH, {std::string(KESTO_SOURCE_DIR) + "/tests/exports/csv_rows.py", path});
        EXPECT_EQ(run.Exit, 0) << run.Err;
        const Json parsed = ParseJson(run.Out);
        CsvTable table;
        table.Bom = parsed["bom"];
        const Json& rows = parsed["rows"];
        if (rows.empty()) return table;
        table.Header = rows[0].get<std::vector<std::string>>();
        for (std::size_t r = 1; r < rows.size(); ++r) {
            const auto fields = rows[r].get<std::vector<std::string>>();
            EXPECT_EQ(fields.size(), table.Header.size()) << "row " << r;
            std::map<std::string, std::string> row;
            for (std::size_t k = 0; k < fields.size() && k < table.Header.size(); ++k)
                row[table.Header[k]] = fields[k];
            table.Rows.push_back(row);
        }
        return table;
    }
};

TEST_F(CsvExportTest, OneRowPerFileWithTheValuesOfScoreJson) {
    std::vector<std::string> files;
    for (const auto& e : fs::directory_iterator(Examples))
        if (e.path().extension() == ".KSQ") files.push_back(e.path().string());
    fs::create_directories(Dir / "in");
    for (const TestSubject& s : CraftedSubjects()) files.push_back(s.WriteInto(Dir / "in"));

    for (const char* norms : {"Linear", "Young"}) {
        SCOPED_TRACE(norms);
        std::vector<std::string> args = {"export", "--format", "csv", "--norms", norms, "-o", Out("t.csv")};
        args.insert(args.end(), files.begin(), files.end());
        ASSERT_EQ(Cli(args).Exit, 0);
        std::vector<std::string> scoreArgs = {"score", "--json", "--norms", norms};
        scoreArgs.insert(scoreArgs.end(), files.begin(), files.end());
        const ProcessRun scored = Cli(scoreArgs);
        ASSERT_EQ(scored.Exit, 0);
        const Json expected = ParseJson(scored.Out);

        const CsvTable table = ReadBack(Out("t.csv"));
        EXPECT_FALSE(table.Bom);
        ASSERT_EQ(table.Rows.size(), files.size());
        EXPECT_EQ(table.Header.size(), 16u + 48 + 24 + 3 + 1 + 16 + 1);
        for (std::size_t f = 0; f < files.size(); ++f) {
            const auto& row = table.Rows[f];
            const Json& e = expected[f];
            SCOPED_TRACE(files[f]);
            EXPECT_EQ(row.at("File"), e["file"]);
            EXPECT_EQ(row.at("Form"), e["form"]);
            EXPECT_EQ(row.at("TestType"), e["testType"]);
            EXPECT_EQ(row.at("FirstEnabled"), std::to_string(e["firstEnabled"].get<int>()));
            EXPECT_EQ(row.at("SecondEnabled"), std::to_string(e["secondEnabled"].get<int>()));
            EXPECT_EQ(row.at("Norms"), norms);
            for (int r = 0; r < 3; ++r) {
                const Json& scores = e["scores"][RowNames[r]];
                for (const char* s : Subscales) {
                    const std::string column = std::string(RowNames[r]) + "_" + s;
                    EXPECT_EQ(row.at(column + "_Count"), std::to_string(scores[s]["count"].get<int>()))
                        << column;
                    // The same shortest text of the float: equal as floats means equal as texts.
                    EXPECT_EQ(std::stof(row.at(column + "_Mean")), scores[s]["mean"].get<float>()) << column;
                }
                EXPECT_EQ(std::stod(row.at(std::string(RowNames[r]) + "_Global")),
                          scores["global"].get<double>());
            }
            for (int c = 0; c < 2; ++c)
                for (const char* s : Subscales) {
                    const Json& p = e["percentiles"][RowNames[c]][s];
                    const std::string column = std::string(RowNames[c]) + "_" + s;
                    EXPECT_EQ(row.at(column + "_Fewer"), p["fewer"]) << column;
                    EXPECT_EQ(row.at(column + "_More"), p["more"]) << column;
                }
        }
    }
}

TEST_F(CsvExportTest, TextsRoundTripAndAnswersLineUpByFormAItem) {
    TestSubject formA;
    formA.FileName = "formA.KSQ";
    formA.LastName = "O\"Neil, Jr";
    formA.FirstName = "Zo\xEB";  // Windows-1252 e with diaeresis
    formA.Comments = "First line, with \"quotes\"\r\nSecond line\r\n\x81 stays as the core maps it";
    formA.BirthDate = "1/2/1950";
    formA.TestDate = "sometime";
    formA.First = "ABCDEFGNABCDEFGNABCDEFGa";
    // The same answers given on Form B: each goes to the position of its item in Form B.
    TestSubject formB = formA;
    formB.FileName = "formB.KSQ";
    formB.FormA = 0;
    for (int c = 0; c < 2; ++c) {
        std::string& row = c == 0 ? formB.First : formB.Second;
        const std::string& fromA = c == 0 ? formA.First : formA.Second;
        for (int p = 0; p < 24; ++p)
            row[static_cast<std::size_t>(ItemAtPosition(false, p).FormBIndex)] =
                fromA[static_cast<std::size_t>(ItemAtPosition(false, p).FormAIndex)];
    }
    fs::create_directories(Dir / "in");
    const std::string a = formA.WriteInto(Dir / "in"), b = formB.WriteInto(Dir / "in");

    const ProcessRun run = Cli({"export", "--format", "csv", "--bom", a, b});
    ASSERT_EQ(run.Exit, 0) << run.Err;
    EXPECT_EQ(run.Out.rfind("\xEF\xBB\xBF"
                            "File,SubjectId,",
                            0),
              0u);
    // CR LF ends every record; a lone LF occurs nowhere, not even inside the comments.
    EXPECT_EQ(run.Out.substr(run.Out.size() - 2), "\r\n");
    for (std::size_t k = run.Out.find('\n'); k != std::string::npos; k = run.Out.find('\n', k + 1))
        EXPECT_EQ(run.Out[k - 1], '\r') << k;
    std::ofstream(Dir / "t.csv", std::ios::binary) << run.Out;

    const CsvTable table = ReadBack((Dir / "t.csv").string());
    EXPECT_TRUE(table.Bom);
    ASSERT_EQ(table.Rows.size(), 2u);
    const auto& rowA = table.Rows[0];
    const auto& rowB = table.Rows[1];
    EXPECT_EQ(table.Header.front(), "File");
    EXPECT_EQ(rowA.at("LastName"), "O\"Neil, Jr");
    EXPECT_EQ(rowA.at("FirstName"), "Zo\xC3\xAB");
    EXPECT_EQ(rowA.at("Comments"),
              "First line, with \"quotes\"\r\nSecond line\r\n\xC2\x81 stays as the core maps it");
    EXPECT_EQ(rowA.at("BirthDate"), "1/2/1950");
    EXPECT_EQ(rowA.at("TestDate"), "sometime");
    EXPECT_EQ(rowA.at("TestDateIso"), "");
    EXPECT_EQ(rowA.at("Experience"), "6 weeks to 11 months");
    EXPECT_EQ(rowA.at("DailyUse"), "4 to 8 hours per day");
    EXPECT_EQ(rowA.at("Difficulty"), "Severe");
    EXPECT_EQ(rowA.at("First_A01"), "A");
    EXPECT_EQ(rowA.at("First_A08"), "N");
    EXPECT_EQ(rowA.at("First_A24"), "N");  // 'a' is no answer
    EXPECT_EQ(rowB.at("Form"), "B");
    for (const char* condition : {"First", "Second"})
        for (int item = 1; item <= 24; ++item) {
            const std::string column =
                std::string(condition) + (item < 10 ? "_A0" : "_A") + std::to_string(item);
            EXPECT_EQ(rowB.at(column), rowA.at(column)) << column;
        }
    // Same answers to the same items: the same scores.
    EXPECT_EQ(rowB.at("Change_BN_Mean"), rowA.at("Change_BN_Mean"));
    EXPECT_EQ(rowB.at("First_Global"), rowA.at("First_Global"));

    TestSubject iso = formA;
    iso.FileName = "iso.KSQ";
    iso.TestDate = "3.7.2024";
    const CsvTable dated = [&] {
        const std::string path = iso.WriteInto(Dir / "in");
        EXPECT_EQ(Cli({"export", "--format", "csv", path, "-o", Out("d.csv")}).Exit, 0);
        return ReadBack(Out("d.csv"));
    }();
    ASSERT_EQ(dated.Rows.size(), 1u);
    EXPECT_EQ(dated.Rows[0].at("TestDateIso"), "2024-03-07");
}

// In the table for spreadsheet programs (--bom) a text cell that a spreadsheet would run as a formula
// starts with an apostrophe; number columns and the plain table keep every value exactly.
TEST_F(CsvExportTest, SpreadsheetCellsThatWouldRunAreMadeTextOnlyWithBom) {
    struct Cell {
        std::string Text, Spreadsheet;
    };
    const Cell cells[] = {
        {"=cmd|' /C calc'!A0", "'=cmd|' /C calc'!A0"},
        {"+1+1", "'+1+1"},
        {"-12", "'-12"},
        {"@SUM(A1)", "'@SUM(A1)"},
        {"\tTab", "'\tTab"},
        {"\rReturn", "'\rReturn"},
        {"Plain", "Plain"},
        {"a=b", "a=b"},
        {"", ""},
    };
    fs::create_directories(Dir / "in");
    std::vector<std::string> files;
    for (std::size_t k = 0; k < std::size(cells); ++k) {
        TestSubject subject;
        subject.FileName = "s" + std::to_string(k) + ".KSQ";
        subject.LastName = subject.Comments = cells[k].Text;
        subject.SubjectId = "-12";  // an ID, not a number
        files.push_back(subject.WriteInto(Dir / "in"));
    }
    std::map<bool, CsvTable> tables;
    for (const bool bom : {true, false}) {
        SCOPED_TRACE(bom ? "--bom" : "plain");
        std::vector<std::string> args = {"export", "--format", "csv", "-o", Out(bom ? "s.csv" : "p.csv")};
        if (bom) args.push_back("--bom");
        args.insert(args.end(), files.begin(), files.end());
        const ProcessRun run = Cli(args);
        ASSERT_EQ(run.Exit, 0) << run.Err;
        tables[bom] = ReadBack(Out(bom ? "s.csv" : "p.csv"));
        ASSERT_EQ(tables[bom].Rows.size(), std::size(cells));
        for (std::size_t k = 0; k < std::size(cells); ++k) {
            SCOPED_TRACE(cells[k].Text);
            const std::string expected = bom ? cells[k].Spreadsheet : cells[k].Text;
            for (const char* column : {"LastName", "Comments"})
                EXPECT_EQ(tables[bom].Rows[k].at(column), expected) << column;
            EXPECT_EQ(tables[bom].Rows[k].at("SubjectId"), bom ? "'-12" : "-12");
        }
    }
    // Every other column, negative numbers too, is the same in both.
    std::size_t negative = 0;
    for (std::size_t k = 0; k < std::size(cells); ++k)
        for (const auto& [column, value] : tables[false].Rows[k]) {
            if (column == "LastName" || column == "SubjectId" || column == "Comments" || column == "File")
                continue;
            EXPECT_EQ(tables[true].Rows[k].at(column), value) << column;
            negative += value.rfind('-', 0) == 0 ? 1 : 0;
        }
    EXPECT_GT(negative, 0u) << "no negative number to keep";
}

TEST_F(CsvExportTest, BadFilesAreNamedAndAFailedWriteLeavesNothing) {
    const fs::path damaged = Dir / "damaged.KSQ";
    std::ofstream(damaged, std::ios::binary) << std::string(600, 'x');
    const ProcessRun run = Cli({"export", "--format", "csv", Example("FormA_UnaidedAided.KSQ"),
                                damaged.string(), Example("FormB_AidCompare.KSQ"), "-o", Out("t.csv")});
    EXPECT_EQ(run.Exit, 1);
    EXPECT_NE(run.Err.find(damaged.string()), std::string::npos) << run.Err;
    EXPECT_NE(run.Err.find("600 bytes"), std::string::npos) << run.Err;
    EXPECT_EQ(ReadBack(Out("t.csv")).Rows.size(), 2u);

    const std::string unwritable = (Dir / "out" / "missing" / "t.csv").string();
    const ProcessRun failed =
        Cli({"export", "--format", "csv", Example("FormA_UnaidedAided.KSQ"), "-o", unwritable});
    EXPECT_EQ(failed.Exit, 1);
    EXPECT_NE(failed.Err.find(unwritable), std::string::npos) << failed.Err;
    EXPECT_FALSE(fs::exists(Dir / "out" / "missing"));

    // An existing table is replaced whole or not at all.
    const std::string before = FileContents(Out("t.csv"));
    EXPECT_EQ(Cli({"export", "--format", "csv", Example("FormA_UnaidedAided.KSQ"), "-o", Out("t.csv")}).Exit,
              0);
    EXPECT_NE(FileContents(Out("t.csv")), before);
    std::size_t entries = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(Dir / "out")) ++entries;
    EXPECT_EQ(entries, 1u);  // no temporary left beside it
}

// A table of any length is a stream: each row reaches standard output as soon as its file is read,
// while the list of names is still coming.
TEST_F(CsvExportTest, RowsReachStandardOutputWhileTheListIsStillComing) {
    // The list's writer names one file, then waits (10 s at most) for its row to appear before it
    // names the second and ends the list.
    const std::string script =
        "{ printf '%s\\n' \"$1\"; i=0; "
        "while [ \"$(grep -c . \"$2\")\" -lt 2 ] && [ $i -lt 100 ]; do sleep 0.1; i=$((i+1)); done; "
        "[ $i -lt 100 ] && echo streamed > \"$3\"; printf '%s\\n' \"$1\"; } "
        "| \"$4\" export --format csv --files-from - > \"$2\"";
    const std::string table = Out("t.csv"), seen = Out("seen");
    const ProcessRun run =
        Exec("sh", {"-c", script, "sh", Example("FormA_UnaidedAided.KSQ"), table, seen, KESTO_CLI_PATH});
    ASSERT_EQ(run.Exit, 0) << run.Err;
    EXPECT_EQ(FileContents(seen), "streamed\n") << "the first row came only after the list ended";
    EXPECT_EQ(ReadBack(table).Rows.size(), 2u);
}

// Rows are written as the files come, so an input that is the table (by its name, through a
// symbolic link, as a hard link) is met after rows were made: still refused with exit 2 before the
// table is replaced, which stays byte for byte with no temporary file beside it.
TEST_F(CsvExportTest, ATableThatIsOneOfManyInputsIsRefusedAndKeptAsItWas) {
    fs::create_directories(Dir / "in");
    std::ofstream list(Dir / "list.txt");
    for (int k = 0; k < 200; ++k) {
        const fs::path file = Dir / "in" / ("S" + std::to_string(k) + ".KSQ");
        fs::copy_file(Examples / "FormB_AidCompare.KSQ", file);
        list << file.string() << "\n";
    }
    list.close();
    const fs::path table = Dir / "out" / "t.csv";
    struct Case {
        const char* What;
        fs::path Output;  // the table; its old content is that of in/S150.KSQ
        std::function<void()> Prepare;
    };
    const Case cases[] = {
        {"the input itself", Dir / "in" / "S150.KSQ", [] {}},
        {"a symbolic link to an input", table, [&] { fs::create_symlink(Dir / "in" / "S150.KSQ", table); }},
        {"a hard link of an input", table, [&] { fs::create_hard_link(Dir / "in" / "S150.KSQ", table); }},
    };
    const std::string original = FileContents(Dir / "in" / "S150.KSQ");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        fs::remove(table);
        c.Prepare();
        const std::size_t before = static_cast<std::size_t>(
            std::distance(fs::directory_iterator(Dir / "out"), fs::directory_iterator()));
        const ProcessRun run = Cli({"export", "--format", "csv", "--files-from", (Dir / "list.txt").string(),
                                    "-o", c.Output.string()});
        EXPECT_EQ(run.Exit, 2) << run.Err;
        EXPECT_NE(run.Err.find("is the input"), std::string::npos) << run.Err;
        EXPECT_EQ(FileContents(c.Output), original);
        EXPECT_EQ(FileContents(Dir / "in" / "S150.KSQ"), original);
        EXPECT_EQ(static_cast<std::size_t>(
                      std::distance(fs::directory_iterator(Dir / "out"), fs::directory_iterator())),
                  before);
        EXPECT_FALSE(fs::exists(Dir / "in" / ".S150.KSQ.0.tmp"));
    }
}

// The README shows exactly what `kesto-cli export --format csv examples/*.KSQ` prints.
TEST_F(CsvExportTest, TheReadmeShowsWhatTheCsvExampleCommandPrints) {
    const std::string readme = FileContents(fs::path(KESTO_SOURCE_DIR) / "README.md");
    const std::string command = "$ kesto-cli export --format csv examples/*.KSQ\n";
    const auto start = readme.find(command);
    ASSERT_NE(start, std::string::npos);
    const auto end = readme.find("```", start);
    ASSERT_NE(end, std::string::npos);
    const std::string shown = readme.substr(start + command.size(), end - start - command.size());

    std::vector<std::string> args = {"export", "--format", "csv"};
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(Examples))
        if (e.path().extension() == ".KSQ") names.push_back("examples/" + e.path().filename().string());
    std::sort(names.begin(), names.end());  // as the shell expands the pattern
    args.insert(args.end(), names.begin(), names.end());
    const fs::path previous = fs::current_path();
    fs::current_path(KESTO_SOURCE_DIR);
    const ProcessRun run = Cli(args);
    fs::current_path(previous);
    ASSERT_EQ(run.Exit, 0) << run.Err;
    // The README holds LF line ends where the table has CR LF.
    std::string printed;
    for (const char ch : run.Out)
        if (ch != '\r') printed += ch;
    EXPECT_EQ(shown, printed);
}

}  // namespace
