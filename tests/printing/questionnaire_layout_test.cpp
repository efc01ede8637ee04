// The printed questionnaire's layout to the pixel on a 4800 x 6360 page with TH = 128.
#include "core/questionnaire.h"
#include "core/subject_record.h"
#include "printing/page_geometry.h"
#include "printing/qprint.h"
#include "printing/recorded_pages.h"
#include "support/process_state.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>

namespace {

// Fill of the first page's panel and of the shaded item bands. All three channels are equal, so
// their order does not matter.
constexpr Rgb Grey{0xE6E6E6};

class QuestionnaireLayout : public ::testing::Test {
  protected:
    // The subject record is global, so without this reset one test's answers would show up in the
    // next. The fixed date is the test date the filled page prints as 03/05/2024.
    void SetUp() override { ResetProcessState({2024, 3, 5}); }

    // One whole job; every character 60 wide and every text 128 high.
    std::vector<std::vector<RecordedOp>> PrintPages(bool filled, bool formA) {
        // Drops the previous job's operations, so a test can print several times and each result
        // holds one job only. Index 0 is the instructions page, and 1 to 3 are the item pages.
        canvas.Clear();
        PrintQuestionnaire(canvas, filled, formA);
        return SplitPages(canvas.Ops());
    }
    // Width and height of the page, then text height and character width. With every character 60
    // wide, a text's width is its length times 60, which the centred positions below rely on.
    RecordingCanvas canvas{4800, 6360, 128, 60};
};

TEST_F(QuestionnaireLayout, GeometryOfTheWorkedExample) {
    canvas.SetFont("Times New Roman", 14, false);
    const QuestionnaireGeometry g = QuestionnaireGeometry::Measure(canvas);
    EXPECT_EQ(g.T, 318);
    // The row height is 1.15 times the canvas's text height, cut to a whole pixel: 1.15 x 128 is
    // 147.2.
    EXPECT_EQ(g.R, 147);
    EXPECT_EQ(g.X(0.05), 240);
    EXPECT_EQ(g.X(0.95), 4559);  // 0.95 lies below its decimal value
    // 0.35 and 0.60 also lie just under their decimal values. A product rounded to double would
    // come to exactly 1680 and 2880, so the extra precision has to last until the truncation.
    EXPECT_EQ(g.X(0.35), 1679);
    EXPECT_EQ(g.X(0.60), 2879);
    EXPECT_EQ(g.Y(2), 612);
    // Y is T plus the row times R, truncated only at the end: 318 + 2.7 x 147 is 714.9, which
    // gives 714. Row 6.5 gives 1273.5 and so 1273.
    EXPECT_EQ(g.Y(2.7), 714);
    EXPECT_EQ(g.Y(6.5f), 1273);
    EXPECT_EQ(g.Y(7.5f), 1420);
    EXPECT_EQ(g.Y(11.5f), 2008);

    RecordingCanvas small(4800, 6360, 60, 60);
    EXPECT_EQ(QuestionnaireGeometry::Measure(small).R, 68);  // 1.15 x 60 truncates to 68, not 69
}

TEST_F(QuestionnaireLayout, JobIsOneDocumentOfFourPagesLeavingTheStatedState) {
    // Calls the printer directly, because this test needs the whole job's operations in one list,
    // from the document's start to its end.
    PrintQuestionnaire(canvas, false, true);
    const auto& ops = canvas.Ops();
    ASSERT_FALSE(ops.empty());
    EXPECT_EQ(ops.front().Op, CanvasOp::BeginDocument);
    EXPECT_EQ(ops.front().Text, "KESTO questionnaire");
    EXPECT_EQ(ops.back().Op, CanvasOp::EndDocument);
    // BeginDocument opens the first page itself, so four pages need three page breaks.
    EXPECT_EQ(Only(ops, CanvasOp::NewPage).size(), 3u);
    EXPECT_EQ(Only(ops, CanvasOp::BeginDocument).size(), 1u);

    // The state after the job is checked as well, so a change to the last thing drawn can fail
    // here even though the pages look the same.
    EXPECT_EQ(canvas.Pen(), (PenState{2, Black, PenStyle::Solid}));
    EXPECT_EQ(canvas.Brush().Style, BrushStyle::Clear);
    EXPECT_EQ(canvas.Font().Name, "Times New Roman");
    EXPECT_EQ(canvas.Font().Size, 14);
    EXPECT_FALSE(canvas.Font().Bold);
    EXPECT_FALSE(canvas.Font().Italic);
    EXPECT_EQ(canvas.Font().Color, Black);
}

TEST_F(QuestionnaireLayout, FirstPagePanelLegendAndBanner) {
    const auto pages = PrintPages(false, true);
    // A reference into pages, and the Find functions hand back pointers to operations in it, so
    // pages must stay alive to the end of the test.
    const auto& page = pages.at(0);

    const auto title = TextsOf(page, "VORANEL - FORM A");
    ASSERT_EQ(title.size(), 1u);
    // Centred on x 2400: 16 characters are 960 wide, half of that is 480, so the title starts at
    // 1920.
    EXPECT_EQ(title[0].Args[0], 2400 - 16 * 60 / 2);
    EXPECT_EQ(title[0].Args[1], 318);
    EXPECT_TRUE(title[0].Font.Bold);

    // The panel is two rectangles, the inner one 6 pixels inside the outer on every side. The
    // outer reaches 10 pixels beyond the margins 240 and 4559, and runs from row 11.5 to row 36.
    const RecordedOp* outer = FindRect(page, 230, 2008, 4569, 5610);
    const RecordedOp* inner = FindRect(page, 236, 2014, 4563, 5604);
    ASSERT_NE(outer, nullptr);
    ASSERT_NE(inner, nullptr);
    for (const RecordedOp* panel : {outer, inner}) {
        EXPECT_EQ(panel->Brush, (BrushState{Grey, BrushStyle::Solid}));
        EXPECT_EQ(panel->Pen.Width, 2);
    }

    // The legend on the panel: box, six inner lines, letters and captions on rows 13 to 19.
    const RecordedOp* legend = FindRect(page, 3216, 318 + 13 * 147, 4559, 318 + 20 * 147);
    ASSERT_NE(legend, nullptr);
    // The legend lies on the grey panel, so a solid brush here would paint over the panel.
    EXPECT_EQ(legend->Brush.Style, BrushStyle::Clear);
    for (int k = 14; k <= 19; ++k)
        EXPECT_NE(FindLine(page, 3216, 318 + k * 147, 4559, 318 + k * 147), nullptr) << k;
    const auto g = TextsOf(page, " G");
    ASSERT_EQ(g.size(), 1u);
    // G is the seventh letter and the legend starts on row 13, so it stands on row 19.
    EXPECT_EQ(g[0].Args[1], 318 + 19 * 147);
    EXPECT_FALSE(g[0].Font.Bold);
    const auto never = TextsOf(page, "Never (1%)");
    ASSERT_EQ(never.size(), 1u);
    EXPECT_EQ(never[0].Args[0], TruncProduct(4800, 0.72));

    // One row high, from row 37 (318 + 37 x 147 = 5757) to row 38.
    const RecordedOp* banner = FindRect(page, 240, 5757, 4559, 5904);
    ASSERT_NE(banner, nullptr);
    EXPECT_EQ(banner->Brush, (BrushState{Black, BrushStyle::Solid}));
    const auto bannerText = TextsOf(page, "Please begin answering the questions on the next page");
    ASSERT_EQ(bannerText.size(), 1u);
    EXPECT_EQ(bannerText[0].Args[1], 5757);
    EXPECT_EQ(bannerText[0].Font.Color, White);
    EXPECT_TRUE(bannerText[0].Font.Bold);
    EXPECT_EQ(bannerText[0].Args[0], 2400 - 53 * 60 / 2);
}

TEST_F(QuestionnaireLayout, ExampleTableAndInstructionRows) {
    // A copy, not a reference: the list PrintPages returns is gone at the end of this statement.
    const auto page = PrintPages(false, true).at(0);
    // The first example takes three rows, 30 to 32, and the second takes two, 33 and 34. The
    // heading row above them starts at row 28, where the column lines begin.
    EXPECT_NE(FindRect(page, 240, 318 + 30 * 147, 4559, 318 + 33 * 147), nullptr);
    EXPECT_NE(FindRect(page, 240, 318 + 33 * 147, 4559, 318 + 35 * 147), nullptr);
    EXPECT_NE(FindLine(page, 2640, 318 + 28 * 147, 4559, 318 + 28 * 147), nullptr);
    EXPECT_NE(FindLine(page, 2640, 318 + 28 * 147, 2640, 318 + 35 * 147), nullptr);
    EXPECT_NE(FindLine(page, 3600, 318 + 28 * 147, 3600, 318 + 35 * 147), nullptr);

    // "Without" centred from 2640 to 3600: 2640 + 480 - 210.
    const auto without = TextsOf(page, "Without");
    ASSERT_EQ(without.size(), 1u);
    EXPECT_EQ(without[0].Args[0], 2910);
    EXPECT_EQ(without[0].Args[1], 318 + 28 * 147);
    EXPECT_TRUE(without[0].Font.Bold);
    // Two examples with two answer columns each.
    EXPECT_EQ(TextsOf(page, "A  B  C  D  E  F  G").size(), 4u);

    // Nine instruction lines at X(0.05) on rows 12 to 20, the first with the heading.
    int rows = 0;
    for (const RecordedOp& op : Only(page, CanvasOp::TextOut)) {
        const int y = op.Args[1];
        // Picks the instruction lines by position alone: the left margin, y from 2082 to 3258, and
        // an exact multiple of the row height below 318.
        if (op.Args[0] != 240 || y < 318 + 12 * 147 || y > 318 + 20 * 147 || (y - 318) % 147 != 0) continue;
        if (op.Text == " A" || op.Text.empty()) continue;
        ++rows;
        EXPECT_EQ(op.Text[0], ' ') << op.Text;
        if (y == 318 + 12 * 147) {
            // With 0 as its start, rfind can only match at the beginning, so this is a test for a
            // prefix.
            EXPECT_EQ(op.Text.rfind(" INSTRUCTIONS:", 0), 0u) << op.Text;
        }
    }
    EXPECT_EQ(rows, 9);
    // No example answer is circled, filled or not.
    EXPECT_TRUE(Only(page, CanvasOp::Ellipse).empty());
}

TEST_F(QuestionnaireLayout, ItalicPhraseStartsAfterTheLeadInMeasuredInItalic) {
    // Italic text measures wider, so a position taken before the switch would be wrong.
    canvas.SetMeasure([](const FontState& f,
                         std::string_view t) { return static_cast<int>(t.size()) * (f.Italic ? 70 : 60); },
                      [](const FontState&, std::string_view) { return 128; });
    const auto page = PrintPages(false, true).at(0);
    const int row31 = 318 + 31 * 147;
    // Takes only the wording on row 31: texts at the left margin and in the answer columns from
    // 2640 on fall outside the x range.
    std::vector<RecordedOp> onRow;
    for (const RecordedOp& op : Only(page, CanvasOp::TextOut))
        if (op.Args[1] == row31 && op.Args[0] >= TruncProduct(4800, 0.13) && op.Args[0] < 2640)
            onRow.push_back(op);
    ASSERT_EQ(onRow.size(), 2u);
    EXPECT_FALSE(onRow[0].Font.Italic);
    EXPECT_TRUE(onRow[1].Font.Italic);
    // The lead-in is drawn upright but its width is taken in italic. For ten characters the phrase
    // would start 700 pixels on, not 600.
    EXPECT_EQ(onRow[1].Args[0], TruncProduct(4800, 0.13) + 70 * static_cast<int>(onRow[0].Text.size()));
}

TEST_F(QuestionnaireLayout, FilledFirstPageWritesTheSubject) {
    WriteTextField(CurrentSubjectRecord.LastName, "Doe");
    WriteTextField(CurrentSubjectRecord.FirstName, "Jane");
    WriteTextField(CurrentSubjectRecord.MiddleInitial, "Q");
    WriteTextField(CurrentSubjectRecord.BirthDate, "01/02/1950");
    CurrentSubjectRecord.Experience = 2;
    CurrentSubjectRecord.DailyUse = 0;
    CurrentSubjectRecord.Difficulty = 3;
    const auto page = PrintPages(true, true).at(0);

    const auto name = TextsOf(page, "Doe, Jane Q");
    ASSERT_EQ(name.size(), 1u);
    EXPECT_EQ(name[0].Args[0], 633);
    EXPECT_EQ(name[0].Args[1], 612);
    EXPECT_EQ(name[0].Font.Size, 11);
    const auto birth = TextsOf(page, "01/02/1950");
    ASSERT_EQ(birth.size(), 1u);
    EXPECT_EQ(birth[0].Args[0], TruncProduct(4800, 0.865));
    // This test never writes a test date, so the one printed comes from the reset in SetUp.
    EXPECT_EQ(TextsOf(page, "03/05/2024").at(0).Args[0], TruncProduct(4800, 0.585));

    std::vector<std::array<int, 2>> marks;
    for (const RecordedOp& op : TextsOf(page, "X")) marks.push_back({op.Args[0], op.Args[1]});
    // In drawing order: experience, daily use, difficulty. A value moves its mark down that many
    // rows from 1420, so 2 gives 1420 + 294 = 1714, and 3 gives 1861.
    const std::vector<std::array<int, 2>> expected = {{240, 1714}, {1679, 1420}, {2879, 1861}};
    EXPECT_EQ(marks, expected);
}

// The check boxes of the three background questions, value 0 on top, each column at its x.
TEST_F(QuestionnaireLayout, BackgroundChoicesStandInTheirColumnsAsPrinted) {
    struct Column {
        int X;
        std::array<const char*, 4> Choices;
    };
    // The texts are spelled exactly as printed, including the blank before the last "__ Severe".
    const Column columns[] = {
        {240, {"__ Less than 6 weeks", "__ 6 weeks to 11 months", "__ 1 to 10 years", "__ Over 10 years"}},
        {1679,
         {"__ Less than 1 hour per day", "__ 1 to 4 hours per day", "__ 4 to 8 hours per day",
          "__ 8 to 16 hours per day"}},
        {2879, {"__ Mild", "__ Moderate", "__ Moderately-Severe", " __ Severe"}}};
    const auto page = PrintPages(false, false).at(0);
    for (const Column& column : columns)
        for (int v = 0; v < 4; ++v) {
            const auto texts = TextsOf(page, column.Choices[static_cast<std::size_t>(v)]);
            ASSERT_EQ(texts.size(), 1u) << column.Choices[static_cast<std::size_t>(v)];
            EXPECT_EQ(texts[0].Args[0], column.X);
            // The top choice stands on row 7.5, at 1420, and the others follow at 1567, 1714 and
            // 1861.
            EXPECT_EQ(texts[0].Args[1], 1420 + 147 * v);
        }
}

TEST_F(QuestionnaireLayout, ChoiceValuesOutsideTheBoxesMarkNothing) {
    struct Case {
        int32_t Experience, DailyUse, Difficulty;
        std::size_t Marks;
    };
    // Only 0 to 3 have a box. The cases try both sides of that range, with 4 as the first value
    // past the end, and show that one bad value does not stop the other columns from being marked.
    for (const Case& c : {Case{-1, 4, 3, 1}, Case{7, 0, -5, 1}, Case{4, 4, 4, 0}, Case{3, 3, 0, 3}}) {
        CurrentSubjectRecord.Experience = c.Experience;
        CurrentSubjectRecord.DailyUse = c.DailyUse;
        CurrentSubjectRecord.Difficulty = c.Difficulty;
        EXPECT_EQ(TextsOf(PrintPages(true, true).at(0), "X").size(), c.Marks)
            << c.Experience << " " << c.DailyUse << " " << c.Difficulty;
    }
}

TEST_F(QuestionnaireLayout, EmptyLastNameHasNoComma) {
    WriteTextField(CurrentSubjectRecord.FirstName, "Jane");
    WriteTextField(CurrentSubjectRecord.MiddleInitial, "Q");
    EXPECT_EQ(TextsOf(PrintPages(true, false).at(0), "Jane Q").size(), 1u);
}

TEST_F(QuestionnaireLayout, BlankFormBIgnoresTheLoadedSubject) {
    WriteTextField(CurrentSubjectRecord.LastName, "Doe");
    CurrentSubjectRecord.Experience = 1;
    // Fills both answer columns with a letter that would be circled, so a blank form that read the
    // record would show ellipses.
    std::memset(CurrentSubjectRecord.Responses, 'C', sizeof CurrentSubjectRecord.Responses);
    const auto pages = PrintPages(false, false);
    ASSERT_EQ(pages.size(), 4u);
    EXPECT_EQ(TextsOf(pages[0], "VORANEL - FORM B").size(), 1u);
    EXPECT_TRUE(TextsOf(pages[0], "Doe, ").empty());
    EXPECT_TRUE(TextsOf(pages[0], "X").empty());
    for (const auto& page : pages) EXPECT_TRUE(Only(page, CanvasOp::Ellipse).empty());
}

TEST_F(QuestionnaireLayout, EveryJobStartsFromAResetCanvas) {
    canvas.SetPenWidth(4);
    canvas.SetPenColor(Rgb{0x000080});
    canvas.SetFontColor(Rgb{0x000080});
    // The first round starts from the pen and colour set above, the second after a complete job.
    for (int job = 0; job < 2; ++job) {
        const auto page = PrintPages(false, true).at(0);
        // The three write-in lines under the row-2 labels use the job's starting pen.
        const RecordedOp* line = FindLine(page, 614, 714, TruncProduct(4800, 0.41), 714);
        ASSERT_NE(line, nullptr) << job;
        // The expected pen is 1 wide, although a job ends with a pen 2 wide.
        EXPECT_EQ(line->Pen, (PenState{1, Black, PenStyle::Solid})) << job;
        EXPECT_EQ(TextsOf(page, "NAME:").at(0).Font.Color, Black) << job;
    }
}

// The item pages' rows as the fixed layout gives them.
struct PageTable {
    bool FormA;
    int Page;
    // Counted from 0 across the whole form, so Form A's pages start at 0, 10 and 19 and their item
    // counts add up to 24.
    int FirstPosition;
    std::vector<int> LineCounts;
    std::vector<int> FirstRows;
    int BottomRow;
};

TEST(ItemPageLayoutTable, MatchesTheFixedLayoutOfBothForms) {
    // The rows follow from the line counts: each page starts at row 10 and each item begins where
    // the one before it ends. Form A page 1 goes 10, 10 + 3 = 13, 13 + 2 = 15 and so on to 31 + 3
    // = 34, its bottom row. An edit to one count has to move all later rows.
    const std::vector<PageTable> table = {
        {true, 1, 0, {3, 2, 2, 2, 2, 3, 4, 1, 2, 3}, {10, 13, 15, 17, 19, 21, 24, 28, 29, 31}, 34},
        {true, 2, 10, {4, 3, 2, 3, 3, 2, 2, 2, 2}, {10, 14, 17, 19, 22, 25, 27, 29, 31}, 33},
        {true, 3, 19, {2, 2, 2, 3, 2}, {10, 12, 14, 16, 19}, 21},
        {false, 1, 0, {2, 3, 2, 4, 4, 3, 3, 2, 2}, {10, 12, 15, 17, 21, 25, 28, 31, 33}, 35},
        {false, 2, 9, {2, 2, 2, 2, 1, 3, 2, 2, 2, 2, 3}, {10, 12, 14, 16, 18, 19, 22, 24, 26, 28, 30}, 33},
        {false, 3, 20, {2, 2, 2, 2}, {10, 12, 14, 16}, 18},
    };
    for (const PageTable& t : table) {
        const ItemPageLayout layout = ItemPageLayoutOf(t.FormA, t.Page);
        SCOPED_TRACE((t.FormA ? "Form A page " : "Form B page ") + std::to_string(t.Page));
        // Stops here on a mismatch, because the loop below indexes the table's lists by the
        // layout's items.
        ASSERT_EQ(layout.Items.size(), t.LineCounts.size());
        for (std::size_t k = 0; k < layout.Items.size(); ++k) {
            EXPECT_EQ(layout.Items[k].Position, t.FirstPosition + static_cast<int>(k));
            EXPECT_EQ(layout.Items[k].Lines.size(), static_cast<std::size_t>(t.LineCounts[k]))
                << "item " << k;
            EXPECT_EQ(layout.Items[k].FirstRow, t.FirstRows[k]) << "item " << k;
        }
        EXPECT_EQ(layout.BottomRow, t.BottomRow);
    }
    EXPECT_THROW(ItemPageLayoutOf(true, 4), std::out_of_range);
}

TEST_F(QuestionnaireLayout, ItemPageBandsColumnsAndBottomLine) {
    const auto pagesA = PrintPages(false, true);
    const auto& a1 = pagesA.at(1);
    // The band of item 1: three lines from row 10 (318 + 10 x 147 = 1788) to row 13 at 2229.
    const RecordedOp* band = FindRect(a1, 240, 1788, 4559, 2229);
    ASSERT_NE(band, nullptr);
    EXPECT_EQ(band->Brush, (BrushState{Grey, BrushStyle::Solid}));
    EXPECT_EQ(band->Pen.Width, 2);
    EXPECT_NE(FindLine(a1, 240, 5316, 4559, 5316), nullptr);  // item 10 is unshaded
    EXPECT_NE(FindLine(a1, 240, 1788, 240, 5316), nullptr);   // left border from row 10
    // The column lines start two rows higher than the left border, at row 8 (1494), to take in the
    // column headings.
    for (int x : {2640, 3600, 4559}) EXPECT_NE(FindLine(a1, x, 1494, x, 5316), nullptr) << x;
    EXPECT_NE(FindLine(a1, 2640, 1494, 4559, 1494), nullptr);
    // The answer key box heads the page, drawn with a clear brush.
    const RecordedOp* key = FindRect(a1, 3024, 318, 4368, 1438);
    ASSERT_NE(key, nullptr);
    EXPECT_EQ(key->Brush.Style, BrushStyle::Clear);
    EXPECT_TRUE(TextsOf(a1, " A").at(0).Font.Bold);
    EXPECT_EQ(TextsOf(a1, "Seldom (12%)").at(0).Args[0], 3264);
    // The answer key has its own row height of 160, not 147: seven rows run from 318 to 1438, and
    // "Seldom" is on the sixth.
    EXPECT_EQ(TextsOf(a1, "Seldom (12%)").at(0).Args[1], 318 + 5 * 160);

    const int bottomA2 = 318 + 33 * 147;  // item 19 is shaded and closes the table itself
    EXPECT_EQ(FindLine(pagesA.at(2), 240, bottomA2, 4559, bottomA2), nullptr);
    EXPECT_NE(FindRect(pagesA.at(2), 240, 318 + 31 * 147, 4559, bottomA2), nullptr);

    const auto pagesB = PrintPages(false, false);
    // The page's fourth item is unshaded, so no band closes the table and a line is needed on row
    // 18 (318 + 18 x 147 = 2964).
    EXPECT_NE(FindLine(pagesB.at(3), 240, 2964, 4559, 2964), nullptr);
    // Shading counts items on the page: items 10, 12, ..., 20 of Form B page 2.
    std::vector<int> shadedTops;
    // Only solid rectangles are bands; the answer key box has a clear brush and is passed over.
    for (const RecordedOp& op : Only(pagesB.at(2), CanvasOp::Rectangle))
        if (op.Brush.Style == BrushStyle::Solid) shadedTops.push_back(op.Args[1]);
    const std::vector<int> expected = {318 + 10 * 147, 318 + 14 * 147, 318 + 18 * 147,
                                       318 + 22 * 147, 318 + 26 * 147, 318 + 30 * 147};
    EXPECT_EQ(shadedTops, expected);
}

TEST_F(QuestionnaireLayout, ItemNumbersAndPrintedLines) {
    const auto a1 = PrintPages(false, true).at(1);
    // Numbers are padded to three places before the dot, so 1 has two blanks in front and 10 has
    // one.
    const auto one = TextsOf(a1, "  1.");
    ASSERT_EQ(one.size(), 1u);
    EXPECT_EQ(one[0].Args[0], 240);
    EXPECT_EQ(one[0].Args[1], 1788);
    const auto ten = TextsOf(a1, " 10.");
    ASSERT_EQ(ten.size(), 1u);
    EXPECT_EQ(ten[0].Args[1], 318 + 31 * 147);
    // Each item's lines start at X(0.10), one per row from its first row.
    const ItemPageLayout layout = ItemPageLayoutOf(true, 1);
    for (const ItemPageEntry& item : layout.Items)
        for (std::size_t k = 0; k < item.Lines.size(); ++k) {
            const auto line = TextsOf(a1, item.Lines[k]);
            ASSERT_FALSE(line.empty()) << item.Lines[k];
            EXPECT_EQ(line[0].Args[0], 480);
            EXPECT_EQ(line[0].Args[1], 318 + (item.FirstRow + static_cast<int>(k)) * 147);
        }
    // Answer letters on each item's last row, in both columns.
    EXPECT_EQ(TextsOf(a1, "A  B  C  D  E  F  G").size(), 2 * layout.Items.size());
}

TEST_F(QuestionnaireLayout, AnswersAreCircledInTheirColumns) {
    // The first index is the answer column, 0 for the left one, and the second is the item's
    // position in the form, counted from 0.
    CurrentSubjectRecord.Responses[0][0] = 'C';
    CurrentSubjectRecord.Responses[1][0] = 'G';
    auto ellipses = Only(PrintPages(true, true).at(1), CanvasOp::Ellipse);
    ASSERT_EQ(ellipses.size(), 2u);
    EXPECT_EQ((std::array<int, 4>{ellipses[0].Args[0], ellipses[0].Args[1], ellipses[0].Args[2],
                                  ellipses[0].Args[3]}),
              (std::array<int, 4>{2995 - 30, 2082, 2995 + 30, 2229}));
    // The same letter lies 960 further right in the second column, the distance from 2640 to 3600,
    // so G moves from 3518 to 4478.
    EXPECT_EQ((ellipses[1].Args[0] + ellipses[1].Args[2]) / 2, 4478);
    EXPECT_EQ(ellipses[0].Pen.Width, 5);
    // A solid brush would cover the letter that the circle is meant to mark.
    EXPECT_EQ(ellipses[0].Brush.Style, BrushStyle::Clear);

    // Letter centres of the left column, one item per letter.
    ResetSubjectRecord({2024, 3, 5});
    for (int p = 0; p < 7; ++p) CurrentSubjectRecord.Responses[0][p] = static_cast<char>('A' + p);
    std::vector<int> centres;
    for (const RecordedOp& e : Only(PrintPages(true, true).at(1), CanvasOp::Ellipse))
        centres.push_back((e.Args[0] + e.Args[2]) / 2);
    // The steps between the centres are uneven, from 116 to 144, so a centre cannot be worked out
    // from a constant letter width.
    EXPECT_EQ(centres, (std::vector<int>{2721, 2856, 2995, 3124, 3268, 3384, 3518}));
}

TEST_F(QuestionnaireLayout, OnlyLettersAToGAreCircled) {
    // Form B position 20 is item page 3's first item; a 'D' beside an 'N', a blank, a damaged byte.
    CurrentSubjectRecord.FormA = 0;
    CurrentSubjectRecord.Responses[0][20] = 'N';
    CurrentSubjectRecord.Responses[1][20] = 'D';
    CurrentSubjectRecord.Responses[0][21] = ' ';
    CurrentSubjectRecord.Responses[1][21] = 'Z';
    // A lowercase letter is not taken as an answer, so only the D remains to be circled.
    CurrentSubjectRecord.Responses[0][22] = 'a';
    const auto ellipses = Only(PrintPages(true, false).at(3), CanvasOp::Ellipse);
    ASSERT_EQ(ellipses.size(), 1u);
    EXPECT_EQ((ellipses[0].Args[0] + ellipses[0].Args[2]) / 2,
              Trunc(4800 * static_cast<long double>(0.101f) + 3600));
    // Position 20 has two lines starting on row 10, and the circle goes on the last of them, row
    // 11.
    EXPECT_EQ(ellipses[0].Args[1], 318 + 11 * 147);
}

}  // namespace
