// One paint of each view: the dispatch to the painters in order, the state handed from one painter to
// the next, and real renders into a 96-dpi QImage checked pixel by pixel.
#include "graph_test_support.h"

#include "canvas/qt/qt_canvas.h"
#include "core/norms.h"
#include "core/questionnaire.h"
#include "core/scoring.h"
#include "graphs/graph_painters.h"
#include "graphs/graph_scales.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <cstring>

using namespace graph_test;

namespace {

constexpr int W = 676, H = 484;

// A subject with answers in every letter for both conditions, so every chart has something to draw.
void RichSubject() {
    NewSubject();
    const char first[] = "ABCDEFGABBCCDDEEAABBCCDD";
    const char second[] = "FFGGEEDDFFGGEEDDCCFFGGEE";
    std::memcpy(CurrentSubjectRecord.Responses[0], first, 24);
    std::memcpy(CurrentSubjectRecord.Responses[1], second, 24);
    ScoreSubject();
}

bool Has(const RecordingCanvas& c, const char* text) {
    return !c.TextsEqual(text).empty();
}

TEST(GraphViewDispatch, ConditionViewsPaintDistributionListingPercentileInOrder) {
    RichSubject();
    for (GraphView view : {GraphView::First, GraphView::Second}) {
        RecordingCanvas canvas(W, H, 13, 7);
        PaintGraphView(canvas, view, NormSet::Linear);
        const int pie = IndexOfText(canvas, "Response Distribution");
        const int listing = IndexOfText(canvas, "Responses using Form A");
        const int chart = IndexOfText(
            canvas, view == GraphView::First ? "Patient Scores (UNAIDED)" : "Patient Scores (AIDED)");
        ASSERT_GE(pie, 0);
        EXPECT_LT(pie, listing);
        EXPECT_LT(listing, chart);
        EXPECT_FALSE(Has(canvas, "Subscale Scores"));
        EXPECT_FALSE(Has(canvas, "GBL"));
        EXPECT_FALSE(Has(canvas, "BENEFIT SCORE"));
        // The condition reaches the painters: the first answers hold 4 'A's, the second none.
        EXPECT_TRUE(Has(canvas, view == GraphView::First ? " - A 4" : " - A 0"));
    }
}

TEST(GraphViewDispatch, ChangeViewPaintsSubscaleTableBenefitInOrder) {
    RichSubject();
    RecordingCanvas canvas(W, H, 13, 7);
    PaintGraphView(canvas, GraphView::Change, NormSet::WDRC);
    const int bars = IndexOfText(canvas, "Subscale Scores");
    const int table = IndexOfText(canvas, "GBL");
    const int benefit = IndexOfText(canvas, "BENEFIT SCORE");
    ASSERT_GE(bars, 0);
    EXPECT_LT(bars, table);
    EXPECT_LT(table, benefit);
    EXPECT_FALSE(Has(canvas, "Response Distribution"));
    EXPECT_TRUE(canvas.TextsEqual("Responses using Form A").empty());
    EXPECT_TRUE(canvas.OpsOf(CanvasOp::Pie).empty());
}

TEST(GraphViewDispatch, StartsFromThePageFontAndHandsStateOn) {
    RichSubject();
    RecordingCanvas canvas(W, H, 13, 7);
    // Whatever an earlier paint left is replaced by the page's start state.
    canvas.SetFont("Times New Roman", 14, true);
    canvas.SetFontColor(Red);
    canvas.SetBrushStyle(BrushStyle::Clear);
    PaintGraphView(canvas, GraphView::First, NormSet::Linear);

    const RecordedOp& firstOp = canvas.Ops().front();
    ASSERT_EQ(firstOp.Op, CanvasOp::Pie);
    EXPECT_EQ(firstOp.Font.Name, "MS Sans Serif");
    EXPECT_EQ(firstOp.Font.Size, 8);
    EXPECT_FALSE(firstOp.Font.Bold);
    EXPECT_EQ(firstOp.Font.Color, Black);

    // The listing's frame takes the distribution's white brush; the percentile frame the listing's clear one.
    const auto frames = canvas.OpsOf(CanvasOp::Rectangle);
    ASSERT_EQ(frames.size(), 8u + 1 + 2);
    EXPECT_EQ(frames[8].Brush, (BrushState{White, BrushStyle::Solid}));
    EXPECT_EQ(frames[9].Brush.Style, BrushStyle::Clear);

    // In the Change view the score table writes in the subscale chart's black, not bold.
    canvas.Clear();
    PaintGraphView(canvas, GraphView::Change, NormSet::Linear);
    const auto gbl = OnlyText(canvas, "GBL");
    EXPECT_EQ(gbl.Font.Color, Black);
    EXPECT_FALSE(gbl.Font.Bold);
    EXPECT_EQ(gbl.Font.Name, "Arial");
}

// Real renders: a QImage at 96 dpi, the canvas over a QPainter on it.
class GraphRender : public testing::Test {
  protected:
    void SetUp() override {
        InstallFontSubstitutions();
        RichSubject();
    }
    QImage Render(GraphView view, NormSet norms = NormSet::Linear) {
        QImage image(W, H, QImage::Format_RGB32);
        image.setDotsPerMeterX(3780);
        image.setDotsPerMeterY(3780);
        image.fill(Qt::white);
        QPainter painter(&image);
        QtCanvas canvas(painter, W, H);
        PaintGraphView(canvas, view, norms);
        return image;
    }
    static QRgb Pixel(const QImage& image, int x, int y) { return image.pixel(x, y) & 0xFFFFFF; }
};

TEST_F(GraphRender, ConditionViewsShowTheRedLineAndBlackFrames) {
    for (GraphView view : {GraphView::First, GraphView::Second}) {
        const int condition = static_cast<int>(view);
        const QImage image = Render(view);
        // The subject's line between RV and BN, halfway along (2 px thick, so the midpoint is inside).
        const int y2 = PercentileY(H, static_cast<int>(CurrentSubjectRecord.Scores(condition, RV).Mean));
        const int y3 = PercentileY(H, static_cast<int>(CurrentSubjectRecord.Scores(condition, BN).Mean));
        const int xm = (PercentileX(W, 2) + PercentileX(W, 3)) / 2, ym = (y2 + y3) / 2;
        bool red = false;
        for (int dy = -1; dy <= 1; ++dy) red = red || Pixel(image, xm, ym + dy) == 0xFF0000;
        EXPECT_TRUE(red) << "view " << condition << " at " << xm << "," << ym;
        // Percentile frame: left edge x = 67, bottom edge y = 290; right edge drawn at R = 310.
        EXPECT_EQ(Pixel(image, 67, 200), 0x000000u);
        EXPECT_EQ(Pixel(image, 310, 200), 0x000000u);
        EXPECT_EQ(Pixel(image, 311, 200), 0xFFFFFFu);
        // Listing frame: right edge at R - 1 = 661, inside filled white.
        EXPECT_EQ(Pixel(image, 661, 300), 0x000000u);
        EXPECT_EQ(Pixel(image, 662, 300), 0xFFFFFFu);
        // A pie slice's colour just right of the centre, slightly above the 3 o'clock ray.
        const QRgb slice = Pixel(image, 600, 130);
        EXPECT_NE(slice, 0xFFFFFFu);
        EXPECT_NE(slice, 0x000000u);
    }
}

TEST_F(GraphRender, ChangeViewShowsBarsTableAndBenefitLine) {
    const QImage image = Render(GraphView::Change, NormSet::Elderly);
    // The first condition's green bar right of EC's centre line, the second's blue one left of it.
    const int x = SubscaleX(W, 1);
    const int topFirst = SubscaleY(H, static_cast<int>(CurrentSubjectRecord.Scores(ScoreFirst, EC).Mean));
    const int topSecond = SubscaleY(H, static_cast<int>(CurrentSubjectRecord.Scores(ScoreSecond, EC).Mean));
    EXPECT_EQ(Pixel(image, x + 5, (topFirst + 289) / 2), 0x008000u);
    EXPECT_EQ(Pixel(image, x - 5, (topSecond + 289) / 2), 0x0000FFu);
    // Score table frame (47, 363)-(338, 459) and the benefit frame's left edge at 399.
    EXPECT_EQ(Pixel(image, 47, 400), 0x000000u);
    EXPECT_EQ(Pixel(image, 337, 400), 0x000000u);
    EXPECT_EQ(Pixel(image, 399, 300), 0x000000u);
    // The benefit line between EC and RV.
    const auto by = [&](int s) {
        return BenefitY(H, static_cast<int>(CurrentSubjectRecord.Scores(ScoreChange, s).Mean) + 100);
    };
    const int xm = (BenefitX(W, 1) + BenefitX(W, 2)) / 2, ym = (by(EC) + by(RV)) / 2;
    bool red = false;
    for (int dy = -1; dy <= 1; ++dy) red = red || Pixel(image, xm, ym + dy) == 0xFF0000;
    EXPECT_TRUE(red) << xm << "," << ym;
}

}  // namespace
