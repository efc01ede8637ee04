// The questionnaire and score report PDFs written by the real kesto-cli, read back with poppler's
// pdfinfo and pdftotext.
#include "core/norms.h"
#include "core/questionnaire.h"
#include "core/subject_record.h"
#include "core/text_encoding.h"
#include "files/subject_file.h"
#include "printing/qprint.h"
#include "support/process_run.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Runs of blanks become one blank and the ends are trimmed, so -layout's column padding does not matter.
std::string Squeezed(std::string_view line) {
    std::string out;
    for (char c : line) {
        // A form feed counts as a blank because pdftotext puts one between pages, where it would
        // otherwise stick to the next page's first line. A newline does not count, so a squeezed
        // whole page keeps its line breaks and a phrase is only found within one line.
        const bool blank = c == ' ' || c == '\t' || c == '\f';
        // The out.empty() test drops leading blanks, and the test on the last character keeps one
        // blank of a run, so "  A \t B " becomes "A B ", and the loop below then removes the blank
        // at the end.
        if (blank && (out.empty() || out.back() == ' ')) continue;
        out += blank ? ' ' : c;
    }
    while (!out.empty() && out.back() == ' ') out.pop_back();
    return out;
}

// Splits before squeezing and drops lines that end up empty, so an index into the result counts
// printed lines and does not depend on the vertical gaps that -layout keeps.
std::vector<std::string> SqueezedLines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (std::string s = Squeezed(line); !s.empty()) lines.push_back(s);
    return lines;
}

// Counts substrings, not whole words, and goes on behind each match, so matches never overlap. The
// word must not be empty: the search would then find the same position forever.
std::size_t Count(const std::string& text, std::string_view word) {
    std::size_t n = 0;
    for (auto at = text.find(word); at != std::string::npos; at = text.find(word, at + word.size())) ++n;
    return n;
}

// The name as the pages print it, in UTF-8 as pdftotext gives it back.
std::string PrintedName(const SubjectRecord& r) {
    // The record's text is Windows-1252, so it is converted before it is compared. It is squeezed
    // as well, because the tests look for it in squeezed page text.
    return Squeezed(Utf8FromWindows1252(SubjectDisplayName(r)));
}

// The word printed after "FILE NAME: ".
std::string PrintedFileName(const std::string& text) {
    // The label is 11 characters long with its final blank, hence the 11 below. Reading with >>
    // then stops at the first blank, so this only works for file names without blanks. A page
    // without the label gives an empty string.
    const auto label = text.find("FILE NAME: ");
    if (label == std::string::npos) return {};
    std::istringstream after(text.substr(label + 11));
    std::string printed;
    after >> printed;
    return printed;
}

// Helpers that run poppler on a finished PDF, so a test has to call Cli with -o and check its exit
// status before it uses them.
class PdfDocumentsTest : public CliTest {
  protected:
    // pdfinfo's "Key: value" lines, with the size of every page as "Page N size".
    std::map<std::string, std::string> Info(const std::string& pdf, int pages) const {
        // Without a page range pdfinfo reports a single page size. With -f and -l it writes one
        // size line for each page asked for, which ExpectLetterPages needs.
        const ProcessRun run = Exec("pdfinfo", {"-f", "1", "-l", std::to_string(pages), pdf});
        // EXPECT rather than ASSERT, because gtest's ASSERT macros return without a value and so
        // cannot stand in a function that returns one. After a failure the caller still gets
        // whatever lines there were.
        EXPECT_EQ(run.Exit, 0) << run.Err;
        std::map<std::string, std::string> info;
        std::istringstream in(run.Out);
        for (std::string line; std::getline(in, line);) {
            // Cuts at the first colon only, so a value that contains colons, such as a time of
            // day, stays whole.
            const auto colon = line.find(':');
            if (colon == std::string::npos) continue;
            // The key is squeezed because pdfinfo pads page numbers: "Page    1 size" is stored as
            // "Page 1 size".
            info[Squeezed(line.substr(0, colon))] = Squeezed(line.substr(colon + 1));
        }
        return info;
    }
    void ExpectLetterPages(const std::string& pdf, int pages, const std::string& title) const {
        const auto info = Info(pdf, pages);
        // A missing key is compared as an empty string, so it shows up as an ordinary failed
        // expectation, where at() alone would throw and end the test.
        EXPECT_EQ(info.count("Pages") ? info.at("Pages") : "", std::to_string(pages));
        EXPECT_EQ(info.count("Title") ? info.at("Title") : "", title);
        for (int p = 1; p <= pages; ++p) {
            const std::string key = "Page " + std::to_string(p) + " size";
            // US letter is 8.5 x 11 inches, which at 72 points per inch is 612 x 792.
            EXPECT_EQ(info.count(key) ? info.at(key) : "", "612 x 792 pts (letter)") << key;
        }
    }
    std::string Text(const std::string& pdf, int page = 0) const {
        std::vector<std::string> args = {"-layout"};
        // Page 0 stands for the whole document; real pages count from 1. The options go in before
        // the file name, and the "-" after it sends the text to standard output.
        if (page > 0) args.insert(args.end(), {"-f", std::to_string(page), "-l", std::to_string(page)});
        args.insert(args.end(), {pdf, "-"});
        const ProcessRun run = Exec("pdftotext", args);
        EXPECT_EQ(run.Exit, 0) << run.Err;
        return run.Out;
    }

    // Each item's number and first line, then its further lines, each starting a text line of its
    // item page, in the form's order.
    void ExpectItemPages(const std::string& pdf, bool formA) const {
        for (int page = 1; page <= 3; ++page) {
            SCOPED_TRACE("item page " + std::to_string(page));
            // Item page 1 is the PDF's page 2, since the instructions page comes first.
            const std::vector<std::string> lines = SqueezedLines(Text(pdf, page + 1));
            // The index only moves forward and is not set back between items, so a line printed
            // before its predecessor is not found and the order is checked along with the
            // presence.
            std::size_t at = 0;
            for (const ItemPageEntry& item : ItemPageLayoutOf(formA, page).Items) {
                for (std::size_t k = 0; k < item.Lines.size(); ++k) {
                    // The search below compares only the start of a text line, because the answer
                    // letters follow the wording on an item's last row.
                    std::string expected = Squeezed(item.Lines[k]);
                    // Positions count from 0 and printed numbers from 1, so position 9 is looked
                    // for as "10. " and its wording.
                    if (k == 0) expected = std::to_string(item.Position + 1) + ". " + expected;
                    while (at < lines.size() && !lines[at].starts_with(expected)) ++at;
                    // This leaves only this helper, so the remaining items and pages go unchecked
                    // while the calling test carries on.
                    ASSERT_LT(at, lines.size()) << "missing or out of order: \"" << expected << "\"";
                    // Steps past the matched line, so two equal lines in the layout need two lines
                    // on the page.
                    ++at;
                }
            }
        }
    }
};

TEST_F(PdfDocumentsTest, BlankQuestionnaireOfEachFormHasItsTitleAndItemOrder) {
    for (const bool formA : {true, false}) {
        SCOPED_TRACE(formA ? "Form A" : "Form B");
        const std::string pdf = Out(formA ? "a.pdf" : "b.pdf");
        const ProcessRun run = Cli({"questionnaire", "--form", formA ? "A" : "B", "-o", pdf});
        ASSERT_EQ(run.Exit, 0) << run.Err;
        EXPECT_EQ(run.Out, "");
        ExpectLetterPages(pdf, 4, "KESTO questionnaire");

        const std::string first = Text(pdf, 1);
        EXPECT_EQ(Count(first, FormTitle(formA)), 1u) << first;
        // Looking for the other form's title too catches a page that prints both.
        EXPECT_EQ(Count(first, FormTitle(!formA)), 0u) << first;
        EXPECT_NE(first.find("INSTRUCTIONS:"), std::string::npos);
        ExpectItemPages(pdf, formA);
    }
    // Both forms print 24 items, but in different orders.
    EXPECT_NE(ItemAtPosition(true, 0).Wording, ItemAtPosition(false, 0).Wording);
    // Uses the two files the loop left behind, which is why each form has its own file name there.
    EXPECT_NE(SqueezedLines(Text(Out("a.pdf"), 2)), SqueezedLines(Text(Out("b.pdf"), 2)));
}

TEST_F(PdfDocumentsTest, FilledQuestionnaireCarriesTheSubjectsDataAndForm) {
    for (const char* name : {"FormA_UnaidedAided.KSQ", "FormB_AidCompare.KSQ"}) {
        SCOPED_TRACE(name);
        const SubjectRecord r = LoadSubjectFile(Example(name));
        // The record keeps the form as a number, and only 1 is taken as Form A. It decides which
        // title and which item order the page must show.
        const bool formA = r.FormA == 1;
        const std::string pdf = Out("filled.pdf");
        const ProcessRun run = Cli({"questionnaire", "--subject", Example(name), "-o", pdf});
        ASSERT_EQ(run.Exit, 0) << run.Err;
        ExpectLetterPages(pdf, 4, "KESTO questionnaire");

        const std::string first = Text(pdf, 1);
        const std::string person = PrintedName(r);
        // An empty name would be found in any text, so without this check the search below would
        // prove nothing. The dates are guarded in the same way.
        ASSERT_FALSE(person.empty());
        EXPECT_NE(Squeezed(first).find(person), std::string::npos) << person << "\n" << first;
        for (const std::string& date : {ReadTextField(r.TestDate), ReadTextField(r.BirthDate)}) {
            ASSERT_FALSE(date.empty());
            EXPECT_NE(first.find(date), std::string::npos) << date;
        }
        EXPECT_EQ(Count(first, FormTitle(formA)), 1u) << first;
        EXPECT_EQ(Count(first, FormTitle(!formA)), 0u) << first;
        ExpectItemPages(pdf, formA);

        // The blank form of the same order leaves the subject out.
        const std::string blank = Out("blank.pdf");
        ASSERT_EQ(Cli({"questionnaire", "--form", formA ? "A" : "B", "-o", blank}).Exit, 0);
        // Only the subject differs between the two runs, so the name found above must have come
        // from the subject file.
        EXPECT_EQ(Squeezed(Text(blank, 1)).find(person), std::string::npos);
    }
}

// One row of `kesto-cli score`'s table: per subscale "count / sum / mean", then the global score.
struct ScoreRow {
    // Kept as the printed strings, not as numbers, so the report has to show the same digits and
    // decimals as the score command. The sum is read past but not kept.
    std::array<std::string, 4> Count, Mean;
};

// Reads the First, Second and Change rows of the score command's table for one file.
std::array<ScoreRow, 3> ParseScoreTable(const std::string& out) {
    std::array<ScoreRow, 3> rows;
    const std::array<std::string, 3> names = {"First", "Second", "Change"};
    std::istringstream in(out);
    int found = 0;
    for (std::string line; std::getline(in, line);) {
        std::istringstream words(line);
        std::string head;
        words >> head;
        for (int r = 0; r < 3; ++r) {
            if (head != names[r] || line.find(" / ") == std::string::npos) continue;
            // A percentile line ("First EC 81.7 / 18.3 ...") has a subscale name after the row name.
            std::string count, slash1, sum, slash2, mean;
            for (int s = 0; s < 4; ++s) {
                // For a percentile line such as "First EC 81.7 / 18.3" the count is "EC" and the
                // first slash is "81.7", so the loop breaks before it stores anything.
                words >> count >> slash1 >> sum >> slash2 >> mean;
                if (slash1 != "/" || slash2 != "/") break;
                rows[r].Count[s] = count;
                rows[r].Mean[s] = mean;
                // A row is counted once, at its fourth subscale, so the three rows together must
                // give 3.
                if (s == 3) ++found;
            }
        }
    }
    EXPECT_EQ(found, 3) << out;
    return rows;
}

TEST_F(PdfDocumentsTest, ReportHeaderAndScoreTableAgreeWithTheScoreCommand) {
    struct Case {
        const char* File;
        const char* Form;
        bool AidCompare;
    };
    const Case cases[] = {
        {"FormA_UnaidedAided.KSQ", "FORM: A", false}, {"FormA_SecondDisabled.KSQ", "FORM: A", false},
        {"FormA_Unanswered.KSQ", "FORM: A", false},   {"FormB_AidCompare.KSQ", "FORM: B", true},
        {"FormB_FirstAllA.KSQ", "FORM: B", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.File);
        const ProcessRun score = Cli({"score", Example(c.File)});
        ASSERT_EQ(score.Exit, 0) << score.Err;
        // The score command's own output serves as the reference, so no expected scores are
        // written into this test.
        const std::array<ScoreRow, 3> rows = ParseScoreTable(score.Out);

        const std::string pdf = Out("report.pdf");
        const ProcessRun run = Cli({"report", Example(c.File), "-o", pdf});
        ASSERT_EQ(run.Exit, 0) << run.Err;
        EXPECT_EQ(run.Out, "");
        ExpectLetterPages(pdf, 1, "KESTO score report");
        const std::string text = Text(pdf);
        const std::string flat = Squeezed(text);

        const SubjectRecord r = LoadSubjectFile(Example(c.File));
        EXPECT_NE(flat.find("NAME: " + PrintedName(r)), std::string::npos) << flat;
        EXPECT_EQ(Count(text, c.Form), 1u);
        EXPECT_EQ(Count(text, std::string(c.Form) == "FORM: A" ? "FORM: B" : "FORM: A"), 0u);

        // The file name, whole (in a smaller size where it must be), and nothing run into "FORM:".
        EXPECT_EQ(PrintedFileName(text), c.File) << text;
        EXPECT_NE(flat.find(std::string("FILE NAME: ") + c.File + " " + c.Form), std::string::npos) << flat;

        const std::vector<std::string> headings =
            c.AidCompare ? std::vector<std::string>{"HEARING AID 1", "HEARING AID 2", "DIFFERENCE"}
                         : std::vector<std::string>{"UNAIDED", "AIDED", "BENEFIT"};
        // Compared with a whole squeezed line, for example "Subscales UNAIDED AIDED BENEFIT", so a
        // missing, extra or swapped heading fails.
        std::string headingLine = "Subscales";
        for (const std::string& h : headings) headingLine += " " + h;
        const std::vector<std::string> lines = SqueezedLines(text);
        EXPECT_NE(std::find(lines.begin(), lines.end(), headingLine), lines.end()) << headingLine << "\n"
                                                                                   << text;

        // Each subscale's row: its label, then mean and (count) of First, Second and Change.
        for (int s = 0; s < 4; ++s) {
            // Builds the complete row in the shape "label (6) mean (count) mean (count) mean
            // (count)". Mean and count stand the other way round from the score command's "count /
            // sum / mean".
            std::string expected = std::string(SubscaleNames[static_cast<std::size_t>(s)]) + " (6)";
            for (int row = 0; row < 3; ++row)
                expected += " " + rows[row].Mean[s] + " (" + rows[row].Count[s] + ")";
            EXPECT_NE(std::find(lines.begin(), lines.end(), expected), lines.end()) << expected << "\n"
                                                                                    << text;
        }
    }
}

TEST_F(PdfDocumentsTest, ReportPrintsTheFileNameWithoutItsFolder) {
    fs::create_directories(Dir / "clinic files");
    const fs::path copy = Dir / "clinic files" / "p7.KSQ";
    // Works on a copy, so the example stays where it is, and the short new name leaves no reason
    // to shorten it.
    fs::copy_file(Examples / "FormB_AidCompare.KSQ", copy);
    const std::string pdf = Out("report.pdf");
    const ProcessRun run = Cli({"report", copy.string(), "-o", pdf});
    ASSERT_EQ(run.Exit, 0) << run.Err;
    const std::string text = Squeezed(Text(pdf));
    EXPECT_NE(text.find("FILE NAME: p7.KSQ FORM: B"), std::string::npos) << text;
    EXPECT_EQ(text.find("clinic files"), std::string::npos);
}

// A name too long even at 6 points loses the middle of its stem, never its start or extension; the
// comments' lines below their rectangle are not in the page's text at all.
TEST_F(PdfDocumentsTest, ReportShortensOnlyAnOverlongNameAndLeavesClippedCommentsOut) {
    SubjectRecord r = LoadSubjectFile(Example("FormA_UnaidedAided.KSQ"));
    WriteTextField(r.Comments,
                   "Comment line one.\r\nComment line two.\r\nComment line three.\r\n"
                   "Comment line four.\r\nComment line five.");
    // The name has no blanks, because PrintedFileName would stop reading at the first one.
    const std::string name = "Lindqvist-Mueller_Johanna_2024-03-05_follow-up_visit_after_fitting.KSQ";
    const fs::path file = Dir / name;
    WriteSubjectFile(file.string(), r);
    const std::string pdf = Out("report.pdf");
    const ProcessRun run = Cli({"report", file.string(), "-o", pdf});
    ASSERT_EQ(run.Exit, 0) << run.Err;
    const std::string text = Text(pdf);

    const std::string printed = PrintedFileName(text);
    const auto dots = printed.find("...");
    // Has to stop the test here: without the dots, npos + 3 would wrap round to 2 and the checks
    // below would compare the wrong tail.
    ASSERT_NE(dots, std::string::npos) << printed;
    // At least eight characters of the name's start must remain. The next checks tie the part
    // before the dots to the start of the name and the part behind them to its end, and the whole
    // must be shorter than the name.
    EXPECT_GE(dots, 8u) << printed;
    EXPECT_TRUE(name.starts_with(printed.substr(0, dots))) << printed;
    EXPECT_TRUE(printed.ends_with(".KSQ")) << printed;
    EXPECT_TRUE(name.ends_with(printed.substr(dots + 3))) << printed;
    EXPECT_LT(printed.size(), name.size());
    EXPECT_NE(Squeezed(text).find(printed + " FORM: A"), std::string::npos) << text;

    EXPECT_NE(text.find("Comment line one."), std::string::npos) << text;
    EXPECT_NE(text.find("Comment line two."), std::string::npos) << text;
    // The five comment lines differ only in their last word, so that word alone tells whether a
    // hidden line reached the page.
    for (const char* hidden : {"three", "four", "five"})
        EXPECT_EQ(text.find(hidden), std::string::npos) << hidden;
}

TEST_F(PdfDocumentsTest, ReportChartsNameTheChosenNormSet) {
    for (const std::string_view norms : NormSetNames) {
        SCOPED_TRACE(std::string(norms));
        const std::string pdf = Out("report.pdf");
        const ProcessRun run =
            Cli({"report", Example("FormA_UnaidedAided.KSQ"), "--norms", std::string(norms), "-o", pdf});
        ASSERT_EQ(run.Exit, 0) << run.Err;
        const std::string text = Text(pdf);
        // Both percentile charts and the benefit chart carry the norm set's name.
        EXPECT_EQ(Count(text, norms), 3u) << text;
        // Count finds substrings, so this check relies on no norm set's name being part of
        // another's.
        for (const std::string_view other : NormSetNames) {
            if (other == norms) continue;
            EXPECT_EQ(Count(text, other), 0u) << other;
        }
    }
}

TEST_F(PdfDocumentsTest, FailuresExitNonZeroNameTheProblemAndLeaveNoFile) {
    const std::string subject = Example("FormA_UnaidedAided.KSQ");
    const std::string missing = (Dir / "absent.KSQ").string();
    // The PDF's folder does not exist, so the output file cannot be created even though the rest
    // of the command line is valid.
    const std::string noFolder = (Dir / "out" / "no such folder" / "x.pdf").string();
    // Each case gives the arguments, the exit status and a text that names the problem. Status 2
    // goes with a missing option or a wrong option value, 1 with a file that cannot be read or
    // written.
    const std::vector<Refusal> cases = {
        {{"report", subject}, 2, "-o"},
        {{"questionnaire", "--form", "A"}, 2, "-o"},
        {{"questionnaire", "--subject", subject}, 2, "-o"},
        {{"report", subject, "--norms", "Infant", "-o", Out("x.pdf")}, 2, "Infant"},
        {{"questionnaire", "--form", "C", "-o", Out("x.pdf")}, 2, "\"C\""},
        {{"report", missing, "-o", Out("x.pdf")}, 1, missing},
        {{"questionnaire", "--subject", missing, "-o", Out("x.pdf")}, 1, missing},
        {{"report", subject, "-o", noFolder}, 1, noFolder},
        {{"questionnaire", "--form", "B", "-o", noFolder}, 1, noFolder},
    };
    for (const Refusal& c : cases) ExpectRefused(c);
}

}  // namespace
