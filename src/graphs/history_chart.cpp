// The history chart: the visits as columns, problem or benefit scores as lines with lettered points.
#include "graphs/history_chart.h"

#include "core/exact_math.h"
#include "core/text_encoding.h"
#include "graphs/graph_draw.h"
#include "graphs/graph_painters.h"

#include <algorithm>
#include <cmath>
#include <string>

using namespace graph_draw;

std::vector<HistoryChartVisit> HistoryChartVisits(const std::vector<PatientVisit>& visits) {
    std::vector<HistoryChartVisit> out;
    out.reserve(visits.size());
    for (const PatientVisit& v : visits) {
        HistoryChartVisit c;
        c.Label = PrintableText(v.TestDate.empty() ? "no date" : v.TestDate);
        c.Recorded = v.Recorded;
        c.TestType = v.TestType;
        c.FirstTested = v.FirstEnabled == 1;
        c.SecondTested = v.SecondEnabled == 1;
        for (int r = 0; r < 3; ++r) {
            for (int s = 0; s < 4; ++s) c.Means[r][s] = v.Scores.Mean[r][s];
            c.Global[r] = v.Scores.Global[r];
        }
        out.push_back(c);
    }
    return out;
}

namespace {

constexpr const char* Face = "Arial";
constexpr int FontSize = 10;
constexpr int SmallMarkerSize = 8;

// How the conditions are named: by the test types of the visits drawn.
enum class Naming { UnaidedAided, AidCompare, Mixed };

Naming NamingOf(const std::vector<const HistoryChartVisit*>& visits) {
    bool unaided = false, aids = false;
    for (const HistoryChartVisit* v : visits) {
        if (!v->Recorded) continue;
        (IsUnaidedAided(v->TestType) ? unaided : aids) = true;
    }
    if (unaided && aids) return Naming::Mixed;
    return aids ? Naming::AidCompare : Naming::UnaidedAided;
}

std::string ChartTitle(HistoryChartView view, Naming naming) {
    if (view == HistoryChartView::Change) {
        switch (naming) {
            case Naming::UnaidedAided:
                return "Benefit over visits";
            case Naming::AidCompare:
                return "Difference over visits";
            case Naming::Mixed:
                return "Benefit / difference over visits";
        }
    }
    const bool first = view == HistoryChartView::First;
    switch (naming) {
        case Naming::UnaidedAided:
            return first ? "Scores over visits (UNAIDED)" : "Scores over visits (AIDED)";
        case Naming::AidCompare:
            return first ? "Scores over visits (H. AID 1)" : "Scores over visits (H. AID 2)";
        case Naming::Mixed:
            return first ? "Scores over visits (UNAIDED / H. AID 1)"
                         : "Scores over visits (AIDED / H. AID 2)";
    }
    return {};
}

std::string AxisTitle(HistoryChartView view, Naming naming) {
    if (view != HistoryChartView::Change) return "% of Problems";
    switch (naming) {
        case Naming::UnaidedAided:
            return "BENEFIT SCORE";
        case Naming::AidCompare:
            return "DIFFERENCE SCORE";
        case Naming::Mixed:
            return "BENEFIT / DIFFERENCE SCORE";
    }
    return {};
}

// The frame and its two scales. Columns as on the graph page: n = 1..count, each at the centre of its
// step. Values on an axis of `units` whose top value sits a few units below the frame's top, also as on
// the graph page: 0..100 on 111 units, or benefit + 100 (0..200) on 221 units.
struct Frame {
    int L = 0, R = 0, T = 0, B = 0;
    float StepX = 0, StepY = 0;
    bool Change = false;

    int X(int n) const {
        return Trunc(static_cast<long double>(L) + static_cast<long double>(n) * StepX) -
               Trunc(static_cast<long double>(StepX) * 0.5L);
    }
    int AxisY(int v) const {
        return Trunc(static_cast<long double>(B) - static_cast<long double>(v) * StepY);
    }
    // A score, truncated toward zero as the graph page plots it, kept on the axis.
    int ValueY(double value) const {
        if (Change) return AxisY(static_cast<int>(std::clamp(std::trunc(value), -100.0, 100.0)) + 100);
        return AxisY(static_cast<int>(std::clamp(std::trunc(value), 0.0, 100.0)));
    }
};

struct Point {
    int X, Y;
};

// Tops of the line names at the right of the frame: as near their lines' last points as they can be
// without two overlapping, all between `lowest` and `highest`.
std::vector<int> SpreadLabelTops(std::vector<int> wanted, int height, int highest, int lowest) {
    std::vector<std::size_t> order(wanted.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return wanted[a] < wanted[b]; });
    std::vector<int> tops(wanted.size());
    int next = highest;
    for (std::size_t k : order) {
        tops[k] = std::max(wanted[k], next);
        next = tops[k] + height;
    }
    int limit = lowest;
    for (auto it = order.rbegin(); it != order.rend(); ++it) {
        tops[*it] = std::min(tops[*it], limit);
        limit = tops[*it] - height;
    }
    return tops;
}

using SeriesPoints = std::array<std::vector<std::optional<Point>>, HistorySeriesCount>;

// Letters of lines that meet at one point would hide each other: they stand side by side, centred on
// it, when the column has room for them; else they stay on it. Letters merely close to each other stay
// where they are: they overlap only in part, and moving them would part them from their lines. The
// shift of every series' letter, per visit.
std::vector<std::array<int, HistorySeriesCount>> MarkerShifts(const SeriesPoints& points, int letterWidth,
                                                              float columnWidth) {
    const std::size_t count = points[0].size();
    std::vector<std::array<int, HistorySeriesCount>> shifts(count);
    for (std::size_t n = 0; n < count; ++n) {
        shifts[n].fill(0);
        std::vector<int> here;
        for (int s = 0; s < HistorySeriesCount; ++s)
            if (points[s][n]) here.push_back(s);
        std::stable_sort(here.begin(), here.end(),
                         [&](int a, int b) { return points[a][n]->Y < points[b][n]->Y; });
        for (std::size_t first = 0; first < here.size();) {
            std::size_t end = first + 1;
            while (end < here.size() && points[here[end]][n]->Y == points[here[first]][n]->Y) ++end;
            const int k = static_cast<int>(end - first);
            // Left to right in the order of the lines.
            std::sort(here.begin() + static_cast<std::ptrdiff_t>(first),
                      here.begin() + static_cast<std::ptrdiff_t>(end));
            if (k > 1 && static_cast<double>(k * letterWidth) <= columnWidth)
                for (int j = 0; j < k; ++j) shifts[n][here[first + j]] = (2 * j - (k - 1)) * letterWidth / 2;
            first = end;
        }
    }
    return shifts;
}

// Where everything goes: the visits drawn, the sizes that follow the text, the frame and its scales,
// and how the dates are written.
struct ChartLayout {
    std::vector<const HistoryChartVisit*> Visits;  // the latest HistoryChartMaxVisits
    std::size_t Given = 0;                         // how many visits there are in all
    HistoryChartView View = HistoryChartView::First;
    Naming Names = Naming::UnaidedAided;
    ChartBox Box;
    int Th = 0, Unit = 1, Gap = 1;
    Frame F;
    std::vector<std::string> AxisLabels;  // bottom to top
    int NameIndent = 0, MarkerWidth = 0;
    bool Turned = false;  // the dates read upward
    int LabelStep = 1;    // every how many columns a date is written
    int LabelsHeight = 0;
    int LabelsTop = 0;

    int Count() const { return static_cast<int>(Visits.size()); }
};

// Sets the state the chart starts from and measures the texts to place the frame in the box.
ChartLayout LayOutChart(Canvas& c, const std::vector<HistoryChartVisit>& all, HistoryChartView view,
                        const ChartBox& box) {
    ChartLayout l;
    const std::size_t skipped =
        all.size() > static_cast<std::size_t>(HistoryChartMaxVisits) ? all.size() - HistoryChartMaxVisits : 0;
    for (std::size_t i = skipped; i < all.size(); ++i) l.Visits.push_back(&all[i]);
    l.Given = all.size();
    l.View = view;
    l.Names = NamingOf(l.Visits);
    l.Box = box;
    const int count = l.Count();

    c.SetFont(Face, FontSize, false);
    c.SetFontItalic(false);
    c.SetFontColor(Black);
    c.SetBrushStyle(BrushStyle::Clear);
    c.SetPenColor(Black);
    c.SetPenStyle(PenStyle::Solid);
    // Gaps and pens grow with the text, so a 600-dpi page gets the proportions of the screen.
    l.Th = c.TextHeight("X");
    l.Unit = std::max(1, l.Th / 16);
    l.Gap = std::max(1, l.Th / 4);
    c.SetPenWidth(l.Unit);

    Frame& f = l.F;
    f.Change = view == HistoryChartView::Change;
    for (int k = 0; k <= 10; ++k) l.AxisLabels.push_back(std::to_string(f.Change ? 20 * k - 100 : 10 * k));
    int labelsWidth = 0;
    for (const std::string& label : l.AxisLabels)
        labelsWidth = std::max(labelsWidth, c.TextWidth(label + " "));
    c.SetFontBold(true);
    int namesWidth = 0;
    for (std::string_view name : HistorySeriesNames) namesWidth = std::max(namesWidth, c.TextWidth(name));
    l.NameIndent = c.TextWidth(" ");
    for (std::string_view marker : HistorySeriesMarkers)
        l.MarkerWidth = std::max(l.MarkerWidth, c.TextWidth(marker));
    c.SetFontBold(false);

    f.L = box.Left + l.Th + l.Gap + labelsWidth;
    f.R = std::max(f.L + 1, box.Right - 1 - (l.NameIndent + namesWidth + l.NameIndent));
    f.T = box.Top + l.Th + l.Gap * 2;
    f.StepX = static_cast<float>(static_cast<long double>(f.R - f.L) / std::max(1, count));

    // Dates run across when they fit their columns, else upward, and then only every few columns so
    // that no two touch; the latest visit is always dated.
    int widestLabel = 0;
    for (const HistoryChartVisit* v : l.Visits) widestLabel = std::max(widestLabel, c.TextWidth(v->Label));
    l.Turned = count > 0 && static_cast<double>(widestLabel + c.TextWidth("  ")) > f.StepX;
    l.LabelStep =
        l.Turned ? std::max(1, static_cast<int>(std::ceil((l.Th + l.Gap) / static_cast<double>(f.StepX))))
                 : 1;
    l.LabelsHeight = l.Turned ? widestLabel : l.Th;
    f.B = std::max(f.T + 1, box.Bottom - 1 - (l.Gap * 3 + l.LabelsHeight + l.Th));
    f.StepY = static_cast<float>(static_cast<long double>(f.B - f.T) / (f.Change ? 221 : 111));
    l.LabelsTop = f.B + 1 + l.Gap * 2;
    return l;
}

// The title over the frame, and the frame.
void DrawChartFrame(Canvas& c, const ChartLayout& l) {
    const Frame& f = l.F;
    c.SetFontBold(true);
    TextCentredAt(c, (f.L + f.R) / 2, l.Box.Top, ChartTitle(l.View, l.Names));
    c.SetFontBold(false);
    c.Rectangle(f.L, f.T, f.R + 1, f.B + 1);
}

// The value axis (its numbers and its upright title) and the visit axis (a tick under each column, the
// dates, the caption).
void DrawChartAxes(Canvas& c, const ChartLayout& l) {
    const Frame& f = l.F;
    for (int k = 0; k <= 10; ++k) {
        const int y = f.AxisY(f.Change ? 20 * k : 10 * k);
        c.TextOut(f.L - c.TextWidth(l.AxisLabels[k] + " "), y - Half(l.Th), l.AxisLabels[k]);
    }
    const std::string axisTitle = AxisTitle(l.View, l.Names);
    c.SelectRotatedFont();
    c.TextOut(l.Box.Left, (f.T + f.B) / 2 + Half(c.TextWidth(axisTitle)), axisTitle);
    c.SetFont(Face, FontSize, false);

    const int count = l.Count();
    for (int n = 1; n <= count; ++n) {
        const int x = f.X(n);
        c.MoveTo(x, f.B + 1);
        c.LineTo(x, f.B + 1 + l.Gap);
        if ((count - n) % l.LabelStep != 0) continue;
        const std::string& label = l.Visits[n - 1]->Label;
        if (l.Turned) {
            c.SelectRotatedFont();
            c.TextOut(x - Half(l.Th), l.LabelsTop + c.TextWidth(label), label);
            c.SetFont(Face, FontSize, false);
        } else {
            TextCentredAt(c, x, l.LabelsTop, label);
        }
    }
    std::string caption = "Visits by test date";
    if (l.Given > l.Visits.size())
        caption += " (the last " + std::to_string(count) + " of " + std::to_string(l.Given) + ")";
    TextCentredAt(c, (f.L + f.R) / 2, l.LabelsTop + l.LabelsHeight + l.Gap, caption);
}

// A dotted line across the frame at each value-axis number but the lowest, which the frame draws.
void DrawChartGrid(Canvas& c, const ChartLayout& l) {
    const Frame& f = l.F;
    c.SetPenStyle(PenStyle::Dot);
    c.SetPenColor(Silver);
    for (int k = 1; k <= 10; ++k) {
        const int y = f.AxisY(f.Change ? 20 * k : 10 * k);
        c.MoveTo(f.L + 1, y);
        c.LineTo(f.R, y);
    }
    c.SetPenStyle(PenStyle::Solid);
    c.SetPenColor(Black);
}

// Each line's point at each visit, where the visit has a value for it.
SeriesPoints PlotSeries(const ChartLayout& l) {
    SeriesPoints points;
    for (int s = 0; s < HistorySeriesCount; ++s) {
        for (const HistoryChartVisit* v : l.Visits) {
            const std::optional<double> value = HistoryValue(*v, l.View, s);
            points[s].push_back(value
                                    ? std::optional<Point>(Point{
                                          l.F.X(static_cast<int>(points[s].size()) + 1), l.F.ValueY(*value)})
                                    : std::nullopt);
        }
    }
    return points;
}

bool AnyPoint(const SeriesPoints& points) {
    for (const auto& series : points)
        for (const std::optional<Point>& p : series)
            if (p) return true;
    return false;
}

// The lines, then every point's letter over all of them.
void DrawSeries(Canvas& c, const ChartLayout& l, const SeriesPoints& points) {
    const int count = l.Count();
    for (int s = 0; s < HistorySeriesCount; ++s) {
        c.SetPenColor(HistorySeriesColors[s]);
        c.SetPenWidth(s == HistorySeriesCount - 1 ? 2 * l.Unit : l.Unit);
        for (int n = 1; n < count; ++n) {
            // A visit without a value breaks the line rather than bridging it.
            if (!points[s][n - 1] || !points[s][n]) continue;
            c.MoveTo(points[s][n - 1]->X, points[s][n - 1]->Y);
            c.LineTo(points[s][n]->X, points[s][n]->Y);
        }
    }
    c.SetPenWidth(l.Unit);
    c.SetPenColor(Black);

    // Letters a column wide or wider would run into their neighbours: dense charts use a smaller size.
    const bool small = l.F.StepX < l.MarkerWidth * 1.5;
    c.SetFont(Face, small ? SmallMarkerSize : FontSize, true);
    const std::vector<std::array<int, HistorySeriesCount>> shifts =
        MarkerShifts(points, c.TextWidth("W"), l.F.StepX);
    for (int s = 0; s < HistorySeriesCount; ++s) {
        c.SetFontColor(HistorySeriesColors[s]);
        const std::string_view marker = HistorySeriesMarkers[s];
        for (std::size_t n = 0; n < points[s].size(); ++n) {
            const std::optional<Point>& p = points[s][n];
            if (p)
                c.TextOut(p->X + shifts[n][s] - Half(c.TextWidth(marker)), p->Y - Half(c.TextHeight(marker)),
                          marker);
        }
    }
}

// Each line's name to the right of the frame, beside its last point.
void DrawLegend(Canvas& c, const ChartLayout& l, const SeriesPoints& points) {
    c.SetFont(Face, FontSize, true);
    std::vector<int> named, wanted;
    for (int s = 0; s < HistorySeriesCount; ++s) {
        for (auto it = points[s].rbegin(); it != points[s].rend(); ++it) {
            if (!*it) continue;
            named.push_back(s);
            wanted.push_back((*it)->Y - Half(l.Th));
            break;
        }
    }
    const std::vector<int> tops = SpreadLabelTops(wanted, l.Th, l.F.T, l.F.B - l.Th);
    for (std::size_t k = 0; k < named.size(); ++k) {
        c.SetFontColor(HistorySeriesColors[named[k]]);
        c.TextOut(l.F.R + l.NameIndent, tops[k], HistorySeriesNames[named[k]]);
    }
}

// Says so when there is nothing to draw, and leaves the state the chart promises.
void FinishChart(Canvas& c, const ChartLayout& l, const SeriesPoints& points) {
    c.SetFont(Face, FontSize, false);
    c.SetFontColor(Black);
    if (!AnyPoint(points))
        TextCentredAt(c, (l.F.L + l.F.R) / 2, (l.F.T + l.F.B) / 2 - Half(l.Th),
                      l.Visits.empty() ? "No visits" : "No scores of these visits for this view");
    c.SetPenWidth(1);
    c.SetPenColor(Black);
    c.SetPenStyle(PenStyle::Solid);
    c.SetBrushStyle(BrushStyle::Clear);
}

}  // namespace

std::optional<double> HistoryValue(const HistoryChartVisit& visit, HistoryChartView view, int series) {
    if (!visit.Recorded || series < 0 || series >= HistorySeriesCount) return std::nullopt;
    const bool tested = view == HistoryChartView::First    ? visit.FirstTested
                        : view == HistoryChartView::Second ? visit.SecondTested
                                                           : visit.FirstTested && visit.SecondTested;
    if (!tested) return std::nullopt;
    const int row = static_cast<int>(view);
    const double value = series < 4 ? visit.Means[row][series] : visit.Global[row];
    if (!std::isfinite(value)) return std::nullopt;
    return value;
}

void PaintHistoryChart(Canvas& c, const std::vector<HistoryChartVisit>& all, HistoryChartView view,
                       const ChartBox& box) {
    const ChartLayout layout = LayOutChart(c, all, view, box);
    DrawChartFrame(c, layout);
    DrawChartAxes(c, layout);
    DrawChartGrid(c, layout);
    const SeriesPoints points = PlotSeries(layout);
    DrawSeries(c, layout, points);
    DrawLegend(c, layout, points);
    FinishChart(c, layout, points);
}

void PaintHistoryChart(Canvas& canvas, const std::vector<HistoryChartVisit>& visits, HistoryChartView view) {
    PaintHistoryChart(canvas, visits, view, ChartBox{0, 0, canvas.Width(), canvas.Height()});
}
