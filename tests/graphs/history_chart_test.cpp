// The history chart on a RecordingCanvas (points per visit, gaps, scales, names, legibility from 1 to 60
// visits on a screen and on a page) and rendered into real 96-dpi PNGs.
#include "graph_test_support.h"

#include "canvas/qt/qt_canvas.h"
#include "graphs/history_chart.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

using namespace graph_test;

namespace {

constexpr int W = 676, H = 484;
constexpr int TH = 13, CW = 7;  // the recording canvas's text height and character width

// A visit with the same mean in every subscale of a row, and global scores to match.
HistoryChartVisit Visit(const std::string& label, double first, double second = 0, double change = 0) {
    HistoryChartVisit v;
    v.Label = label;
    for (int s = 0; s < 4; ++s) {
        v.Means[0][s] = first;
        v.Means[1][s] = second;
        v.Means[2][s] = change;
    }
    v.Global = {first, second, change};
    return v;
}

// `count` visits with distinct dates, the first condition's scores rising from 10.
std::vector<HistoryChartVisit> Visits(int count) {
    std::vector<HistoryChartVisit> visits;
    for (int n = 0; n < count; ++n) {
        char date[32];
        std::snprintf(date, sizeof date, "%02d/%02d/20%02d", 1 + n % 12, 1 + n % 28, 10 + n / 12);
        visits.push_back(Visit(date, 10 + n, 5, -20 + n));
    }
    return visits;
}

std::vector<RecordedOp> TextsInColor(const RecordingCanvas& c, std::string_view text, Rgb color) {
    std::vector<RecordedOp> out;
    for (const RecordedOp& op : c.TextsEqual(text))
        if (op.Font.Color == color) out.push_back(op);
    return out;
}
std::vector<RecordedOp> Markers(const RecordingCanvas& c, int series) {
    return TextsInColor(c, HistorySeriesMarkers[series], HistorySeriesColors[series]);
}

// Centre of a recorded text, as the recording canvas measures it.
int CentreX(const RecordedOp& op) {
    return op.Args[0] + static_cast<int>(op.Text.size()) * CW / 2;
}
int CentreY(const RecordedOp& op) {
    return op.Args[1] + TH / 2;
}

struct FrameBox {
    int L, T, R, B;  // the frame's drawn edges
};
FrameBox FrameOf(const RecordingCanvas& c) {
    const RecordedOp frame = c.OpsOf(CanvasOp::Rectangle).front();
    return {frame.Args[0], frame.Args[1], frame.Args[2] - 1, frame.Args[3] - 1};
}

// The y of each dotted grid line, top to bottom.
std::vector<int> GridLines(const RecordingCanvas& c) {
    std::vector<int> ys;
    for (const RecordedOp& op : c.OpsOf(CanvasOp::LineTo))
        if (op.Pen.Style == PenStyle::Dot) ys.push_back(op.Args[1]);
    std::sort(ys.begin(), ys.end());
    return ys;
}

// The x of each column's tick, the short black stroke down from the frame's bottom.
std::vector<int> Ticks(const RecordingCanvas& c, int bottom) {
    std::vector<int> xs;
    for (const RecordedOp& op : c.OpsOf(CanvasOp::LineTo))
        if (op.Pen.Color == Black && op.FromY == bottom + 1 && op.FromX == op.Args[0] &&
            op.Args[1] > bottom + 1)
            xs.push_back(op.Args[0]);
    return xs;
}

// Segments of one line, as (from x, to x) pairs.
std::vector<std::pair<int, int>> Segments(const RecordingCanvas& c, int series, int width) {
    std::vector<std::pair<int, int>> out;
    for (const RecordedOp& op : LinesWithPen(c, HistorySeriesColors[series], width))
        out.emplace_back(op.FromX, op.Args[0]);
    return out;
}

TEST(HistoryChart, EveryVisitIsAColumnInTheOrderGivenWithALetterOnEachPointOfEachLine) {
    // Values at least five units apart, so that no two letters of one visit touch.
    std::vector<HistoryChartVisit> visits = {Visit("03/02/2023", 0), Visit("04/11/2023", 0),
                                             Visit("2024-01-09", 0)};
    visits[0].Means[0] = {80, 70, 60, 50};
    visits[0].Global[0] = 90;
    visits[1].Means[0] = {50, 45, 40, 35};
    visits[1].Global[0] = 60;
    visits[2].Means[0] = {20, 25, 30, 35};
    visits[2].Global[0] = 5;
    RecordingCanvas c(W, H, TH, CW);
    PaintHistoryChart(c, visits, HistoryChartView::First);

    const FrameBox f = FrameOf(c);
    const std::vector<int> ticks = Ticks(c, f.B);
    ASSERT_EQ(ticks.size(), 3u);
    EXPECT_NEAR(ticks[1] - ticks[0], ticks[2] - ticks[1], 1);  // evenly spaced,
    EXPECT_NEAR(ticks[0] - f.L, f.R - ticks[2], 2);            // each in the middle of its third
    for (std::size_t n = 0; n < 3; ++n) EXPECT_EQ(CentreX(OnlyText(c, visits[n].Label)), ticks[n]);

    for (int s = 0; s < HistorySeriesCount; ++s) {
        SCOPED_TRACE(std::string(HistorySeriesNames[s]));
        const auto letters = Markers(c, s);
        ASSERT_EQ(letters.size(), 3u);
        for (std::size_t n = 0; n < 3; ++n) {
            EXPECT_EQ(CentreX(letters[n]), ticks[n]);
            EXPECT_TRUE(letters[n].Font.Bold);
        }
        // One segment between each pair of neighbouring points; the global line twice as wide.
        const auto lines = LinesWithPen(c, HistorySeriesColors[s], s == 4 ? 2 : 1);
        ASSERT_EQ(lines.size(), 2u);
        for (std::size_t k = 0; k < 2; ++k) {
            EXPECT_EQ(lines[k].FromX, ticks[k]);
            EXPECT_EQ(lines[k].FromY, CentreY(letters[k]));
            EXPECT_EQ(lines[k].Args[0], ticks[k + 1]);
            EXPECT_EQ(lines[k].Args[1], CentreY(letters[k + 1]));
        }
        // Named once, right of the frame, in its colour.
        const auto name = TextsInColor(c, HistorySeriesNames[s], HistorySeriesColors[s]);
        ASSERT_EQ(name.size(), 1u);
        EXPECT_GT(name[0].Args[0], f.R);
    }
    // In the second visit the higher score is the higher point: EC 50 above AV 35.
    std::vector<int> tops;
    tops.reserve(4);
    for (int s = 0; s < 4; ++s) tops.push_back(Markers(c, s)[1].Args[1]);
    EXPECT_TRUE(std::is_sorted(tops.begin(), tops.end()));
    EXPECT_LT(tops[0], tops[3]);

    // The global line comes after every subscale line, so it lies on top.
    int lastSubscaleLine = -1, firstGlobalLine = -1;
    for (int i = 0; i < static_cast<int>(c.Ops().size()); ++i) {
        const RecordedOp& op = c.Ops()[i];
        if (op.Op != CanvasOp::LineTo) continue;
        if (op.Pen.Color == HistorySeriesColors[3]) lastSubscaleLine = i;
        if (op.Pen.Color == HistorySeriesColors[4] && firstGlobalLine < 0) firstGlobalLine = i;
    }
    EXPECT_LT(lastSubscaleLine, firstGlobalLine);
    EXPECT_TRUE(OnlyText(c, "Scores over visits (UNAIDED)").Font.Bold);
    EXPECT_FALSE(OnlyText(c, "Visits by test date").Font.Bold);
}

TEST(HistoryChart, LettersOfLinesMeetingAtOneVisitStandSideBySideWhenTheColumnHasRoom) {
    std::vector<HistoryChartVisit> visits = {Visit("a", 40), Visit("b", 40)};
    visits[1].Means[0] = {40, 40, 70.5, 70};  // EC, RV and the global score meet, and BN and AV
    for (const auto& [count, spread] : {std::pair{2, true}, std::pair{50, false}}) {
        SCOPED_TRACE(count);
        std::vector<HistoryChartVisit> all(static_cast<std::size_t>(count - 2), Visit("x", 10));
        all.insert(all.end(), visits.begin(), visits.end());
        RecordingCanvas c(W, H, TH, CW);
        PaintHistoryChart(c, all, HistoryChartView::First);
        const int x = Ticks(c, FrameOf(c).B).back();
        std::vector<int> centres;
        for (int s : {0, 1, 4}) centres.push_back(CentreX(Markers(c, s).back()));
        if (spread) {
            EXPECT_EQ(centres, (std::vector<int>{x - CW, x, x + CW}));  // in the order of the lines, on x
            EXPECT_EQ(CentreX(Markers(c, 2).back()), x - CW / 2);       // 70.5 is drawn at 70
            EXPECT_EQ(CentreX(Markers(c, 3).back()), x + CW / 2);
        } else {
            // Fifty columns leave no room: the letters stay on their point.
            EXPECT_EQ(centres, (std::vector<int>{x, x, x}));
        }
        // The lines still run to the point itself.
        EXPECT_EQ(LinesWithPen(c, HistorySeriesColors[0], 1).back().Args[0], x);
    }
}

TEST(HistoryChart, ProblemScoresSitOnTheZeroToHundredAxisTruncatedAsOnTheGraphPage) {
    const std::vector<HistoryChartVisit> visits = {Visit("a", 0), Visit("b", 50), Visit("c", 54.9),
                                                   Visit("d", 54), Visit("e", 100)};
    RecordingCanvas c(W, H, TH, CW);
    PaintHistoryChart(c, visits, HistoryChartView::First);
    const FrameBox f = FrameOf(c);
    const std::vector<int> grid = GridLines(c);  // at 100, 90, ..., 10
    ASSERT_EQ(grid.size(), 10u);
    EXPECT_GT(grid.front(), f.T);  // 100 lies below the frame's top, as on the graph page
    for (int k = 0; k <= 10; ++k) {
        const RecordedOp label = OnlyText(c, std::to_string(10 * k));
        EXPECT_EQ(label.Args[0] + static_cast<int>(label.Text.size() + 1) * CW, f.L);
        EXPECT_EQ(CentreY(label), k == 0 ? f.B : grid[10 - k]);
    }
    const auto g = Markers(c, 4);
    ASSERT_EQ(g.size(), 5u);
    EXPECT_EQ(CentreY(g[0]), f.B);
    EXPECT_EQ(CentreY(g[1]), grid[5]);
    EXPECT_EQ(CentreY(g[2]), CentreY(g[3]));  // 54.9 is drawn at 54
    EXPECT_LT(CentreY(g[2]), CentreY(g[1]));
    EXPECT_EQ(CentreY(g[4]), grid[0]);
    const RecordedOp title = OnlyText(c, "% of Problems");
    EXPECT_TRUE(title.Font.Rotated);
    EXPECT_LT(title.Args[0] + TH, OnlyText(c, "100").Args[0]);  // left of the widest axis label
}

TEST(HistoryChart, TheChangeViewUsesTheBenefitScaleOfTheGraphPage) {
    const std::vector<HistoryChartVisit> visits = {Visit("a", 0, 0, -7), Visit("b", 0, 0, -7.5),
                                                   Visit("c", 0, 0, 20), Visit("d", 0, 0, -100),
                                                   Visit("e", 0, 0, 0)};
    RecordingCanvas c(W, H, TH, CW);
    PaintHistoryChart(c, visits, HistoryChartView::Change);
    const FrameBox f = FrameOf(c);
    const std::vector<int> grid = GridLines(c);  // at 100, 80, ..., -80
    ASSERT_EQ(grid.size(), 10u);
    for (int i = 0; i <= 10; ++i) {
        const RecordedOp label = OnlyText(c, std::to_string(20 * i - 100));
        EXPECT_EQ(CentreY(label), i == 0 ? f.B : grid[10 - i]);
    }
    const auto g = Markers(c, 4);
    ASSERT_EQ(g.size(), 5u);
    EXPECT_EQ(CentreY(g[0]), CentreY(g[1]));  // -7.5 is drawn at -7
    EXPECT_GT(CentreY(g[0]), grid[5]);        // below the 0 line
    EXPECT_EQ(CentreY(g[2]), grid[4]);        // 20
    EXPECT_EQ(CentreY(g[3]), f.B);            // -100
    EXPECT_EQ(CentreY(g[4]), grid[5]);        // 0
    EXPECT_TRUE(OnlyText(c, "BENEFIT SCORE").Font.Rotated);
    OnlyText(c, "Benefit over visits");
    EXPECT_TRUE(c.TextsEqual("% of Problems").empty());
}

TEST(HistoryChart, AConditionNotTestedOrAVisitNeverRecordedLeavesAGapInTheLines) {
    std::vector<HistoryChartVisit> visits = {Visit("1", 30, 20, 10), Visit("2", 40, 25, 15),
                                             Visit("3", 50, 30, 20), Visit("4", 60, 35, 25)};
    visits[1].FirstTested = false;
    visits[3].Recorded = false;
    visits[3].TestType = 1;  // a visit never recorded names no test type either
    struct Case {
        HistoryChartView View;
        std::vector<std::pair<int, int>> Segments;  // between columns, 1-based
        int Points;
    } cases[] = {
        {HistoryChartView::First, {}, 2},  // 1 and 3, with 2 and 4 missing
        {HistoryChartView::Second, {{1, 2}, {2, 3}}, 3},
        {HistoryChartView::Change, {}, 2},  // a change needs both conditions
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(static_cast<int>(k.View));
        RecordingCanvas c(W, H, TH, CW);
        PaintHistoryChart(c, visits, k.View);
        const std::vector<int> ticks = Ticks(c, FrameOf(c).B);
        ASSERT_EQ(ticks.size(), 4u);  // every visit keeps its column
        for (int s = 0; s < HistorySeriesCount; ++s) {
            EXPECT_EQ(Markers(c, s).size(), static_cast<std::size_t>(k.Points));
            std::vector<std::pair<int, int>> expected;
            for (const auto& [a, b] : k.Segments) expected.emplace_back(ticks[a - 1], ticks[b - 1]);
            EXPECT_EQ(Segments(c, s, s == 4 ? 2 : 1), expected);
        }
        // The never-recorded aid comparison does not rename the conditions.
        EXPECT_EQ(c.TextsEqual("Scores over visits (UNAIDED)").size(),
                  k.View == HistoryChartView::First ? 1u : 0u);
    }
}

TEST(HistoryChart, ValuesAreTakenFromTheViewsRowOnlyWhenTheyExist) {
    HistoryChartVisit v = Visit("x", 11, 22, 33);
    v.Means[1][2] = 44;
    v.Global[2] = -5;
    EXPECT_EQ(HistoryValue(v, HistoryChartView::First, 0), 11);
    EXPECT_EQ(HistoryValue(v, HistoryChartView::Second, 2), 44);
    EXPECT_EQ(HistoryValue(v, HistoryChartView::Change, 4), -5);
    EXPECT_FALSE(HistoryValue(v, HistoryChartView::First, 5).has_value());
    v.Means[0][1] = std::numeric_limits<double>::quiet_NaN();  // a damaged row reads as no value
    EXPECT_FALSE(HistoryValue(v, HistoryChartView::First, 1).has_value());
    v.SecondTested = false;
    EXPECT_EQ(HistoryValue(v, HistoryChartView::First, 0), 11);
    EXPECT_FALSE(HistoryValue(v, HistoryChartView::Second, 0).has_value());
    EXPECT_FALSE(HistoryValue(v, HistoryChartView::Change, 0).has_value());
    v.SecondTested = true;
    v.Recorded = false;
    EXPECT_FALSE(HistoryValue(v, HistoryChartView::First, 0).has_value());
}

// The index's visits become the chart's: dates in the canvas's code page, the conditions tested, every
// mean and global score of each row where it stood.
TEST(HistoryChart, PatientVisitsBecomeChartVisitsRowByRow) {
    std::vector<PatientVisit> visits(2);
    PatientVisit& seen = visits[0];
    seen.TestDate =
        "3 d\xC3\xA9"
        "c 2024";
    seen.Recorded = true;
    seen.TestType = 1;
    seen.SecondEnabled = 0;
    for (int r = 0; r < 3; ++r) {
        for (int s = 0; s < 4; ++s) seen.Scores.Mean[r][s] = 10 * r + s + 0.25;
        seen.Scores.Global[r] = -r - 0.5;
    }
    visits[1].FirstEnabled = 0;  // never recorded, no date typed
    const std::vector<HistoryChartVisit> chart = HistoryChartVisits(visits);
    ASSERT_EQ(chart.size(), 2u);
    EXPECT_EQ(chart[0].Label,
              "3 d\xE9"
              "c 2024");
    EXPECT_TRUE(chart[0].Recorded);
    EXPECT_EQ(chart[0].TestType, 1);
    EXPECT_TRUE(chart[0].FirstTested);
    EXPECT_FALSE(chart[0].SecondTested);
    for (int r = 0; r < 3; ++r) {
        for (int s = 0; s < 4; ++s) EXPECT_EQ(chart[0].Means[r][s], 10 * r + s + 0.25) << r << s;
        EXPECT_EQ(chart[0].Global[r], -r - 0.5) << r;
    }
    EXPECT_EQ(chart[1].Label, "no date");
    EXPECT_FALSE(chart[1].Recorded);
    EXPECT_FALSE(chart[1].FirstTested);
    EXPECT_TRUE(chart[1].SecondTested);
}

TEST(HistoryChart, TitlesNameTheConditionsByTheTestTypesOfTheVisits) {
    struct Case {
        std::vector<int> TestTypes;
        HistoryChartView View;
        const char* Title;
        const char* Axis;
    } cases[] = {
        {{0, 0}, HistoryChartView::Second, "Scores over visits (AIDED)", "% of Problems"},
        {{1, 1}, HistoryChartView::First, "Scores over visits (H. AID 1)", "% of Problems"},
        {{1, 1}, HistoryChartView::Second, "Scores over visits (H. AID 2)", "% of Problems"},
        {{0, 1}, HistoryChartView::First, "Scores over visits (UNAIDED / H. AID 1)", "% of Problems"},
        {{1, 1}, HistoryChartView::Change, "Difference over visits", "DIFFERENCE SCORE"},
        {{1, 0, 1},
         HistoryChartView::Change,
         "Benefit / difference over visits",
         "BENEFIT / DIFFERENCE SCORE"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.Title);
        std::vector<HistoryChartVisit> visits;
        for (int type : k.TestTypes) {
            visits.push_back(Visit("d", 10, 20, 30));
            visits.back().TestType = type;
        }
        RecordingCanvas c(W, H, TH, CW);
        PaintHistoryChart(c, visits, k.View);
        OnlyText(c, k.Title);
        EXPECT_TRUE(OnlyText(c, k.Axis).Font.Rotated);
    }
}

TEST(HistoryChart, BeyondFiftyVisitsTheLatestFiftyAreDrawnAndTheCaptionSaysSo) {
    const std::vector<HistoryChartVisit> visits = Visits(63);
    RecordingCanvas c(W, H, TH, CW);
    PaintHistoryChart(c, visits, HistoryChartView::First);
    EXPECT_EQ(Ticks(c, FrameOf(c).B).size(), 50u);
    EXPECT_EQ(Markers(c, 0).size(), 50u);
    OnlyText(c, "Visits by test date (the last 50 of 63)");
    for (int n = 0; n < 13; ++n) EXPECT_TRUE(c.TextsEqual(visits[n].Label).empty()) << visits[n].Label;
    EXPECT_EQ(c.TextsEqual(visits.back().Label).size(), 1u);
    // The first column is the 14th visit: its score 23 is the lowest point of the EC line.
    const auto ec = Markers(c, 0);
    EXPECT_EQ(std::max_element(ec.begin(), ec.end(), [](auto& a, auto& b) { return a.Args[1] < b.Args[1]; }) -
                  ec.begin(),
              0);
}

// An operation's extent on the canvas: text cells by the recording canvas's metrics (rotated text runs
// upward from its point), lines and rectangles by their corners.
struct Extent {
    int Left, Top, Right, Bottom;  // exclusive right and bottom
};
Extent ExtentOf(const RecordedOp& op, int th, int cw) {
    const auto& a = op.Args;
    switch (op.Op) {
        case CanvasOp::TextOut: {
            const int tw = static_cast<int>(op.Text.size()) * cw;
            if (op.Font.Rotated) return {a[0], a[1] - tw, a[0] + th, a[1]};
            return {a[0], a[1], a[0] + tw, a[1] + th};
        }
        case CanvasOp::LineTo:
            return {std::min(op.FromX, a[0]), std::min(op.FromY, a[1]), std::max(op.FromX, a[0]) + 1,
                    std::max(op.FromY, a[1]) + 1};
        default:
            return {a[0], a[1], a[2], a[3]};
    }
}
bool Overlap(const Extent& a, const Extent& b) {
    return a.Left < b.Right && b.Left < a.Right && a.Top < b.Bottom && b.Top < a.Bottom;
}

TEST(HistoryChart, FromOneToSixtyVisitsEverythingStaysInItsBoxAndNoDateOrNameOverlapsAnother) {
    struct Surface {
        const char* Name;
        int Width, Height, Th, Cw;
        ChartBox Box;
    } surfaces[] = {
        {"screen", W, H, TH, CW, {0, 0, W, H}},
        {"small window", 420, 260, TH, CW, {0, 0, 420, 260}},
        {"page", 4800, 6360, 96, 50, {240, 700, 4560, 3300}},  // a box on a 600-dpi page
    };
    for (const Surface& s : surfaces) {
        for (int count : {1, 2, 7, 12, 20, 33, 50, 60}) {
            for (HistoryChartView view : {HistoryChartView::First, HistoryChartView::Change}) {
                SCOPED_TRACE(std::string(s.Name) + ", " + std::to_string(count) + " visits, view " +
                             std::to_string(static_cast<int>(view)));
                std::vector<HistoryChartVisit> visits = Visits(count);
                // Lines that end on one value, so their names compete for one place.
                for (HistoryChartVisit& v : visits)
                    v.Means[0] = {v.Global[0], v.Global[0], v.Global[0], v.Global[0]};
                RecordingCanvas c(s.Width, s.Height, s.Th, s.Cw);
                PaintHistoryChart(c, visits, view, s.Box);

                std::vector<Extent> dates, names;
                for (const RecordedOp& op : c.Ops()) {
                    const Extent e = ExtentOf(op, s.Th, s.Cw);
                    EXPECT_GE(e.Left, s.Box.Left) << op.Text;
                    EXPECT_GE(e.Top, s.Box.Top) << op.Text;
                    EXPECT_LE(e.Right, s.Box.Right) << op.Text;
                    EXPECT_LE(e.Bottom, s.Box.Bottom) << op.Text;
                    if (op.Op != CanvasOp::TextOut) continue;
                    if (op.Text.size() == 10 && op.Text[2] == '/') dates.push_back(e);
                    for (std::string_view name : HistorySeriesNames)
                        if (op.Text == name && op.Font.Color != Black) names.push_back(e);
                }
                EXPECT_GE(dates.size(), std::min<std::size_t>(static_cast<std::size_t>(count), 5u));
                EXPECT_EQ(c.TextsEqual(visits.back().Label).size(), 1u);  // the latest visit is always dated
                EXPECT_EQ(names.size(), 5u);
                for (const auto* group : {&dates, &names})
                    for (std::size_t i = 0; i < group->size(); ++i)
                        for (std::size_t j = i + 1; j < group->size(); ++j)
                            EXPECT_FALSE(Overlap((*group)[i], (*group)[j])) << i << " and " << j;
            }
        }
    }
}

TEST(HistoryChart, WithoutVisitsOrScoresItSaysSoAndLeavesTheStateItPromises) {
    RecordingCanvas none(W, H, TH, CW);
    none.SetFont("Times New Roman", 14, true);
    none.SetBrushColor(Red);
    none.SetPenWidth(3);
    PaintHistoryChart(none, {}, HistoryChartView::Second);
    OnlyText(none, "No visits");
    EXPECT_EQ(none.OpsOf(CanvasOp::Rectangle).size(), 1u);
    EXPECT_EQ(none.Ops().front().Font.Name, "Arial");  // the canvas's earlier state is not taken over
    EXPECT_EQ(none.Ops().front().Brush.Style, BrushStyle::Clear);
    EXPECT_EQ(none.Font(), (FontState{"Arial", 10, false, false, Black, false}));
    EXPECT_EQ(none.Pen(), PenState{});
    EXPECT_EQ(none.Brush().Style, BrushStyle::Clear);

    std::vector<HistoryChartVisit> untested = {Visit("1", 10, 20), Visit("2", 10, 20)};
    for (HistoryChartVisit& v : untested) v.SecondTested = false;
    RecordingCanvas c(W, H, TH, CW);
    PaintHistoryChart(c, untested, HistoryChartView::Second);
    OnlyText(c, "No scores of these visits for this view");
    EXPECT_TRUE(Markers(c, 4).empty());
    EXPECT_EQ(Ticks(c, FrameOf(c).B).size(), 2u);
}

// Real renders on a QImage at 96 dpi, as the window and kesto-cli draw them; kept for a look.
class HistoryChartRender : public testing::Test {
  protected:
    void SetUp() override { InstallFontSubstitutions(); }
    static QImage Render(const std::vector<HistoryChartVisit>& visits, HistoryChartView view,
                         const char* name) {
        QImage image(W, H, QImage::Format_RGB32);
        image.setDotsPerMeterX(3780);
        image.setDotsPerMeterY(3780);
        image.fill(Qt::white);
        {
            QPainter painter(&image);
            QtCanvas canvas(painter, W, H);
            PaintHistoryChart(canvas, visits, view);
        }
        image.save(QString(KESTO_BINARY_DIR) + "/history_chart_" + name + ".png");
        return image;
    }
    static int CountColor(const QImage& image, QRgb color) {
        int n = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) n += (image.pixel(x, y) & 0xFFFFFF) == color;
        return n;
    }
};

TEST_F(HistoryChartRender, EveryLineShowsInItsColor) {
    std::vector<HistoryChartVisit> visits = {Visit("03/02/2023", 70, 40, 30), Visit("06/14/2023", 55, 30, 25),
                                             Visit("01/09/2024", 48, 22, 26), Visit("not dated", 40, 20, 20)};
    const double first[4][4] = {{80, 65, 72, 30}, {60, 50, 58, 35}, {45, 52, 47, 40}, {38, 41, 42, 44}};
    const double second[4][4] = {{35, 50, 40, 20}, {30, 38, 28, 25}, {18, 30, 22, 31}, {12, 26, 19, 33}};
    for (std::size_t n = 0; n < visits.size(); ++n) {
        for (int s = 0; s < 4; ++s) {
            visits[n].Means[0][s] = first[n][s];
            visits[n].Means[1][s] = second[n][s];
            visits[n].Means[2][s] = first[n][s] - second[n][s];
        }
    }
    for (HistoryChartView view :
         {HistoryChartView::First, HistoryChartView::Second, HistoryChartView::Change}) {
        const char* names[] = {"first", "second", "change"};
        const QImage image = Render(visits, view, names[static_cast<int>(view)]);
        for (int s = 0; s < HistorySeriesCount; ++s)
            EXPECT_GT(CountColor(image, HistorySeriesColors[s].Value), 40) << HistorySeriesNames[s];
        EXPECT_GT(CountColor(image, 0x000000), 500);
    }
}

TEST_F(HistoryChartRender, FiftyVisitsStayReadable) {
    std::vector<HistoryChartVisit> visits = Visits(57);
    for (std::size_t n = 0; n < visits.size(); ++n) {
        const double x = static_cast<double>(n);  // below 57, so exact
        visits[n].Means[0] = {20 + 30 * std::sin(x / 5.0) + 30, 40.0 + std::fmod(x, 7.0), 60 - x * 0.5,
                              15.0 + std::fmod(x, 3.0)};
    }
    const QImage image = Render(visits, HistoryChartView::First, "fifty");
    EXPECT_GT(CountColor(image, HistorySeriesColors[4].Value), 200);
}

}  // namespace
