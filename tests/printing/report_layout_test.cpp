// The score report's header, score table and charts to the pixel, on the two worked page sizes.
#include "core/exact_math.h"
#include "core/norms.h"
#include "core/number_format.h"
#include "core/questionnaire.h"
#include "core/scoring.h"
#include "core/subject_record.h"
#include "printing/recorded_pages.h"
#include "printing/scrrept.h"
#include "support/process_state.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// Letters that give an item the wanted points (reversed items read the scale backwards).
char LetterFor(const ItemDefinition& item, int points) {
    // Tries the letters from A up and takes the first whose points match. Going through
    // ResponseValue with the item's own Reversed flag lets the callers name points and not care
    // which way an item is worded.
    for (char c = 'A'; c <= 'G'; ++c)
        if (ResponsePoints(ResponseValue(c, item.Reversed)) == points) return c;
    // Points that no letter yields give 'N' without any failure, so a mistyped value in a test
    // shows up only as a lower count or a different mean.
    return 'N';
}

// Answers the first four items of a subscale in the subject's form with the given points.
void AnswerSubscale(int condition, int subscale, std::initializer_list<int> points) {
    // Walks the form by position, since Responses is indexed by position and not by item. FormA is
    // read here, so a test that wants the other form has to set it before calling this.
    auto next = points.begin();
    const bool formA = CurrentSubjectRecord.FormA == 1;
    // Ends when the points run out or the form does. Points beyond the number of items in the
    // subscale are dropped silently, and items left over keep the response they had.
    for (int p = 0; p < ItemCount && next != points.end(); ++p) {
        const ItemDefinition& item = ItemAtPosition(formA, p);
        if (SubscaleIndex(item) != subscale) continue;
        CurrentSubjectRecord.Responses[condition][p] = LetterFor(item, *next++);
    }
}

// Keeps the operations whose second argument lies between the two bounds, both included, so equal
// bounds pick out a single row. For a text that argument is its top edge, not its middle; the
// original order is kept, which lets callers index the result.
std::vector<RecordedOp> InYRange(const std::vector<RecordedOp>& ops, int top, int bottom) {
    std::vector<RecordedOp> out;
    for (const RecordedOp& op : ops)
        if (op.Args[1] >= top && op.Args[1] <= bottom) out.push_back(op);
    return out;
}

// Fixture that prints into a recording canvas and compares the recorded coordinates. The subject
// comes from the global CurrentSubjectRecord, so a test fills that record first and then calls
// Report.
class ReportLayout : public ::testing::Test {
  protected:
    // The record and the other process-wide state outlive a test; without this reset, answers set
    // by one test would shift the scores and charts of the next.
    void SetUp() override { ResetProcessState({2024, 3, 5}); }

    // Clears the canvas first, so the result holds one job even when a test prints several. The
    // operations are returned by value: pointers from FindRect or FindLine stay valid as long as
    // the caller's vector, whatever the canvas records later.
    std::vector<RecordedOp> Report(NormSet norms = NormSet::Linear, std::string fileName = "DOE.KSQ") {
        canvas.Clear();
        PrintScoreReport(canvas, {norms, std::move(fileName), "March 5, 2024", '.'});
        return canvas.Ops();
    }
    // A page 4800 wide and 6360 high, with text 128 high and 60 wide per byte. The offsets in the
    // tests follow from this: half a character is 30, half a line is 64, and a 15-byte title
    // centred on 2400 starts at 2400 - 15 * 30 = 1950.
    RecordingCanvas canvas{4800, 6360, 128, 60};
};

// The three demographic codes count from zero: Experience 1 prints the second choice, "6 weeks to
// 11 months", while code 0 prints "Less than 6 weeks" in the tests below.
TEST_F(ReportLayout, HeaderPositions) {
    WriteTextField(CurrentSubjectRecord.LastName, "Doe");
    WriteTextField(CurrentSubjectRecord.FirstName, "Jane");
    WriteTextField(CurrentSubjectRecord.MiddleInitial, "Q");
    WriteTextField(CurrentSubjectRecord.Comments, "Wears the aids daily & likes them.");
    CurrentSubjectRecord.Experience = 1;
    CurrentSubjectRecord.DailyUse = 2;
    CurrentSubjectRecord.Difficulty = 3;
    const auto ops = Report();
    ASSERT_EQ(ops.front().Text, "KESTO score report");

    const auto title = TextsOf(ops, "Voranel (KESTO)");
    ASSERT_EQ(title.size(), 1u);
    EXPECT_EQ(title[0].Args[0], 2400 - 450);
    EXPECT_EQ(title[0].Args[1], 559);
    EXPECT_EQ(title[0].Font.Size, 12);
    EXPECT_EQ(title[0].Font.Name, "Arial");
    const auto printed = TextsOf(ops, "Printed: March 5, 2024");
    ASSERT_EQ(printed.size(), 1u);
    EXPECT_EQ(printed[0].Args[1], 699);
    EXPECT_EQ(printed[0].Font.Size, 10);

    struct Expect {
        std::string_view Text;
        int X, Y;
    };
    for (const Expect& e :
         {Expect{"NAME: Doe, Jane Q", 240, 890}, Expect{"FILE NAME: DOE.KSQ", 2400, 890},
          Expect{"FORM: A", 3600, 890}, Expect{"Hearing Aid Experience: 6 weeks to 11 months", 240, 1431},
          Expect{"Daily Hearing Aid Use: 4 to 8 hours", 240, 1526},
          Expect{"Degree of Hearing Difficulty: Severe", 240, 1621}}) {
        const auto found = TextsOf(ops, e.Text);
        // Exactly one match is required, so a line drawn twice at the same place fails as well as
        // a missing one.
        ASSERT_EQ(found.size(), 1u) << e.Text;
        EXPECT_EQ(found[0].Args[0], e.X) << e.Text;
        EXPECT_EQ(found[0].Args[1], e.Y) << e.Text;
    }
    // The comments go out as a TextRect, which TextsOf skips because it accepts only TextOut, so
    // they are looked up by kind. The four arguments are left, top, right and bottom.
    const auto comments = Only(ops, CanvasOp::TextRect);
    ASSERT_EQ(comments.size(), 1u);
    EXPECT_EQ((std::array<int, 4>{comments[0].Args[0], comments[0].Args[1], comments[0].Args[2],
                                  comments[0].Args[3]}),
              (std::array<int, 4>{240, 1112, 4559, 1303}));
    EXPECT_EQ(comments[0].Text, "Wears the aids daily & likes them.");
}

// The name is put together from parts with fixed separators: ", " follows a last name that is not
// empty, and a space always stands before the initial. With no name at all, "NAME: " plus that
// space gives two trailing spaces; "Roe" alone gives "Roe, " plus the space. FormA values other
// than 1, here 0 and 5, print as form B, and experience codes outside the list, here 4 and -1,
// leave just the label.
TEST_F(ReportLayout, NameFormAndDemographicEdgeCases) {
    struct Case {
        std::string_view Last, First, Initial;
        int32_t FormA, Experience;
        std::string_view Name, Form, ExperienceLine;
    };
    for (const Case& c :
         {Case{"", "Jane", "Q", 0, 0, "NAME: Jane Q", "FORM: B", "Hearing Aid Experience: Less than 6 weeks"},
          Case{"", "", "", 5, 4, "NAME:  ", "FORM: B", "Hearing Aid Experience: "},
          Case{"Roe", "", "", 1, -1, "NAME: Roe,  ", "FORM: A", "Hearing Aid Experience: "}}) {
        // Each case starts from a fresh record, so no field of the case before can show through.
        ResetSubjectRecord({2024, 3, 5});
        WriteTextField(CurrentSubjectRecord.LastName, c.Last);
        WriteTextField(CurrentSubjectRecord.FirstName, c.First);
        WriteTextField(CurrentSubjectRecord.MiddleInitial, c.Initial);
        CurrentSubjectRecord.FormA = c.FormA;
        CurrentSubjectRecord.Experience = c.Experience;
        const auto ops = Report();
        EXPECT_EQ(TextsOf(ops, c.Name).size(), 1u) << c.Name;
        EXPECT_EQ(TextsOf(ops, c.Form).size(), 1u) << c.Form;
        EXPECT_EQ(TextsOf(ops, c.ExperienceLine).size(), 1u) << c.ExperienceLine;
    }
}

// The whole file name is printed: smaller when it does not fit before "FORM:", shortened in the middle
// only when even 6 points is too wide. Widths scale with the size here: 6 pixels a point a byte, so
// 60 at 10 points; "FILE NAME: " takes 660 and leaves 1200 - 60 (a space) - 660 = 480 for the name.
TEST_F(ReportLayout, FileNameIsPrintedWholeInASmallerSizeWhereItMustBe) {
    // The height stays 128 at each size, so only the width decides which size is chosen.
    canvas.SetMeasure(
        [](const FontState& f, std::string_view text) { return 6 * f.Size * static_cast<int>(text.size()); },
        [](const FontState&, std::string_view) { return 128; });
    struct Case {
        std::string FileName;
        int Size;             // 10: one text with its label
        std::string Printed;  // the name as printed
    };
    // The size goes down one point at a time until the name fits in 480, and an exact fit counts.
    // Ten bytes take 540 at 9 points and 480 at 8, so 8 is used; 13 bytes take 546 at 7 and 468 at
    // 6. When shortening, the room left is split evenly between the two ends: 13 - 7 = 6 gives
    // "For" and "ded", and without an extension 13 - 3 = 10 gives five bytes from each end.
    const Case cases[] = {
        {"DOE.KSQ", 10, "DOE.KSQ"},
        {"ABCDEF.KSQ", 8, "ABCDEF.KSQ"},    // 10 bytes: 480 at 8 points
        {"ABCDEFG.KSQ", 7, "ABCDEFG.KSQ"},  // 11 bytes: 462 at 7
        {"ABCDEFGHI.KSQ", 6, "ABCDEFGHI.KSQ"},
        // 22 bytes are 792 even at 6 points: 13 bytes fit, the extension and "..." take 7.
        {"FormA_UnaidedAided.KSQ", 6, "For...ded.KSQ"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZ", 6, "ABCDE...VWXYZ"},  // no extension: the middle goes
        {".hidden_subject_file_name", 6, ".hidd..._name"},   // a leading dot starts no extension
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.FileName);
        const auto ops = Report(NormSet::Linear, c.FileName);
        const auto onLine = InYRange(Only(ops, CanvasOp::TextOut), 890, 890);
        // At 10 points label and name are one text. A smaller name needs a font of its own, so the
        // line is then drawn as two texts, and the second has to start where the label ends: 11
        // bytes at 60 make the 660 added below.
        if (c.Size == 10) {
            const auto found = TextsOf(ops, "FILE NAME: " + c.Printed);
            ASSERT_EQ(found.size(), 1u);
            EXPECT_EQ(found[0].Args[0], 2400);
            EXPECT_EQ(found[0].Font.Size, 10);
        } else {
            const auto label = TextsOf(ops, "FILE NAME: ");
            ASSERT_EQ(label.size(), 1u);
            EXPECT_EQ(label[0].Args[0], 2400);
            EXPECT_EQ(label[0].Args[1], 890);
            EXPECT_EQ(label[0].Font.Size, 10);
            const auto name = TextsOf(ops, c.Printed);
            ASSERT_EQ(name.size(), 1u);
            EXPECT_EQ(name[0].Args[0], 2400 + 660);
            EXPECT_EQ(name[0].Args[1], 890);  // the same top
            EXPECT_EQ(name[0].Font.Size, c.Size);
            EXPECT_EQ(name[0].Font.Name, "Arial");
            // The right edge has to leave one 10-point space before "FORM:" at 3600. A 13-byte
            // name at 6 points ends at 3060 + 468 = 3528, within the limit of 3540.
            EXPECT_LE(2400 + 660 + 6 * c.Size * static_cast<int>(c.Printed.size()), 3600 - 60);
        }
        // Nothing else on the line moves or shrinks, and the comments are back at 10 points.
        EXPECT_EQ(onLine.front().Text, "NAME:  ");
        EXPECT_EQ(onLine.front().Args[0], 240);
        const auto form = TextsOf(ops, "FORM: A");
        ASSERT_EQ(form.size(), 1u);
        EXPECT_EQ(form[0].Args[0], 3600);
        EXPECT_EQ(form[0].Font.Size, 10);
        const auto comments = Only(ops, CanvasOp::TextRect);
        ASSERT_EQ(comments.size(), 1u);
        EXPECT_EQ(comments[0].Font.Size, 10);
        EXPECT_EQ(TextsOf(ops, "Hearing Aid Experience: Less than 6 weeks").at(0).Font.Size, 10);
    }
}

TEST_F(ReportLayout, ScoreTableLinesAndHeadings) {
    const auto ops = Report();
    const RecordedOp* frame = FindRect(ops, 240, 1780, 3600, 2416);
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->Pen, (PenState{1, Black, PenStyle::Solid}));
    for (int y : {1907, 2034, 2161, 2288}) EXPECT_NE(FindLine(ops, 240, y, 3600, y), nullptr) << y;
    for (int x : {1007, 1872, 2735}) EXPECT_NE(FindLine(ops, x, 1780, x, 2416), nullptr) << x;

    // Centred on the column midpoints 623, 1439, 2303 and 3167 at the heading row.
    struct Heading {
        std::string_view Text;
        // Midpoint of the column's two edges, with the half pixel cut off: (240 + 1007) / 2 = 623
        // for the first column and (2735 + 3600) / 2 = 3167 for the last.
        int Middle;
    };
    for (const Heading& h : {Heading{"Subscales", 623}, Heading{"UNAIDED", 1439}, Heading{"AIDED", 2303},
                             Heading{"BENEFIT", 3167}}) {
        // "UNAIDED" and "AIDED" are drawn again in the percentile charts and "Subscales" again
        // under the benefit chart. Taking the first match relies on the table being drawn before
        // the charts.
        const auto found = TextsOf(ops, h.Text);
        ASSERT_FALSE(found.empty()) << h.Text;
        const RecordedOp& heading = found.front();
        // Half the text's width is 30 per byte, so "Subscales" with 9 bytes starts at 623 - 270 =
        // 353.
        EXPECT_EQ(heading.Args[0], h.Middle - static_cast<int>(h.Text.size()) * 30) << h.Text;
        EXPECT_EQ(heading.Args[1], 1792) << h.Text;
    }
    const auto labels = std::array<std::string_view, 4>{"EC (6)", "RV (6)", "BN (6)", "AV (6)"};
    const auto rows = std::array<int, 4>{1919, 2047, 2174, 2301};
    // at(0) throws when a label is missing, which fails this test with an exception instead of
    // reading past the end of an empty vector.
    for (int s = 0; s < 4; ++s) EXPECT_EQ(TextsOf(ops, labels[s]).at(0).Args[1], rows[s]);

    // The same record is printed again as a comparison of two aids. Only the heading row is
    // searched for the new names, because the charts may repeat them, while "UNAIDED" must be gone
    // from the whole report.
    CurrentSubjectRecord.TestType = AidCompare;
    const auto compare = Report();
    for (std::string_view h : {"HEARING AID 1", "HEARING AID 2", "DIFFERENCE"})
        EXPECT_EQ(InYRange(TextsOf(compare, h), 1792, 1792).size(), 1u) << h;
    EXPECT_TRUE(TextsOf(compare, "UNAIDED").empty());
}

// RV gets two answers and BN and AV none, so the cells show full, partial and zero counts side by
// side.
TEST_F(ReportLayout, ScoreCellsShowMeansAndCounts) {
    // EC: 99, 75, 50, 25 without the aid (mean 62.25) and all 99 with it; the change is the difference.
    AnswerSubscale(0, EC, {99, 75, 50, 25});
    AnswerSubscale(1, EC, {99, 99, 99, 99});
    AnswerSubscale(0, RV, {50, 50});
    AnswerSubscale(1, RV, {75, 50});
    // The expected values come from the scoring code itself. This test therefore checks where the
    // cells stand and how they are formatted; the assertion on 62.25 is the one fixed check of the
    // arithmetic, 249 / 4.
    const ScoreTable expected = ComputeScores(CurrentSubjectRecord);
    ASSERT_FLOAT_EQ(expected(ScoreFirst, EC).Mean, 62.25f);
    const auto ops = Report();
    // 62.25 is exact in a float, so it is a true tie, and the tie is rounded up to 62.3.
    EXPECT_EQ(TextsOf(ops, "62.3").at(0).Args[0], 1180);
    EXPECT_EQ(TextsOf(ops, "(0)").size(), 6u);  // BN and AV unanswered in every column

    // In each column the count starts 345 to the right of the mean, at 1180 and 1525 for the
    // first.
    const std::array<int, 3> meanX = {1180, 2044, 2908}, countX = {1525, 2389, 3253};
    const std::array<int, 4> rows = {1919, 2047, 2174, 2301};
    for (int s = 0; s < 4; ++s) {
        const auto onRow = InYRange(Only(ops, CanvasOp::TextOut), rows[s], rows[s]);
        for (int c = 0; c < 3; ++c) {
            // Position and text are checked together, because equal texts such as "(0)" occur in
            // several columns of a row. Counting the hits also catches a cell that is drawn twice.
            int meanHits = 0, countHits = 0;
            for (const RecordedOp& op : onRow) {
                meanHits += op.Args[0] == meanX[c] && op.Text == FormatOneDecimal(expected(c, s).Mean);
                countHits +=
                    op.Args[0] == countX[c] && op.Text == "(" + std::to_string(expected(c, s).Count) + ")";
            }
            EXPECT_EQ(meanHits, 1) << "subscale " << s << " column " << c;
            EXPECT_EQ(countHits, 1) << "subscale " << s << " column " << c;
        }
    }
}

TEST_F(ReportLayout, NegativeMeansAndTheLocaleSeparator) {
    // The scores are written straight into the record, and only the header part is drawn. A full
    // report computes the scores again and would replace these values.
    CurrentSubjectRecord.Scores(ScoreChange, AV) = {4, -49, -12.25f};
    CurrentSubjectRecord.Scores(ScoreFirst, BN) = {4, 311, 77.75f};
    DrawReportHeader(canvas, {NormSet::Linear, "", "March 5, 2024", ','});
    // Ties are rounded away from zero on both sides: -12.25 becomes -12,3 and 77.75 becomes 77,8.
    // The separator is the last field of the options, not the locale of the process.
    EXPECT_EQ(TextsOf(canvas.Ops(), "-12,3").at(0).Args[0], 2908);
    EXPECT_EQ(TextsOf(canvas.Ops(), "77,8").at(0).Args[1], 2174);
}

// Items are 75 apart, so item 3 stands at 489 + 2 * 75 = 639 and item 23 at 2139. Slot 1, labelled
// N, is the bottom one; the letters follow upwards with 'A' at slot 2 and 'G' at slot 8.
TEST_F(ReportLayout, ResponseChartFrameSlotsAndSymbols) {
    CurrentSubjectRecord.Responses[0][1] = ' ';
    CurrentSubjectRecord.Responses[0][2] = 'Z';  // damaged byte: plotted at slot 1
    CurrentSubjectRecord.Responses[0][23] = 'G';
    CurrentSubjectRecord.Responses[1][0] = 'A';
    const auto ops = Report();
    EXPECT_NE(FindRect(ops, 451, 2531, 2251, 3478), nullptr);

    const auto u = TextsOf(ops, "U");
    // The first percentile chart also draws "U" symbols once the condition has an answer, so there
    // may be more than 24. The response chart is drawn before it, and its symbols are the first
    // 24, in item order.
    ASSERT_GE(u.size(), 24u);
    // Centred on (X(n), Y(slot)): X(1) = 489, X(24) = 2214, slot 1 at 3418, slot 8 at 2590.
    EXPECT_EQ(u[0].Args[0], 489 - 30);
    EXPECT_EQ(u[0].Args[1], 3418 - 64);
    // Three cases share slot 1: item 1 left as the reset made it, the blank of item 2 and the
    // damaged byte of item 3.
    EXPECT_EQ(u[1].Args[1], 3418 - 64);
    EXPECT_EQ(u[2].Args[1], 3418 - 64);
    EXPECT_EQ(u[2].Args[0], 639 - 30);
    EXPECT_EQ(u[23].Args[0], 2214 - 30);
    EXPECT_EQ(u[23].Args[1], 2590 - 64);
    // The second row's symbol "A" for item 1 answered 'A' sits at slot 2 (y = 3300).
    bool aAtSlot2 = false;
    // "A" is also a slot label and the second percentile chart's symbol, so this searches by
    // position instead of by index.
    for (const RecordedOp& op : TextsOf(ops, "A"))
        aAtSlot2 |= op.Args[0] == 489 - 30 && op.Args[1] == 3300 - 64;
    EXPECT_TRUE(aAtSlot2);
    EXPECT_EQ(TextsOf(ops, "U - UNAIDED  A - AIDED").at(0).Args[1], 2531 - 128);

    // Slot labels right-aligned against the frame, one trailing space.
    const auto n = TextsOf(ops, "N");
    // One "N" in the whole report is the slot label; an unanswered item gets its row's symbol at
    // slot 1 and not a letter N.
    ASSERT_EQ(n.size(), 1u);
    // One letter and the trailing space are two characters of 60, hence 120.
    EXPECT_EQ(n[0].Args[0], 451 - 120);
    EXPECT_EQ(n[0].Args[1], 3418 - 64);
    EXPECT_EQ(TextsOf(ops, "ITEMS").at(0).Args[1], 3478 + 128 + 1);
    const auto responses = TextsOf(ops, "RESPONSES");
    ASSERT_EQ(responses.size(), 1u);
    EXPECT_TRUE(responses[0].Font.Rotated);
    EXPECT_EQ(responses[0].Args[0], 451 - 180);
    // Rotated text runs upwards from its start, so it begins below the middle of the frame by half
    // its length: 9 characters * 30 = 270.
    EXPECT_EQ(responses[0].Args[1], (2531 + 3478) / 2 + 270);

    // The first row's polyline: 23 segments ending at item 24's point.
    EXPECT_NE(FindLine(ops, 2139, 3418, 2214, 2590), nullptr);
}

TEST_F(ReportLayout, PercentileChartsOnTheLetterPage) {
    AnswerSubscale(0, AV, {50, 50, 50});
    AnswerSubscale(1, EC, {25});
    const auto ops = Report();
    // The two charts share the edge at 4897, which is the bottom of the first and the top of the
    // second.
    EXPECT_NE(FindRect(ops, 451, 3720, 2251, 4897), nullptr);
    EXPECT_NE(FindRect(ops, 451, 4897, 2251, 6080), nullptr);

    // Value labels: Y(0) = 4897, Y(50) = 4385, Y(100) = 3873 in the First chart; the Second's
    // Y(0) = 6080 and Y(100) = 5080.
    const auto hundred = TextsOf(ops, "100");
    const auto fifty = TextsOf(ops, "50");
    // Each of these numbers labels several charts, so a match needs both coordinates. The labels
    // end 5 pixels left of the frame: "100" starts 180 + 5 before it and "0" starts 60 + 5 before
    // it.
    auto hasAt = [](const std::vector<RecordedOp>& found, int x, int y) {
        for (const RecordedOp& op : found)
            if (op.Args[0] == x && op.Args[1] == y) return true;
        return false;
    };
    EXPECT_TRUE(hasAt(hundred, 451 - 180 - 5, 3873 - 64));
    EXPECT_TRUE(hasAt(fifty, 451 - 120 - 5, 4385 - 64));
    EXPECT_TRUE(hasAt(hundred, 451 - 180 - 5, 5080 - 64));
    EXPECT_TRUE(hasAt(TextsOf(ops, "0"), 451 - 60 - 5, 6080 - 64));

    // Subject symbols on the columns 564, 1014, 1464, 1914.
    const auto u = InYRange(TextsOf(ops, "U"), 3720, 4897);
    // Only AV was answered in this condition, yet each subscale gets a symbol. One answer is
    // enough to bring out the whole line, with unanswered subscales at a mean of 0.
    ASSERT_EQ(u.size(), 4u);
    const std::array<int, 4> columns = {564, 1014, 1464, 1914};
    for (int n = 0; n < 4; ++n) EXPECT_EQ(u[n].Args[0], columns[n] - 30);
    EXPECT_EQ(u[3].Args[1], 4385 - 64);  // AV mean 50
    // The norm set is named once in each of the two percentile charts and once in the benefit
    // chart. The leading space belongs to the text that is drawn.
    EXPECT_EQ(TextsOf(ops, " Linear").size(), 3u);
    // The last match is the chart's own caption, since the table heading came earlier. It is
    // right-aligned with one trailing space: 8 characters * 60 = 480, and 6 * 60 = 360 for
    // "AIDED".
    EXPECT_EQ(TextsOf(ops, "UNAIDED").back().Args[0], 2251 - 480);
    EXPECT_EQ(TextsOf(ops, "AIDED").back().Args[0], 2251 - 360);
    const auto title = TextsOf(ops, "% OF PROBLEMS");
    ASSERT_EQ(title.size(), 1u);
    EXPECT_TRUE(title[0].Font.Rotated);
    EXPECT_EQ(title[0].Args[0], 451 - 240);
    // One title serves both charts, so it is centred on their shared edge, and half of its 13
    // characters is 13 * 30 = 390.
    EXPECT_EQ(title[0].Args[1], 4897 + 13 * 30);
    EXPECT_EQ(TextsOf(ops, "EC").front().Args[0], 564 - 60);
    EXPECT_EQ(TextsOf(ops, "EC").front().Args[1], 6081);
}

TEST_F(ReportLayout, ConditionWithoutAnswersDrawsNoSymbolsButAllCurves) {
    AnswerSubscale(1, EC, {25});
    const auto ops = Report();
    // Without an answer in the first condition its chart shows no symbols, while the line through
    // the same points is still drawn, as checked below.
    EXPECT_TRUE(InYRange(TextsOf(ops, "U"), 3720, 4897).empty());
    EXPECT_EQ(InYRange(TextsOf(ops, "A"), 4897, 6080).size(), 4u);
    // The subject's thick line runs along problem score 0 of the First chart.
    EXPECT_NE(FindLine(ops, 564, 4897, 1014, 4897), nullptr);
    EXPECT_EQ(FindLine(ops, 564, 4897, 1014, 4897)->Pen.Width, 2);
    EXPECT_EQ(InYRange(TextsOf(ops, " 5%"), 3720, 4897).size(), 1u);
    // The range begins 120 above the frame's top at 3720, so a label that stands over the top
    // curve still counts.
    EXPECT_EQ(InYRange(TextsOf(ops, "95%"), 3600, 4897).size(), 1u);
}

TEST_F(ReportLayout, ChartScalesOnA4760By6779Page) {
    // On the other page the horizontal scale is not a whole number, which brings out a difference
    // in rounding between the two percentile charts. AV stands about 3.25 column widths from the
    // left, so a scale smaller by 0.25 shifts it by 0.8 and moves it to the neighbouring pixel.
    RecordingCanvas other(4760, 6779, 128, 60);
    AnswerSubscale(0, AV, {50});
    AnswerSubscale(1, AV, {50});
    DrawScoreReport(other, {NormSet::Linear, "", "", '.'});
    const auto& ops = other.Ops();
    // First: sx = 446.25 puts AV at 1898; Second: sx = 446 puts it at 1897, its sy = 10 puts 100 at 5480.
    const auto u = InYRange(TextsOf(ops, "U"), TruncProduct(6779, 0.585), 5219);
    ASSERT_EQ(u.size(), 4u);
    EXPECT_EQ(u[3].Args[0], 1898 - 30);
    const auto a = InYRange(TextsOf(ops, "A"), 5219, 6480);
    ASSERT_EQ(a.size(), 4u);
    EXPECT_EQ(a[3].Args[0], 1897 - 30);
    // "100" labels three charts; the height of 5480, which is 6480 - 100 * 10, singles out the
    // second percentile chart.
    bool found = false;
    for (const RecordedOp& op : TextsOf(ops, "100"))
        found |= op.Args[1] == 5480 - 64 && op.Args[0] == 447 - 185;
    EXPECT_TRUE(found);
}

TEST_F(ReportLayout, BenefitChartFrameAxisAndCurves) {
    AnswerSubscale(0, EC, {25});
    AnswerSubscale(1, EC, {99});
    const auto ops = Report();
    const RecordedOp* frame = FindRect(ops, 2879, 2544, 4656, 5788);
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->Pen.Width, 2);

    // Labels are right-aligned with one trailing space, so "-100" begins five characters, or 300
    // pixels, left of the frame.
    auto labelAt = [&](std::string_view text, int y) {
        for (const RecordedOp& op : TextsOf(ops, text))
            if (op.Args[0] == 2879 - 60 * static_cast<int>(text.size() + 1) && op.Args[1] == y) return true;
        return false;
    };
    // The axis covers 211 units in 3243 pixels, about 15.37 each, counted up from -100 at 5787.
    // Score 0 is at 5787 - 1536.97, cut to 4250, and 100 at 5787 - 3073.94, cut to 2713.
    EXPECT_TRUE(labelAt("-100", 5787 - 64));
    EXPECT_TRUE(labelAt("0", 4250 - 64));
    EXPECT_TRUE(labelAt("100", 2713 - 64));
    // Twenty dashed grey grid lines (none at -100, the frame's edge).
    int grid = 0;
    // The dash style is what tells grid lines from the curves and the frames. They run from 2880
    // to 4655, one pixel inside the frame on both sides, at each ten from -90 to 100.
    for (const RecordedOp& op : Only(ops, CanvasOp::LineTo))
        if (op.Pen.Style == PenStyle::Dash) {
            ++grid;
            EXPECT_EQ(op.Pen.Color, Rgb{0x808080});
            EXPECT_EQ(op.FromX, 2880);
            EXPECT_EQ(op.Args[0], 4655);
        }
    EXPECT_EQ(grid, 20);
    EXPECT_NE(FindLine(ops, 2880, 4250, 4655, 4250), nullptr);
    EXPECT_EQ(TextsOf(ops, "Subscales").back().Args[1], 5914);
    const auto legend = TextsOf(ops, "B - BENEFIT");
    ASSERT_EQ(legend.size(), 1u);
    EXPECT_EQ(legend[0].Args[1], 6041);
    EXPECT_EQ(legend[0].Font.Color, Red);
    // The percentile charts print "EC" too, but at 6081, so the row at 5787 leaves just the
    // benefit chart's label.
    const auto ec = InYRange(TextsOf(ops, "EC"), 5787, 5787);
    ASSERT_EQ(ec.size(), 1u);
    EXPECT_EQ(ec[0].Args[0], 3101 - 60);
    const auto title = TextsOf(ops, "BENEFIT SCORE");
    ASSERT_EQ(title.size(), 1u);
    EXPECT_TRUE(title[0].Font.Rotated);

    // Seven norm curves in their colours, and the subject's red line with "B" symbols.
    std::vector<Rgb> colors;
    // The segment from the EC column to the RV column occurs once in each curve, so it stands for
    // the whole curve. The order of the colours is checked too, with the subject's red line drawn
    // last, over the norms.
    for (const RecordedOp& op : Only(ops, CanvasOp::LineTo))
        if (op.FromX == 3101 && op.Args[0] == 3545 && op.Pen.Color != Black) colors.push_back(op.Pen.Color);
    EXPECT_EQ(colors, (std::vector<Rgb>{Rgb{0x008080}, Rgb{0x0000FF}, Rgb{0xFF00FF}, Rgb{0x008000},
                                        Rgb{0x800080}, Rgb{0x800000}, Navy, Red}));
    // The response chart's slot label "B" lies left of the benefit chart.
    std::vector<RecordedOp> b;
    for (const RecordedOp& op : TextsOf(ops, "B"))
        if (op.Args[0] >= 2879) b.push_back(op);
    ASSERT_EQ(b.size(), 4u);
    EXPECT_EQ(b[0].Font.Color, Red);
    EXPECT_TRUE(b[0].Font.Bold);
    // The chart plots the mean with its fraction cut off, so the expected position does the same.
    const int change = static_cast<int>(CurrentSubjectRecord.Scores(ScoreChange, EC).Mean);
    EXPECT_EQ(b[0].Args[0], 3101 - 30);
    // The scale is narrowed to float before the long double product. Keeping that step matters,
    // since a scale of another precision could move a product near a whole number to the next
    // pixel after Trunc.
    EXPECT_EQ(
        b[0].Args[1],
        Trunc(5787 - (change + 100) * static_cast<long double>(static_cast<float>(3243.0L / 211))) - 64);
}

TEST_F(ReportLayout, BenefitChartWithoutNormsOrWithoutSubjectLine) {
    struct Case {
        NormSet Norms;
        int32_t TestType, FirstEnabled;
        bool Curves, SubjectLine;
        std::string_view Title;
    };
    // Elderly and Young have no benefit norms here, so only the subject's line remains. WDRC has
    // curves, but with the first condition disabled there is no difference to plot. Comparing two
    // aids drops the norms even for Linear and changes the title. No answers are given in any
    // case, so the line does not depend on them.
    for (const Case& c : {Case{NormSet::Elderly, UnaidedAided, 1, false, true, "BENEFIT SCORE"},
                          Case{NormSet::Young, UnaidedAided, 1, false, true, "BENEFIT SCORE"},
                          Case{NormSet::WDRC, UnaidedAided, 0, true, false, "BENEFIT SCORE"},
                          Case{NormSet::Linear, AidCompare, 1, false, true, "DIFFERENCE SCORE"}}) {
        ResetSubjectRecord({2024, 3, 5});
        CurrentSubjectRecord.TestType = c.TestType;
        CurrentSubjectRecord.FirstEnabled = c.FirstEnabled;
        const auto ops = Report(c.Norms);
        SCOPED_TRACE(std::string(NormSetName(c.Norms)) + " " + std::to_string(c.TestType));
        int curves = 0, red = 0;
        for (const RecordedOp& op : Only(ops, CanvasOp::LineTo)) {
            // Counts only the segment from the first column to the second, so each curve adds one
            // and grid lines or other charts add nothing.
            if (op.FromX != 3101 || op.Args[0] != 3545) continue;
            curves += op.Pen.Color != Black && op.Pen.Color != Red;
            red += op.Pen.Color == Red;
        }
        EXPECT_EQ(curves, c.Curves ? 7 : 0);
        EXPECT_EQ(red, c.SubjectLine ? 1 : 0);
        EXPECT_EQ(TextsOf(ops, c.Title).size(), 1u);
        const std::string_view symbol = c.TestType == UnaidedAided ? "B" : "D";
        std::size_t symbols = 0;
        // The response chart has slot labels "B" and "D" as well; only symbols right of the
        // benefit chart's left edge count.
        for (const RecordedOp& op : TextsOf(ops, symbol)) symbols += op.Args[0] >= 2879;
        EXPECT_EQ(symbols, c.SubjectLine ? 4u : 0u);
        EXPECT_EQ(TextsOf(ops, std::string(" ") + std::string(NormSetName(c.Norms))).size(), 3u);
    }
}

TEST_F(ReportLayout, EveryJobStartsFromAResetCanvas) {
    // Norm curves without the subject's line leave the canvas navy with a 2-pixel pen.
    CurrentSubjectRecord.SecondEnabled = 0;
    Report();
    // These two assertions make sure that the first job really left a changed pen behind;
    // otherwise the checks on the second job would pass without showing anything.
    ASSERT_EQ(canvas.Pen().Color, Navy);
    ASSERT_EQ(canvas.Pen().Width, 2);
    const auto second = Report();
    const RecordedOp* table = FindRect(second, 240, 1780, 3600, 2416);
    ASSERT_NE(table, nullptr);
    // The table is drawn early in the job, so a pen carried over from the last curve would show
    // here first.
    EXPECT_EQ(table->Pen, (PenState{1, Black, PenStyle::Solid}));
    EXPECT_EQ(TextsOf(second, "Voranel (KESTO)").at(0).Font.Color, Black);
    EXPECT_EQ(FindRect(second, 451, 2531, 2251, 3478)->Pen.Width, 1);
}

TEST_F(ReportLayout, ReportRescoresAndLeavesNormCurvesOfTheSecondCondition) {
    // One answer is set while the stored scores are empty, so a count of 1 afterwards can come
    // only from the report scoring the responses itself.
    AnswerSubscale(1, BN, {75});
    CurrentSubjectRecord.Scores = ScoreTable{};  // stale
    Report(NormSet::Young);
    EXPECT_EQ(CurrentSubjectRecord.Scores(ScoreSecond, BN).Count, 1);
    // NormCurveTable is shared by the whole process and keeps its values after the job, so code
    // that runs later must not expect it to be empty or to hold the first condition's norms.
    EXPECT_FLOAT_EQ(NormCurveTable[0][BN], 75.0f);
}

TEST(ReportDate, MonthNameDayAndYear) {
    EXPECT_EQ(FormatReportDate({2024, 3, 5}, EnglishMonthNames()), "March 5, 2024");
    EXPECT_EQ(FormatReportDate({1999, 12, 31}, EnglishMonthNames()), "December 31, 1999");
    // The names are single-byte text with accented letters written as hex escapes. The last name
    // is split into two literals because an escape takes in all hex digits after it, and the "ce"
    // of "cembre" would become part of the number.
    std::array<std::string, 12> french = {"janvier",
                                          "f\xE9vrier",
                                          "mars",
                                          "avril",
                                          "mai",
                                          "juin",
                                          "juillet",
                                          "ao\xFBt",
                                          "septembre",
                                          "octobre",
                                          "novembre",
                                          "d\xE9"
                                          "cembre"};
    EXPECT_EQ(FormatReportDate({2025, 2, 1}, french), "f\xE9vrier 1, 2025");
    // Month 13 has no entry in the twelve names and must throw instead of reading beyond the
    // array. Months count from 1, so 2 picks the second name.
    EXPECT_THROW(FormatReportDate({2025, 13, 1}, french), std::out_of_range);
}

}  // namespace
