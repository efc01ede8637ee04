// The Change view, painter by painter on a RecordingCanvas: subscale bars, score table, benefit chart,
// and the font colour the score table hands to the benefit chart.
#include "graph_test_support.h"

#include "core/norms.h"
#include "graphs/graph_painters.h"
#include "graphs/graph_scales.h"

#include <gtest/gtest.h>

using namespace graph_test;

namespace {

// Every expected pixel below follows from this size; for example trunc(0.07 x 676) = 47 is the
// left edge of the subscale frame and of the score table.
constexpr int W = 676, H = 484;

class ChangeView : public testing::Test {
  protected:
    // The change row is set on its own and is not the difference of the other two: 43.25 - 39.5
    // would be 3.75, not 3.9. A painter that recomputed it would fail. 43.25 and -12.25 are exact
    // in binary, so they are true ties when rounded to one decimal.
    void SetUp() override {
        NewSubject('A');
        SetMeans(ScoreFirst, {91.0f, 56.0f, 43.25f, 79.0f});
        SetMeans(ScoreSecond, {22.8f, 55.8f, 39.5f, 0.0f});
        SetMeans(ScoreChange, {68.2f, 0.2f, 3.9f, -12.25f});
    }
    // Text measures 13 high and 7 per character here, which is where the offsets in the expected
    // positions come from: "35%" is 21 wide, and half a line is 6.
    RecordingCanvas canvas{W, H, 13, 7};
};

TEST_F(ChangeView, SubscaleBarsMeetAtEachCentreLine) {
    PaintSubscaleChart(canvas);
    const auto bars = canvas.OpsOf(CanvasOp::FillRect);
    ASSERT_EQ(bars.size(), 8u);
    // Bar heights use the means cut to whole numbers, so 22.8 gives 22 and 39.5 gives 39. The mean
    // of 0 still has to produce a bar, or the count of 8 fails.
    const std::array<int, 4> second = {22, 55, 39, 0}, first = {91, 56, 43, 79};
    for (int n = 1; n <= 4; ++n) {
        const int x = SubscaleX(W, n);
        // Bars are recorded in pairs, second condition first: subscale 1 is at indices 0 and 1,
        // subscale 4 at 6 and 7.
        const auto& blue = bars[std::size_t{2} * (n - 1)];
        const auto& green = bars[std::size_t{2} * (n - 1) + 1];
        EXPECT_EQ(blue.Brush.Color, Blue);
        // The blue bar extends 10 to the left of the centre line and the green one 10 to the
        // right, so they share the edge x. 290 is the frame's bottom row, as the rectangle's 291
        // is one past it.
        EXPECT_EQ(blue.Args, (std::array<int, 8>{x, 290, x - 10, SubscaleY(H, second[n - 1])}));
        EXPECT_EQ(green.Brush.Color, Green);
        EXPECT_EQ(green.Args, (std::array<int, 8>{x, 290, x + 10, SubscaleY(H, first[n - 1])}));
    }
    // Frame L = trunc(0.07 W) = 47, R + 1 = 339; title centred over it.
    EXPECT_EQ(canvas.OpsOf(CanvasOp::Rectangle).front().Args, (std::array<int, 8>{47, 33, 339, 291}));
    EXPECT_EQ(canvas.OpsOf(CanvasOp::Rectangle).front().Brush.Style, BrushStyle::Clear);
    // 15 characters x 7 = 105, half of which is 52, so the title starts at 192 - 52 = 140.
    EXPECT_EQ(OnlyText(canvas, "Subscale Scores").Args, (std::array<int, 8>{(47 + 338) / 2 - 52, 13}));
    EXPECT_EQ(OnlyText(canvas, "A - AIDED").Font.Color, Blue);
    const auto u = OnlyText(canvas, "U - UNAIDED");
    EXPECT_EQ(u.Font.Color, Green);
    // Right-aligned to the frame: 11 characters x 7 = 77, so the text starts at 261.
    EXPECT_EQ(u.Args, (std::array<int, 8>{338 - 77, 320}));

    // The state left on the canvas is checked too, because a later painter on the same canvas
    // inherits it.
    EXPECT_EQ(canvas.Brush(), (BrushState{Green, BrushStyle::Solid}));
    EXPECT_EQ(canvas.Font().Color, Black);
    EXPECT_FALSE(canvas.Font().Bold);
    EXPECT_EQ(canvas.Pen(), PenState{});
}

TEST_F(ChangeView, SubscaleLegendOfAnAidComparison) {
    CurrentSubjectRecord.TestType = 1;
    CurrentSubjectRecord.FirstEnabled = 0;  // bars are drawn whatever the flags say
    PaintSubscaleChart(canvas);
    EXPECT_EQ(OnlyText(canvas, "H2 - H. AID 2").Args, (std::array<int, 8>{47, 320}));
    EXPECT_EQ(OnlyText(canvas, "H1 - H. AID 1").Args, (std::array<int, 8>{338 - 91, 320}));
    EXPECT_EQ(canvas.OpsOf(CanvasOp::FillRect).size(), 8u);
}

// Which rows the score table writes, in which colour, and the colour it leaves behind.
struct FlagsCase {
    int First, Second;
    bool FirstRow, SecondRow, ChangeRow;
    Rgb Left;
};
// ChangeView already derives from testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class ScoreTableFlags : public ChangeView, public testing::WithParamInterface<FlagsCase> {};

TEST_P(ScoreTableFlags, WriteTheEnabledRows) {
    const FlagsCase& f = GetParam();
    CurrentSubjectRecord.FirstEnabled = f.First;
    CurrentSubjectRecord.SecondEnabled = f.Second;
    PaintScoreTable(canvas);
    // Table L = 47, w = 291, T = 363, h = 96: GBL column at 84, rows at 388, 412, 436.
    const auto check = [&](const char* text, bool shown, int x, int y, Rgb color) {
        // The lookup is by the whole text, so each value checked must occur just once in the
        // table. Changing a mean in SetUp may make two cells read alike and break the count.
        const auto found = canvas.TextsEqual(text);
        ASSERT_EQ(found.size(), shown ? 1u : 0u) << text;
        // A hidden row has no match, so found[0] must not be touched.
        if (!shown) return;
        EXPECT_EQ(found[0].Args, (std::array<int, 8>{x, y})) << text;
        EXPECT_EQ(found[0].Font.Color, color) << text;
    };
    // The global score averages the first three subscales only; the fourth mean, 79, is left out.
    check("63.4", f.FirstRow, 84, 388, Green);        // (91 + 56 + 43.25) / 3
    check("43.3", f.FirstRow, 47 + 200, 388, Green);  // half away from zero
    check("39.4", f.SecondRow, 84, 412, Blue);        // (22.8 + 55.8 + 39.5) / 3
    check("0.0", f.SecondRow, 47 + 253, 412, Blue);
    check("24.1", f.ChangeRow, 84, 436, Red);
    // The tie goes away from zero for negatives as well: -12.25 becomes -12.3.
    check("-12.3", f.ChangeRow, 47 + 253, 436, Red);
    // A single enabled row leaves its own colour behind. With both rows the colour is black again,
    // although the change row was written last in red.
    EXPECT_EQ(canvas.Font().Color, f.Left);
    EXPECT_EQ(canvas.Brush().Style, BrushStyle::Clear);
}

INSTANTIATE_TEST_SUITE_P(EnabledFlags, ScoreTableFlags,
                         testing::Values(FlagsCase{1, 1, true, true, true, Black},
                                         FlagsCase{1, 0, true, false, false, Green},
                                         FlagsCase{0, 1, false, true, false, Blue},
                                         FlagsCase{0, 0, false, false, false, Black}));

TEST_F(ChangeView, ScoreTableGridAndLabels) {
    PaintScoreTable(canvas);
    EXPECT_EQ(canvas.OpsOf(CanvasOp::Rectangle).front().Args, (std::array<int, 8>{47, 363, 338, 459}));
    const auto lines = canvas.OpsOf(CanvasOp::LineTo);
    // Three row lines come first (indices 0 to 2, 24 apart), then five column lines (3 to 7).
    ASSERT_EQ(lines.size(), 8u);
    EXPECT_EQ(lines[0].FromY, 363 + 24);
    EXPECT_EQ(lines[2].Args[1], 363 + 72);
    EXPECT_EQ(lines[3].FromX, 47 + 29);     // trunc(0.1 x 291)
    EXPECT_EQ(lines[7].Args[0], 47 + 238);  // trunc(0.82 x 291)
    EXPECT_EQ(OnlyText(canvas, "GBL").Args, (std::array<int, 8>{84, 364}));
    // Centred in the 29 wide label column: (29 - 7) / 2 = 11, and for the two characters of "H1"
    // (29 - 14) / 2 = 7.
    EXPECT_EQ(OnlyText(canvas, "U").Args, (std::array<int, 8>{47 + 11, 388}));
    EXPECT_EQ(OnlyText(canvas, "B").Args, (std::array<int, 8>{47 + 11, 436}));

    canvas.Clear();
    CurrentSubjectRecord.TestType = 1;
    PaintScoreTable(canvas);
    EXPECT_EQ(OnlyText(canvas, "H1").Args, (std::array<int, 8>{47 + 7, 388}));
    EXPECT_EQ(OnlyText(canvas, "H2").Args, (std::array<int, 8>{47 + 7, 412}));
    EXPECT_EQ(OnlyText(canvas, "D").Args, (std::array<int, 8>{47 + 11, 436}));
}

// Counts norm curve segments by elimination: any line not in black, silver or red. A curve drawn
// in one of those colours would go uncounted.
int NormSegments(const RecordingCanvas& c) {
    int n = 0;
    for (const auto& op : c.OpsOf(CanvasOp::LineTo))
        if (op.Pen.Color != Black && op.Pen.Color != Silver && op.Pen.Color != Red) ++n;
    return n;
}

struct CurvesCase {
    NormSet Norms;
    int TestType;
    // Four subscales are joined by 3 segments per curve, so 21 segments make 7 curves.
    int Segments;
};
class BenefitCurves : public ChangeView, public testing::WithParamInterface<CurvesCase> {};
TEST_P(BenefitCurves, OnlyForLinearAndWdrcInAnUnaidedAidedTest) {
    CurrentSubjectRecord.TestType = GetParam().TestType;
    PaintBenefitChart(canvas, GetParam().Norms);
    EXPECT_EQ(NormSegments(canvas), GetParam().Segments);
    EXPECT_EQ(canvas.TextsEqual("95%").size(), GetParam().Segments ? 1u : 0u);
    EXPECT_EQ(LinesWithPen(canvas, Red, 2).size(), 3u) << "the subject's line whatever the norms";
}
INSTANTIATE_TEST_SUITE_P(NormSets, BenefitCurves,
                         testing::Values(CurvesCase{NormSet::Linear, 0, 21}, CurvesCase{NormSet::WDRC, 0, 21},
                                         CurvesCase{NormSet::Elderly, 0, 0}, CurvesCase{NormSet::Young, 0, 0},
                                         CurvesCase{NormSet::Linear, 1, 0}, CurvesCase{NormSet::WDRC, 1, 0}));

TEST_F(ChangeView, BenefitNormLabelsShareOneColumn) {
    PaintBenefitChart(canvas, NormSet::WDRC);
    // The shorter "5%" starts at the same x as a three-character label, so the labels are
    // left-aligned, not set against the point.
    const int x = BenefitX(W, 1) - 21;  // the width of "35%" left of the EC point
    const auto fifth = OnlyText(canvas, "5%");
    EXPECT_EQ(fifth.Args[0], x);
    // The WDRC 5th percentile starts at -10 on EC.
    EXPECT_EQ(fifth.Args[1], BenefitY(H, 90) - 6);
    EXPECT_EQ(fifth.Font.Color, Rgb(0x000080));
    EXPECT_TRUE(fifth.Font.Bold);
    EXPECT_EQ(OnlyText(canvas, "95%").Args[0], x);
    EXPECT_EQ(OnlyText(canvas, "95%").Font.Color, Rgb(0x008080));

    canvas.Clear();
    PaintBenefitChart(canvas, NormSet::Linear);
    // The Linear 5th percentile reaches -74 on AV: its last segment ends there.
    std::vector<RecordedOp> navy;
    for (const auto& op : canvas.OpsOf(CanvasOp::LineTo))
        if (op.Pen.Color == Rgb(0x000080)) navy.push_back(op);
    ASSERT_EQ(navy.size(), 3u);
    EXPECT_EQ(navy[2].Args, (std::array<int, 8>{BenefitX(W, 4), BenefitY(H, 26)}));
}

TEST_F(ChangeView, BenefitSubjectLineTruncatesTowardZero) {
    SetMeans(ScoreChange, {-7.5f, 100.0f, -100.0f, 0.9f});
    PaintBenefitChart(canvas, NormSet::Elderly);
    const auto red = LinesWithPen(canvas, Red, 2);
    ASSERT_EQ(red.size(), 3u);
    // -7.5 is cut to -7 before the shift by 100, giving 93; shifting first would give 92.5 and
    // then 92. Likewise 0.9 becomes 0 and lands on 100.
    EXPECT_EQ(red[0].FromY, BenefitY(H, 93));
    EXPECT_EQ(red[0].Args[1], BenefitY(H, 200));
    EXPECT_EQ(red[1].Args[1], BenefitY(H, 0));
    EXPECT_EQ(red[2].Args[1], BenefitY(H, 100));
    const auto markers = canvas.TextsEqual("B");
    ASSERT_EQ(markers.size(), 4u);
    EXPECT_EQ(markers[0].Args, (std::array<int, 8>{BenefitX(W, 1) - 3, BenefitY(H, 93) - 6}));
    EXPECT_EQ(markers[0].Font.Color, Red);
}

TEST_F(ChangeView, BenefitAxisTextsTakeTheColorHandedOn) {
    // What the score table leaves when only the first condition is tested.
    CurrentSubjectRecord.SecondEnabled = 0;
    canvas.SetFontColor(Green);
    PaintBenefitChart(canvas, NormSet::Linear);

    const auto title = OnlyText(canvas, "BENEFIT SCORE");
    EXPECT_EQ(title.Font.Color, Green);
    EXPECT_TRUE(title.Font.Rotated);
    // L = trunc(0.6 x 666) = 399, T = 33, B = trunc(0.85 x 484) = 411.
    EXPECT_EQ(title.Args, (std::array<int, 8>{399 - 28, (33 + 411) / 2 + 45}));
    EXPECT_EQ(OnlyText(canvas, "-100").Font.Color, Green);
    EXPECT_EQ(OnlyText(canvas, "Subscales").Font.Color, Green);
    EXPECT_EQ(OnlyText(canvas, "B - BENEFIT").Font.Color, Red);
    // The subscale names and the legend set their own colours, unlike the title and axis texts,
    // which keep the inherited green.
    EXPECT_EQ(OnlyText(canvas, "EC").Font.Color, Black);
    EXPECT_TRUE(LinesWithPen(canvas, Red, 2).empty()) << "one condition tested: no subject line";
    // The norm curves do not depend on the condition flags; only the subject's line needs both
    // conditions.
    EXPECT_EQ(NormSegments(canvas), 21);

    // Dotted grid for -80..100, none at -100 (the frame's edge).
    int grid = 0;
    for (const auto& op : canvas.OpsOf(CanvasOp::LineTo))
        if (op.Pen.Color == Silver) {
            ++grid;
            EXPECT_EQ(op.Pen.Style, PenStyle::Dot);
            EXPECT_EQ(op.FromX, 400);
            EXPECT_EQ(op.Args[0], 666);
        }
    // Steps of 20 from -80 to 100 make 10 lines, each starting at 400, one pixel inside the
    // frame's left edge.
    EXPECT_EQ(grid, 10);

    // The inherited green ends here: the chart leaves the font black and bold.
    EXPECT_EQ(canvas.Font().Color, Black);
    EXPECT_TRUE(canvas.Font().Bold);
    EXPECT_EQ(canvas.Pen(), PenState{});
    EXPECT_EQ(canvas.Brush().Style, BrushStyle::Clear);
}

TEST_F(ChangeView, BenefitChartOfAnAidComparison) {
    CurrentSubjectRecord.TestType = 1;
    PaintBenefitChart(canvas, NormSet::Linear);
    OnlyText(canvas, "DIFFERENCE SCORE");
    OnlyText(canvas, "D - DIFFERENCE");
    // One marker per subscale; the legend "D - DIFFERENCE" is not counted, as the whole text must
    // match.
    EXPECT_EQ(canvas.TextsEqual("D").size(), 4u);
    EXPECT_EQ(NormSegments(canvas), 0);
}

}  // namespace
