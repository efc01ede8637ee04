// The views First and Second, painter by painter on a RecordingCanvas: the response pie and its legend,
// the response listing, and the percentile chart with its table.
#include "graph_test_support.h"

#include "core/norms.h"
#include "core/scoring.h"
#include "graphs/graph_painters.h"
#include "graphs/graph_scales.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>

using namespace graph_test;

namespace {

// Runs three chart painters against a canvas that records every drawing operation with its
// coordinates, font, pen and brush, then compares the records with pixel positions worked out by
// hand or by the scale helpers. The painters take their data from the global CurrentSubjectRecord
// and from scores held outside the canvas, so a test must set these up before it calls a painter.
// After painting, a test picks out operations by kind, text, font size or pen. Several tests also
// check the font, pen and brush a painter leaves behind, since those stay in force for whatever is
// drawn next.
constexpr int W = 676, H = 484;
// Pie box: L = trunc(0.62 W) = 419, T = trunc(0.07 H) = 33, D = trunc(0.3 W) = 202; centre (520, 134).
constexpr int PieL = 419, PieT = 33, PieD = 202, Cx = 520, Cy = 134;

// Fixture shared by the plain tests and, through inheritance, by the two parameterised suites
// below.
class Painters : public testing::Test {
  protected:
    // The subject is global and would carry answers over from one test to the next. The tests also
    // lean on the new subject's answers all being N: with two bytes damaged, the legend must read
    // N 22.
    void SetUp() override { NewSubject(); }
    // The canvas measures text as 13 px high and 7 px wide per character. Offsets in the
    // expectations follow from that: 3 and 6 are the truncated halves that centre a single
    // character on a point.
    RecordingCanvas canvas{W, H, 13, 7};
};

TEST_F(Painters, PieSlicesRunCounterClockwiseInLetterOrder) {
    // Each memset overwrites part of the one before, leaving 6 A, 12 B and 6 N. Of 24 answers that
    // is a quarter, a half and a quarter of the circle.
    std::memset(CurrentSubjectRecord.Responses[0], 'B', 24);
    std::memset(CurrentSubjectRecord.Responses[0], 'A', 6);
    std::memset(CurrentSubjectRecord.Responses[0] + 18, 'N', 6);
    PaintResponseDistribution(canvas, 0);

    const auto pies = canvas.OpsOf(CanvasOp::Pie);
    // Letters with no answers must draw no slice, so three pies are expected rather than eight.
    ASSERT_EQ(pies.size(), 3u);
    // A: 0..90 degrees, B: 90..270, N: 270..360, rays 100 px long from the centre.
    const std::array<int, 8> a{PieL, PieT, PieL + PieD, PieT + PieD, Cx + 100, Cy, Cx, Cy - 100};
    // Eight arguments: the box's two corners, then the ends of the start ray and the end ray.
    // Screen y grows downwards, so 90 degrees is Cy - 100 and 270 degrees is Cy + 100. Each slice
    // starts at the ray where the previous one ended.
    const std::array<int, 8> b{PieL, PieT, PieL + PieD, PieT + PieD, Cx, Cy - 100, Cx, Cy + 100};
    const std::array<int, 8> n{PieL, PieT, PieL + PieD, PieT + PieD, Cx, Cy + 100, Cx + 100, Cy};
    EXPECT_EQ(pies[0].Args, a);
    EXPECT_EQ(pies[1].Args, b);
    EXPECT_EQ(pies[2].Args, n);
    EXPECT_EQ(pies[0].Brush.Color, Rgb(0x00FFFF));
    EXPECT_EQ(pies[1].Brush.Color, Blue);
    EXPECT_EQ(pies[2].Brush.Color, Red);
    for (const auto& p : pies) {
        EXPECT_EQ(p.Brush.Style, BrushStyle::Solid);
        // Slices are drawn with the default pen, so a coloured pen left from other drawing must
        // not outline them.
        EXPECT_EQ(p.Pen, PenState{});
    }
}

TEST_F(Painters, AllUnansweredIsOneFullRedDisc) {
    std::memset(CurrentSubjectRecord.Responses[1], ' ', 12);  // a blank counts as no answer
    PaintResponseDistribution(canvas, 1);
    const auto pies = canvas.OpsOf(CanvasOp::Pie);
    ASSERT_EQ(pies.size(), 1u);
    // One letter with all 24 answers ends at 360 degrees, the same ray it began on. A pie whose
    // two rays coincide is drawn as the whole ellipse, so equal end points mean a full disc and
    // not an empty slice.
    EXPECT_EQ(pies[0].Args[4], pies[0].Args[6]);
    EXPECT_EQ(pies[0].Args[5], pies[0].Args[7]);
    EXPECT_EQ(pies[0].Args[4], Cx + 100);
    EXPECT_EQ(pies[0].Brush.Color, Red);
    // The 12 blanks and the 12 remaining N are counted together. N has the eighth legend row,
    // seven text heights of 13 px below the top, and letters with a count of 0 keep their rows.
    EXPECT_EQ(OnlyText(canvas, " - N 24").Args[1], PieT + 7 * 13);
    EXPECT_EQ(OnlyText(canvas, " - A 0").Args[0], PieL - 50);
}

TEST_F(Painters, DamagedAnswerBytesLeaveThePieOpen) {
    // Neither byte is an answer letter or a blank, so both are left out of every count. The share
    // is still taken of 24: 22 answers cover 22 x 15 = 330 degrees and leave a gap of 30.
    CurrentSubjectRecord.Responses[0][3] = '\0';
    CurrentSubjectRecord.Responses[0][4] = 'Z';
    PaintResponseDistribution(canvas, 0);
    const auto pies = canvas.OpsOf(CanvasOp::Pie);
    ASSERT_EQ(pies.size(), 1u);
    // The start ray lies level with the centre, while a ray at 330 degrees ends below it, so
    // comparing the two y values is enough to tell an open pie from a closed one.
    EXPECT_NE(pies[0].Args[5], pies[0].Args[7]) << "22 answers must not close the disc";
    OnlyText(canvas, " - N 22");
}

TEST_F(Painters, DistributionLegendTitleAndState) {
    std::memset(CurrentSubjectRecord.Responses[0], 'D', 5);
    PaintResponseDistribution(canvas, 0);

    const auto title = OnlyText(canvas, "Response Distribution");
    EXPECT_EQ(title.Args[0], PieL - 44);  // trunc(0.3 x 147)
    EXPECT_EQ(title.Args[1], PieT - 20);
    EXPECT_TRUE(title.Font.Bold);

    const auto legend = OnlyText(canvas, " - D 5");
    // Legend rows are 13 px apart and D is the fourth letter, hence three rows below the top.
    EXPECT_EQ(legend.Args[1], PieT + 3 * 13);
    EXPECT_FALSE(legend.Font.Bold);
    EXPECT_EQ(legend.Brush, (BrushState{White, BrushStyle::Solid}));
    const auto swatches = canvas.OpsOf(CanvasOp::Rectangle);
    // One swatch for each of A to G and one for N, drawn even where the count is 0. Index 3 is
    // therefore D and index 7 is N.
    ASSERT_EQ(swatches.size(), 8u);
    EXPECT_EQ(swatches[3].Args, (std::array<int, 8>{PieL - 90, PieT + 48, PieL - 55, PieT + 63}));
    EXPECT_EQ(swatches[3].Brush.Color, Green);
    EXPECT_EQ(swatches[7].Brush.Color, Red);

    // The state handed on: a solid white brush and regular Arial 10, although the title was drawn
    // in bold.
    EXPECT_EQ(canvas.Brush(), (BrushState{White, BrushStyle::Solid}));
    EXPECT_EQ(canvas.Font().Name, "Arial");
    EXPECT_EQ(canvas.Font().Size, 10);
    EXPECT_FALSE(canvas.Font().Bold);
}

// The red marks sit at the reversed items' positions of the subject's form.
struct ReversedCase {
    // 1 selects Form A and 0 selects Form B, as the titles in the cases show.
    int FormA;
    // Item positions counted from 1, as ListingX takes them, whereas the recorded marks are
    // counted from 0.
    std::set<int> Positions;
    const char* Title;
};
// Takes the fixture from Painters and adds the parameter, so the subject is renewed for each form
// as well.
class ReversedMarks : public Painters, public testing::WithParamInterface<ReversedCase> {};

TEST_P(ReversedMarks, AreRedAtTheFormsPositions) {
    CurrentSubjectRecord.FormA = GetParam().FormA;
    PaintResponseListing(canvas, 0);
    OnlyText(canvas, GetParam().Title);
    const auto marks = canvas.TextsEqual("X");
    // All answers are still N here, yet each position gets a mark. The index p - 1 relies on the
    // marks being drawn in order of position.
    ASSERT_EQ(marks.size(), 24u);
    for (int p = 1; p <= 24; ++p) {
        const bool reversed = GetParam().Positions.count(p) > 0;
        EXPECT_EQ(marks[p - 1].Font.Color, reversed ? Red : Black) << "position " << p;
        EXPECT_EQ(marks[p - 1].Args[0], ListingX(W, p) - 3);
        EXPECT_EQ(marks[p - 1].Font.Size, 9);
        // A clear brush keeps the text background of a mark from covering the lines beneath it.
        EXPECT_EQ(marks[p - 1].Brush.Style, BrushStyle::Clear);
    }
}

INSTANTIATE_TEST_SUITE_P(BothForms, ReversedMarks,
                         testing::Values(ReversedCase{1, {1, 9, 11, 16, 19, 21}, "Responses using Form A"},
                                         ReversedCase{0, {5, 10, 19, 20, 21, 24}, "Responses using Form B"}));

TEST_F(Painters, ListingPlotsSlotsAndJoinsTheMarksCentres) {
    char* answers = CurrentSubjectRecord.Responses[1];
    answers[0] = 'A';
    answers[1] = 'G';
    answers[2] = '\x07';  // a damaged byte lands on the no-answer slot
    PaintResponseListing(canvas, 1);

    const auto marks = canvas.TextsEqual("X");
    ASSERT_EQ(marks.size(), 24u);
    // Slot 1 stands for no answer and the letters follow from slot 2, so A is 2 and G is 8. The
    // mark's top edge, not its centre, sits at the slot's y.
    EXPECT_EQ(marks[0].Args[1], ListingY(H, 2));
    EXPECT_EQ(marks[1].Args[1], ListingY(H, 8));
    EXPECT_EQ(marks[2].Args[1], ListingY(H, 1));
    EXPECT_EQ(marks[3].Args[1], ListingY(H, 1));

    // 23 segments, each from one mark's centre (half the 13-px text height below its top) to the next.
    std::vector<RecordedOp> lines;
    // The font in force is recorded with lines too. The joining lines are drawn while the marks'
    // size 9 font is set, which separates them from the chart's other lines.
    for (const auto& op : canvas.OpsOf(CanvasOp::LineTo))
        if (op.Font.Size == 9) lines.push_back(op);
    ASSERT_EQ(lines.size(), 23u);
    EXPECT_EQ(lines[0].FromX, ListingX(W, 1));
    EXPECT_EQ(lines[0].FromY, ListingY(H, 2) + 6);
    EXPECT_EQ(lines[0].Args[0], ListingX(W, 2));
    EXPECT_EQ(lines[0].Args[1], ListingY(H, 8) + 6);
    EXPECT_EQ(lines[1].Args[1], ListingY(H, 1) + 6);

    // Frame: L = 358, T = trunc(0.57 H) = 275, R = 662, B + 1 = 441, filled by the brush handed on.
    const auto frame = canvas.OpsOf(CanvasOp::Rectangle).front();
    // The recorded array has eight places and a rectangle uses four. The places left out of the
    // initialiser are zero, so the comparison also requires the unused ones to be zero.
    EXPECT_EQ(frame.Args, (std::array<int, 8>{358, 275, 662, 441}));

    const auto axis = OnlyText(canvas, "Responses");
    EXPECT_TRUE(axis.Font.Rotated);
    EXPECT_EQ(axis.Args[0], 358 - 21);
    // Rotated text runs upwards from its origin. Nine characters of 7 px make 63, and half of
    // that, 31, is added to the middle of the frame: 357 + 31 = 388.
    EXPECT_EQ(axis.Args[1], (275 + 440) / 2 + 31);
    // A slot label is set two characters, 14 px, left of the frame: the letter and one blank.
    EXPECT_EQ(OnlyText(canvas, "G").Args, (std::array<int, 8>{358 - 14, ListingY(H, 8)}));
    // Two digits are 14 px wide, so moving left by 7 centres the label on position 20.
    EXPECT_EQ(OnlyText(canvas, "20").Args[0], ListingX(W, 20) - 7);

    EXPECT_EQ(canvas.Font().Size, 9);
    EXPECT_TRUE(canvas.Font().Bold);
    EXPECT_EQ(canvas.Font().Color, Black);
    EXPECT_EQ(canvas.Brush().Style, BrushStyle::Clear);
    EXPECT_EQ(canvas.Pen(), PenState{});
}

// The test type picks the pair of names and the condition picks one of the pair: type 1 with
// condition 1 gives H. AID 2.
struct TitleCase {
    int TestType, Condition;
    const char* Title;
};
class PercentileTitles : public Painters, public testing::WithParamInterface<TitleCase> {};
TEST_P(PercentileTitles, NameTheCondition) {
    CurrentSubjectRecord.TestType = GetParam().TestType;
    PaintPercentileChart(canvas, GetParam().Condition, NormSet::Linear);
    const auto title = OnlyText(canvas, GetParam().Title);
    EXPECT_TRUE(title.Font.Bold);
    EXPECT_EQ(title.Args[1], 33 - 20);
}
INSTANTIATE_TEST_SUITE_P(ByTestType, PercentileTitles,
                         testing::Values(TitleCase{0, 0, "Patient Scores (UNAIDED)"},
                                         TitleCase{0, 1, "Patient Scores (AIDED)"},
                                         TitleCase{1, 0, "Patient Scores (H. AID 1)"},
                                         TitleCase{1, 1, "Patient Scores (H. AID 2)"}));

TEST_F(Painters, PercentileSubjectLineIsTruncatedAndThick) {
    // Fractions are chosen so that rounding and truncation differ: 54.9 must be plotted at 54, not
    // 55, and 12.5 at 12. The values 0 and 99 test points near the ends of the scale.
    SetMeans(ScoreFirst, {54.9f, 0.0f, 99.0f, 12.5f});
    PaintPercentileChart(canvas, 0, NormSet::Linear);

    const auto red = LinesWithPen(canvas, Red, 2);
    // Four subscale points are joined by three segments; the red 2 px pen tells them from the norm
    // curves.
    ASSERT_EQ(red.size(), 3u);
    EXPECT_EQ(red[0].FromX, PercentileX(W, 1));
    EXPECT_EQ(red[0].FromY, PercentileY(H, 54));
    EXPECT_EQ(red[0].Args[1], PercentileY(H, 0));
    EXPECT_EQ(red[1].Args[1], PercentileY(H, 99));
    EXPECT_EQ(red[2].Args[0], PercentileX(W, 4));
    EXPECT_EQ(red[2].Args[1], PercentileY(H, 12));

    const auto s = canvas.TextsEqual("S");
    ASSERT_EQ(s.size(), 4u);
    EXPECT_EQ(s[0].Args, (std::array<int, 8>{PercentileX(W, 1) - 3, PercentileY(H, 54) - 6}));
    EXPECT_EQ(s[0].Font.Color, Red);
    // Seven norm curves of three 1-px segments each, each in its own colour.
    int normSegments = 0;
    // Leaving out black drops the axis lines, and the width of 1 drops the subject's own line, so
    // only norm segments are counted.
    for (const auto& op : canvas.OpsOf(CanvasOp::LineTo))
        if (op.Pen.Width == 1 && op.Pen.Color != Black) ++normSegments;
    EXPECT_EQ(normSegments, 21);
    const auto fifth = OnlyText(canvas, " 5%");
    EXPECT_EQ(fifth.Font.Color, Blue);
    EXPECT_EQ(fifth.Args[0], PercentileX(W, 4) + 7);
    // The label sits at the curve's last point: row 1 of the table is the 5% curve and column 3
    // the fourth subscale. The norm value is truncated like the subject's means.
    EXPECT_EQ(fifth.Args[1], PercentileY(H, static_cast<int>(NormCurveTable[1][3])) - 6);

    // Frame: L = 67, T = 33, R + 1 = 311, B + 1 = 291, axis labels right-aligned one blank off it.
    EXPECT_EQ(canvas.OpsOf(CanvasOp::Rectangle).front().Args, (std::array<int, 8>{67, 33, 311, 291}));
    EXPECT_EQ(OnlyText(canvas, "100").Args, (std::array<int, 8>{67 - 28, PercentileY(H, 100) - 6}));
    EXPECT_TRUE(OnlyText(canvas, "% of Problems").Font.Rotated);
    EXPECT_EQ(canvas.TextsEqual("EC").front().Args[1], 290);  // the axis label comes before the table row
}

TEST_F(Painters, PercentileTableCaptionsByNormSet) {
    // Table: L2 = trunc(0.02 W) = 13, T2 = trunc(0.74 H) = 358.
    for (NormSet set : {NormSet::Linear, NormSet::Elderly, NormSet::Young, NormSet::WDRC}) {
        // Without this the captions of the previous norm set would be counted again in the next
        // pass.
        canvas.Clear();
        PaintPercentileChart(canvas, 0, set);
        std::vector<RecordedOp> captions;
        for (const auto& op : canvas.OpsOf(CanvasOp::TextOut))
            if (op.Font.Size == 8) captions.push_back(op);
        if (set == NormSet::Elderly) {
            ASSERT_EQ(captions.size(), 2u);
            EXPECT_EQ(captions[0].Text, "Compared to elderly listeners with");
            // The two-line caption grows upwards: its second line keeps the y of the one-line
            // captions, 15 px above the table, and the first goes 12 px higher.
            EXPECT_EQ(captions[0].Args, (std::array<int, 8>{13, 331}));
            EXPECT_EQ(captions[1].Text, "few/no hearing problems");
            EXPECT_EQ(captions[1].Args, (std::array<int, 8>{13, 343}));
        } else {
            ASSERT_EQ(captions.size(), 1u) << NormSetName(set);
            EXPECT_EQ(captions[0].Args, (std::array<int, 8>{13, 343}));
        }
    }
    // The canvas still holds the last pass, so this line depends on WDRC being last in the loop's
    // list.
    EXPECT_EQ(canvas.TextsEqual("Compared to regular wearers of WDRC hearing aids:").size(), 1u);
}

TEST_F(Painters, PercentileTableOfAConditionWithoutAnswers) {
    ScoreSubject();  // every mean 0: below every norm
    PaintPercentileChart(canvas, 1, NormSet::Young);
    // w = trunc(0.46 W) - 13 = 297, h = trunc(0.98 H) - 358 = 116.
    const auto fewer = canvas.TextsEqual("< 5");
    const auto more = canvas.TextsEqual("> 95");
    // One pair per subscale: a mean of 0 ranks below the 5th percentile, so more than 95 percent
    // did worse or better by the table's second column.
    ASSERT_EQ(fewer.size(), 4u);
    ASSERT_EQ(more.size(), 4u);
    const std::array<int, 4> rows = {358 + 39, 358 + 58, 358 + 76, 358 + 95};
    for (int s = 0; s < 4; ++s) {
        EXPECT_EQ(fewer[s].Args, (std::array<int, 8>{13 + 112, rows[s]}));
        EXPECT_EQ(more[s].Args, (std::array<int, 8>{13 + 222, rows[s]}));
    }
    // All subject points on the 0 line.
    for (const auto& op : LinesWithPen(canvas, Red, 2)) EXPECT_EQ(op.Args[1], PercentileY(H, 0));

    // Unlike the pie, this painter hands on a clear brush, though the font again ends as regular
    // Arial 10.
    EXPECT_EQ(canvas.Font().Name, "Arial");
    EXPECT_EQ(canvas.Font().Size, 10);
    EXPECT_FALSE(canvas.Font().Bold);
    EXPECT_EQ(canvas.Font().Color, Black);
    EXPECT_EQ(canvas.Pen(), PenState{});
    EXPECT_EQ(canvas.Brush().Style, BrushStyle::Clear);
}

}  // namespace
