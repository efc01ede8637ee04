// The printed patient history on a RecordingCanvas: page breaks of the table, headings on every page,
// columns that neither overlap nor leave the page, the chart's box, the warning and greyed rows.
#include "printing/history_report.h"
#include "printing/recorded_pages.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The canvas size in pixels: 8 by 10.6 inches at 600 dpi.
constexpr int W = 4800, H = 6360;

// Text metrics that grow with the font size, near Arial's at 600 dpi: at 8 pt a character is 28 wide
// and a line 76 high.
int CharWidth(int points) {
    // Multiplies before dividing, so odd sizes lose less: 9 points gives 63 / 2 = 31, where
    // dividing first would give 28.
    return points * 7 / 2;
}
void UsePageMetrics(RecordingCanvas& c) {
    c.SetMeasure([](const FontState& f,
                    std::string_view text) { return static_cast<int>(text.size()) * CharWidth(f.Size); },
                 [](const FontState& f, std::string_view) { return f.Size * 96 / 10; });
}
// Applies the canvas's own width rule to a recorded text, so Args[0] plus this width is the text's
// right edge.
int TextWidthAt(const RecordedOp& op) {
    return static_cast<int>(op.Text.size()) * CharWidth(op.Font.Size);
}

// Four columns describe the visit, fifteen hold values in three groups of five, and the last is
// the file: twenty in all, which Row has to match cell for cell. The tests expect the fifteen
// value columns to be right-aligned and never cut, and long texts in Clinician and File to be
// shortened.
std::vector<HistoryColumn> Columns() {
    std::vector<HistoryColumn> columns = {{"", "Test date", false, false},
                                          {"", "Form", false, false},
                                          {"", "Type", false, false},
                                          {"", "Clinician", false, true}};
    for (const char* group : {"First", "Second", "Change"})
        for (const char* name : {"GBL", "EC", "RV", "BN", "AV"})
            columns.push_back({group, name, true, false});
    columns.push_back({"", "File", false, true});
    return columns;
}

// The year grows with n, so no two rows share a date and a test can find a row by it. The day
// stays within 1 to 28, which is valid in any month; row 13 is 02/14/2013.
HistoryRow Row(int n) {
    HistoryRow row;
    char date[32];
    std::snprintf(date, sizeof date, "%02d/%02d/%04d", 1 + n % 12, 1 + n % 28, 2000 + n);
    row.Cells = {date, n % 2 ? "B" : "A", n % 3 ? "U/A" : "H1/H2", "Dr. Virtanen-Koskinen"};
    // The first ten values are the same within a row, "40.3" in row 0 and "41.3" in row 1; the
    // last five, under Change, are "-12.5" in all rows.
    for (int k = 0; k < 15; ++k) row.Cells.push_back(k >= 10 ? "-12.5" : std::to_string(40 + n % 50) + ".3");
    row.Cells.push_back("visit" + std::to_string(n) + ".KSQ");
    return row;
}

// Leaves the warning and the chart callback unset; tests that need them fill them in before
// printing.
HistoryReportInputs Inputs(int rows) {
    HistoryReportInputs in;
    in.PatientLine = "ID: 1001    NAME: Salo, Eva";
    in.TodayText = "March 5, 2024";
    in.Columns = Columns();
    for (int n = 0; n < rows; ++n) in.Rows.push_back(Row(n));
    return in;
}

// One printing seen three ways: all operations in order, the same operations split by page, and
// the layout figures to check them against.
struct Printed {
    std::vector<RecordedOp> Ops;
    std::vector<std::vector<RecordedOp>> Pages;
    HistoryPageLayout Layout;
};

Printed Print(const HistoryReportInputs& in) {
    RecordingCanvas c(W, H);
    UsePageMetrics(c);
    c.BeginDocument(HistoryReportJobTitle);
    DrawHistoryReport(c, in);
    c.EndDocument();
    // The layout is worked out on a second canvas with the same size and metrics, so its figures
    // fit the printed pages while the state left by the printing cannot influence them.
    RecordingCanvas measure(W, H);
    UsePageMetrics(measure);
    return {c.Ops(), SplitPages(c.Ops()), LayOutHistoryPages(measure, in.Rows.size())};
}

TEST(HistoryReport, TheTableGoesOnToFurtherPagesWithItsHeadingsAndEveryRowOnce) {
    // A single row is printed just to read the page geometry. The capacities below are derived
    // from it, so the cases still hit the page limits if margins or row heights change.
    const HistoryPageLayout layout = Print(Inputs(1)).Layout;
    ASSERT_EQ(layout.RowsPerPage.size(), 1u);
    // Counts the whole rows that fit between the headings and the lowest allowed line; integer
    // division drops a row that would fit only in part.
    const int firstPage =
        (layout.TableBottom - layout.FirstTableTop - layout.HeadingHeight) / layout.RowHeight;
    const int nextPage = (layout.TableBottom - layout.NextTableTop - layout.HeadingHeight) / layout.RowHeight;
    ASSERT_GE(firstPage, 15);  // the first page holds a clinic's usual handful of visits
    // Later pages have no chart box above the table, so they must hold more rows than the first.
    ASSERT_GT(nextPage, firstPage);

    // Each limit is tried exactly full and one row over, where an error of one in the page breaks
    // would show. The last case rounds the remaining rows up to whole pages: with capacities of 20
    // and 60, 130 rows would give 1 + (110 + 59) / 60 = 3.
    struct Case {
        int Rows, Pages;
    } cases[] = {{1, 1},
                 {firstPage, 1},
                 {firstPage + 1, 2},
                 {firstPage + nextPage, 2},
                 {firstPage + nextPage + 1, 3},
                 {130, 1 + (130 - firstPage + nextPage - 1) / nextPage}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.Rows);
        const HistoryReportInputs in = Inputs(k.Rows);
        const Printed p = Print(in);
        ASSERT_EQ(p.Pages.size(), static_cast<std::size_t>(k.Pages));
        int lastIndex = -1;
        for (int n = 0; n < k.Rows; ++n) {
            const auto date = TextsOf(p.Ops, in.Rows[static_cast<std::size_t>(n)].Cells[0]);
            ASSERT_EQ(date.size(), 1u) << n;
            // The position of the date among all operations. The search cannot run off the end,
            // because the assertion before it has found the text once.
            const int index =
                static_cast<int>(&*std::find_if(p.Ops.begin(), p.Ops.end(), [&](const RecordedOp& op) {
                    return op.Op == CanvasOp::TextOut && op.Text == date[0].Text;
                }) - &p.Ops.front());
            EXPECT_GT(index, lastIndex) << n;  // in order, page after page
            lastIndex = index;
        }
        for (int page = 0; page < k.Pages; ++page) {
            const auto& ops = p.Pages[static_cast<std::size_t>(page)];
            const std::string footer = "Page " + std::to_string(page + 1) + " of " + std::to_string(k.Pages);
            EXPECT_EQ(TextsOf(ops, footer).size(), 1u);
            EXPECT_EQ(TextsOf(ops, "Test date").size(), 1u);
            EXPECT_EQ(TextsOf(ops, "Change").size(), 1u);
            // GBL heads a column in each of the three groups, so a complete set of headings prints
            // it three times.
            EXPECT_EQ(TextsOf(ops, "GBL").size(), 3u);
            EXPECT_EQ(TextsOf(ops, "Voranel (KESTO) Patient History").size(), page == 0 ? 1u : 0u);
            EXPECT_EQ(TextsOf(ops, "ID: 1001    NAME: Salo, Eva (continued)").size(), page == 0 ? 0u : 1u);
            // The table's frame ends above the page's bottom margin.
            const auto frames = Only(ops, CanvasOp::Rectangle);
            // With no chart callback set, the table's frame is the only rectangle on a page.
            // Args[1] is its top edge and Args[3] its bottom edge.
            ASSERT_EQ(frames.size(), 1u);
            EXPECT_LE(frames[0].Args[3], p.Layout.TableBottom);
            EXPECT_EQ(frames[0].Args[1], page == 0 ? p.Layout.FirstTableTop : p.Layout.NextTableTop);
        }
    }
}

TEST(HistoryReport, ColumnsStayInsideThePageAndApartLongTextsEndInDots) {
    HistoryReportInputs in = Inputs(3);
    in.Rows[1].Cells[3] = "A clinician whose name is far too long for any column of this table";
    in.Rows[2].Cells.back() = "a-subject-file-with-a-very-long-name-indeed-2024-05-01.KSQ";
    const Printed p = Print(in);
    const auto& page = p.Pages.front();

    for (const RecordedOp& op : page) {
        if (op.Op != CanvasOp::TextOut) continue;
        // The side margins are 240 pixels, so text must lie between 240 and 4800 - 240 = 4560.
        EXPECT_GE(op.Args[0], 240) << op.Text;
        EXPECT_LE(op.Args[0] + TextWidthAt(op), 4560) << op.Text;
    }
    // In each row the cells follow each other without touching.
    for (const HistoryRow& row : in.Rows) {
        std::vector<RecordedOp> cells;
        // All cells of a row are drawn at the same height, so the y of its date, which no other
        // row shares, picks out the rest of the row.
        const int y = TextsOf(page, row.Cells[0])[0].Args[1];
        for (const RecordedOp& op : page)
            if (op.Op == CanvasOp::TextOut && op.Args[1] == y) cells.push_back(op);
        ASSERT_EQ(cells.size(), row.Cells.size());
        // Works because the cells are recorded from left to right; the strict comparison demands
        // at least one free pixel between neighbours.
        for (std::size_t k = 1; k < cells.size(); ++k)
            EXPECT_LT(cells[k - 1].Args[0] + TextWidthAt(cells[k - 1]), cells[k].Args[0]) << cells[k].Text;
    }
    // Looks for a text that ends in three dots and otherwise matches the beginning of the full
    // one. The length check rules out bare dots, whose empty beginning would match any text.
    const auto cut = [&](const std::string& full) {
        for (const RecordedOp& op : page)
            if (op.Op == CanvasOp::TextOut && op.Text.size() > 3 && op.Text.ends_with("...") &&
                full.starts_with(op.Text.substr(0, op.Text.size() - 3)))
                return true;
        return false;
    };
    EXPECT_TRUE(cut(in.Rows[1].Cells[3]));
    EXPECT_TRUE(cut(in.Rows[2].Cells.back()));
    // Three rows with five Change values each.
    EXPECT_EQ(TextsOf(page, "-12.5").size(), 15u);  // numbers are never cut
    // Numbers are right-aligned: the column's values end where its heading ends.
    const auto gbl = TextsOf(page, "GBL");
    const auto values = TextsOf(page, "40.3");
    // Only row 0 holds "40.3", in its ten First and Second values, so values[0] belongs under the
    // first GBL heading.
    ASSERT_EQ(values.size(), 10u);
    // Compares right edges, since the left ones differ with the length of the text: at 8 points
    // "40.3" is 112 wide and "GBL" 84.
    EXPECT_EQ(values[0].Args[0] + TextWidthAt(values[0]), gbl[0].Args[0] + TextWidthAt(gbl[0]));
}

// A short clinician's column leaves its room to a long file name, which then prints whole.
TEST(HistoryReport, TheFileNameTakesTheRoomTheClinicianDoesNotNeed) {
    HistoryReportInputs in = Inputs(2);
    // Both rows get the short name, because one long name would be enough to keep the column wide.
    for (HistoryRow& row : in.Rows) row.Cells[3] = "Dr. Berg";
    in.Rows[1].Cells.back() = "follow-up-left-b.KSQ";
    const Printed printed = Print(in);
    const auto& page = printed.Pages.front();
    // Finding the full name shows it was not shortened: its 20 characters take 560 pixels at 8
    // points.
    EXPECT_EQ(TextsOf(page, in.Rows[1].Cells.back()).size(), 1u);
    EXPECT_EQ(TextsOf(page, "Dr. Berg").size(), 2u);
}

TEST(HistoryReport, TheChartIsDrawnOnceIntoItsBoxOnTheFirstPageThenTheTableFromAFreshState) {
    HistoryReportInputs in = Inputs(40);
    int calls = 0;
    std::array<int, 4> box{};
    // Leaves a large bold red font and a thick pen behind on purpose; the checks at the end show
    // that the table does not inherit them.
    in.DrawChart = [&](Canvas& c, int left, int top, int right, int bottom) {
        ++calls;
        box = {left, top, right, bottom};
        c.SetFont("Times New Roman", 20, true);
        c.SetFontColor(Red);
        c.SetPenWidth(9);
        c.TextOut(left, top, "chart");
    };
    const Printed p = Print(in);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(box, (std::array<int, 4>{p.Layout.ChartLeft, p.Layout.ChartTop, p.Layout.ChartRight,
                                       p.Layout.ChartBottom}));
    EXPECT_EQ(TextsOf(p.Pages[0], "chart").size(), 1u);
    // Needs a second page, so the 40 rows must be more than the first page can hold.
    EXPECT_TRUE(TextsOf(p.Pages[1], "chart").empty());
    // Between the patient line and the table, with room for both.
    EXPECT_GT(p.Layout.ChartTop, TextsOf(p.Pages[0], in.PatientLine)[0].Args[1] + 80);
    EXPECT_LT(p.Layout.ChartBottom, p.Layout.FirstTableTop);
    EXPECT_GT(p.Layout.ChartBottom - p.Layout.ChartTop, 2000);
    const RecordedOp heading = TextsOf(p.Pages[0], "Test date")[0];
    EXPECT_EQ(heading.Font, (FontState{"Arial", 8, false, false, Black, false}));
    // The expected width comes from integer division: 76 / 16 is 4.75, cut to 4.
    EXPECT_EQ(Only(p.Pages[0], CanvasOp::Rectangle)[0].Pen.Width,
              4);  // a 76-pixel line's 1/16, not the chart's pen
}

TEST(HistoryReport, AWarningPrintsInRedAndAMissingFileGreys) {
    HistoryReportInputs in = Inputs(3);
    in.Rows[1].Greyed = true;
    in.Warning = "These visits disagree on the last name: Salo, Sallo.";
    Printed p = Print(in);
    // The warning is the only text drawn into a rectangle, so the kind of operation is enough to
    // find it, and the same search comes back empty once the warning is cleared.
    const auto warning = Only(p.Pages[0], CanvasOp::TextRect);
    ASSERT_EQ(warning.size(), 1u);
    EXPECT_EQ(warning[0].Text, in.Warning);
    EXPECT_EQ(warning[0].Font.Color, Red);
    EXPECT_TRUE(warning[0].Font.Bold);
    EXPECT_LT(warning[0].Args[3], p.Layout.ChartTop);
    EXPECT_EQ(TextsOf(p.Pages[0], in.Rows[1].Cells[0])[0].Font.Color, Grey);
    EXPECT_EQ(TextsOf(p.Pages[0], in.Rows[0].Cells[0])[0].Font.Color, Black);
    // The row after the greyed one is black again, so the grey must be undone after its row and
    // not run on down the table.
    EXPECT_EQ(TextsOf(p.Pages[0], in.Rows[2].Cells[0])[0].Font.Color, Black);

    in.Warning.clear();
    p = Print(in);
    EXPECT_TRUE(Only(p.Pages[0], CanvasOp::TextRect).empty());
}

TEST(HistoryReport, NoVisitsIsOnePageThatSaysSo) {
    const Printed p = Print(Inputs(0));
    // Even with no rows a page is printed, with its footer, and not an empty document.
    ASSERT_EQ(p.Pages.size(), 1u);
    EXPECT_EQ(TextsOf(p.Ops, "No visits are recorded under this ID.").size(), 1u);
    EXPECT_EQ(TextsOf(p.Ops, "Page 1 of 1").size(), 1u);
    // The first operation recorded is the start of the document, and its text is the job title.
    EXPECT_EQ(p.Ops.front().Text, HistoryReportJobTitle);
}

}  // namespace
