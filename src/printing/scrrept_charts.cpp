// The score report's four charts: responses, the two percentile charts and the benefit chart.
#include "core/questionnaire.h"
#include "core/subject_record.h"
#include "printing/page_geometry.h"
#include "printing/scrrept.h"

#include <array>
#include <string>

namespace {

// Places each chart's Frame by fractions of the page, derives a Scale from it, and passes points
// and labels through the Scale's X and Y so that they line up. Answers and mean changes come from
// CurrentSubjectRecord, the curves from NormCurveTable and from the block BenefitNormBlock
// returns. The canvas carries font, pen and colour from one call to the next, and text is measured
// in the font set at that moment, so the setting calls must keep their order.
constexpr std::string_view Face = "Arial";
constexpr Rgb GridGrey = Grey;
// Benefit curve colours, 95th percentile first.
constexpr std::array<Rgb, 7> BenefitCurveColors = {Teal, Blue, Magenta, Green, Purple, Maroon, Navy};
// Row r of the benefit norm block takes entry r here and in BenefitCurveColors, so all three must
// keep the same order.
constexpr std::array<std::string_view, 7> BenefitCurveLabels = {"95%", "80%", "65%", "50%",
                                                                "35%", "20%", "5%"};
// Entry r - 1 names row r of NormCurveTable, because row 0 carries the symbols and gets no
// percentage.
constexpr std::array<std::string_view, 7> ProblemCurveLabels = {" 5%", "20%", "35%", "50%",
                                                                "65%", "80%", "95%"};
constexpr std::array<std::string_view, 8> SlotLabels = {"N", "A", "B", "C", "D", "E", "F", "G"};

// The 64-bit-significand reciprocals of the scales.
constexpr long double OneOver24 = 1.0L / 24;
// Values run from 0 to 100, and the other 15 units leave room at the top for the caption.
constexpr long double OneOver115 = 1.0L / 115;
constexpr long double OneOver211 = 1.0L / 211;

struct Frame {
    int L, R, T, B;
};

// The norm set's name as a chart's top-left caption. Appended, not " " + std::string: GCC 12 warns
// falsely about that at -O3 (-Wrestrict, GCC bug 105651).
std::string NormSetCaption(NormSet norms) {
    return std::string(" ").append(NormSetName(norms));
}

// Column and value scale of one chart: X(n) = trunc(L + n sx) - trunc(xBack sx), Y(v) = trunc(B - v sy)
// + yShift.
struct Scale {
    Frame F;
    float sx, sy;
    float xBack;  // 0.5 or 0.75 of a step back from the column's right edge
    int yShift;
    // The two products are cut separately, and merging them can move a point by a pixel: with L =
    // 100, sx = 50.5 and xBack = 0.5, X(2) is 201 - 25 = 176, while trunc(201 - 25.25) would give
    // 175.
    int X(int n) const {
        return Trunc(F.L + n * static_cast<long double>(sx)) -
               Trunc(static_cast<long double>(xBack) * static_cast<long double>(sx));
    }
    int Y(int v) const { return Trunc(F.B - v * static_cast<long double>(sy)) + yShift; }
};

float Single(long double v) {
    return static_cast<float>(v);
}

bool UnaidedAidedTest() {
    return CurrentSubjectRecord.TestType == UnaidedAided;
}

// Moves the text half its width left and half its height up, so (px, py) is the symbol's middle in
// the current font.
void DrawCentredSymbol(Canvas& canvas, int px, int py, std::string_view symbol) {
    canvas.TextOut(px - TruncProduct(canvas.TextWidth(symbol), 0.5f),
                   py - TruncProduct(canvas.TextHeight(symbol), 0.5f), symbol);
}

template <std::size_t N>
void DrawPolyline(Canvas& canvas, const std::array<std::array<int, 2>, N>& points) {
    for (std::size_t i = 0; i + 1 < N; ++i) {
        canvas.MoveTo(points[i][0], points[i][1]);
        canvas.LineTo(points[i + 1][0], points[i + 1][1]);
    }
}

int FrameMiddleX(Canvas& canvas, const Frame& f, std::string_view text) {
    return (f.L + f.R) / 2 - TruncProduct(canvas.TextWidth(text), 0.5f);
}

// A title reading upward, centred on height `middle`, the rotated font's width of `spacer` left of L.
void DrawVerticalTitle(Canvas& canvas, int L, std::string_view spacer, int middle, std::string_view title) {
    // Selected before both measurements, which need the rotated font's widths. The title starts
    // half its length below the middle because it runs upward.
    SelectScoreReportRotatedFont(canvas);
    canvas.TextOut(L - canvas.TextWidth(spacer), middle + TruncProduct(canvas.TextWidth(title), 0.5f), title);
    canvas.SetFontName(Face);
    canvas.SetFontSize(10);
}

// Blank and 'N' both count as unanswered, and one other character is enough to return false.
bool HasNoAnswers(int condition) {
    for (char c : CurrentSubjectRecord.Responses[condition])
        if (c != 'N' && c != ' ') return false;
    return true;
}

}  // namespace

void DrawResponseChart(Canvas& canvas) {
    const ReportGeometry g(canvas);
    const Frame f{g.x(0.094), g.x(0.469), g.y(0.398), g.y(0.547)};
    // One of 24 columns. For a width of 480 the step is 20, and the half step back puts item 1 at
    // L + 10 and item 24 at L + 470.
    const float sx = Single((f.R - f.L) * OneOver24);
    // One of eight bands: a height of 160 gives 20, so slot 1 lies at B - 10 and slot 8 at T + 10.
    const float sy = Single((f.B - f.T) * static_cast<long double>(0.125f));
    // Slots sit in the middle of their band: half a step above the band's lower edge.
    const Scale scale{f, sx, sy, 0.5f, Trunc(static_cast<long double>(0.5f) * sy)};
    const bool unaided = UnaidedAidedTest();

    canvas.SetFontName(Face);
    canvas.SetFontSize(10);
    const std::string_view legend = unaided ? "U - UNAIDED  A - AIDED" : "O - H. AID 1  X - H. AID 2";
    canvas.TextOut(FrameMiddleX(canvas, f, legend), f.T - canvas.TextHeight("X"), legend);
    canvas.Rectangle(f.L, f.T, f.R, f.B);
    for (int n : {5, 10, 15, 20}) {
        const std::string text = std::to_string(n);
        canvas.TextOut(scale.X(n) - TruncProduct(canvas.TextWidth(text), 0.5f), f.B + 1, text);
    }
    canvas.TextOut(FrameMiddleX(canvas, f, "ITEMS"), f.B + canvas.TextHeight("H") + 1, "ITEMS");
    for (int v = 1; v <= 8; ++v) {
        const std::string_view label = SlotLabels[v - 1];
        canvas.TextOut(f.L - canvas.TextWidth(std::string(label) + " "),
                       scale.Y(v) - TruncProduct(canvas.TextHeight("M"), 0.5f), label);
    }
    DrawVerticalTitle(canvas, f.L, "MMM", (f.T + f.B) / 2, "RESPONSES");

    for (int condition = 0; condition < 2; ++condition) {
        const std::string_view symbol = condition == 0 ? (unaided ? "U" : "O") : (unaided ? "A" : "X");
        std::array<std::array<int, 2>, ItemCount> points{};
        for (int n = 1; n <= ItemCount; ++n) {
            points[n - 1] = {scale.X(n),
                             scale.Y(ResponseSlot(CurrentSubjectRecord.Responses[condition][n - 1]))};
            DrawCentredSymbol(canvas, points[n - 1][0], points[n - 1][1], symbol);
        }
        DrawPolyline(canvas, points);
    }
}

// Draws one condition as the upper chart or, for condition 1, as the lower one. The two meet at
// 0.77 of the page height, so only the lower one carries the subscale names and the vertical title
// centred on that shared edge.
void DrawPercentileChart(Canvas& canvas, int condition, NormSet norms) {
    const ReportGeometry g(canvas);
    const bool second = condition == 1;
    const bool unaided = UnaidedAidedTest();
    Frame f{g.x(0.094), g.x(0.469), second ? g.y(0.77) : g.y(0.585), second ? g.y(0.956) : g.y(0.77)};
    // The Second chart divides in integers first, so its steps are whole pixels.
    const int wholeStepX = (f.R - f.L) / 4, wholeStepY = (f.B - f.T) / 115;
    const float sx = second ? Single(wholeStepX) : Single((f.R - f.L) * static_cast<long double>(0.25f));
    const float sy = second ? Single(wholeStepY) : Single((f.B - f.T) * OneOver115);
    // Going back 0.75 of a step leaves room right of column 4 for the curve labels: with a step of
    // 100 the columns lie from L + 25 to L + 325.
    const Scale scale{f, sx, sy, 0.75f, 0};

    canvas.SetFontName(Face);
    canvas.SetFontSize(10);
    // Must come before the loop over NormCurveTable, which reads the table without naming norm
    // set, condition or test type.
    LoadNormCurves(norms, condition, CurrentSubjectRecord.TestType);
    canvas.Rectangle(f.L, f.T, f.R, f.B);
    canvas.TextOut(f.L, f.T + 1, NormSetCaption(norms));

    const std::string_view label =
        second ? (unaided ? "AIDED" : "H. AID 2") : (unaided ? "UNAIDED" : "H. AID 1");
    canvas.TextOut(f.R - canvas.TextWidth(std::string(label) + "X"), f.T + 1, label);
    if (second) {
        for (int n = 1; n <= 4; ++n)
            canvas.TextOut(scale.X(n) - TruncProduct(canvas.TextWidth("XX"), 0.5f), f.B + 1,
                           SubscaleNames[n - 1]);
    }
    for (int v = 0; v <= 100; v += 10) {
        const std::string text = std::to_string(v);
        canvas.TextOut(f.L - canvas.TextWidth(text) - 5,
                       scale.Y(v) - TruncProduct(canvas.TextHeight("X"), 0.5f), text);
    }
    if (second) DrawVerticalTitle(canvas, f.L, "MMMM", g.y(0.77), "% OF PROBLEMS");

    const bool noAnswers = HasNoAnswers(condition);
    const std::string_view symbol = second ? (unaided ? "A" : "X") : (unaided ? "U" : "O");
    // Row 0 stands out by its thicker pen and its symbols, while rows 1 to 7 get a percentage at
    // the right end. Without answers row 0 loses the symbols but keeps its line.
    for (int r = 0; r < 8; ++r) {
        canvas.SetPenWidth(r == 0 ? 2 : 1);
        std::array<std::array<int, 2>, 4> points{};
        for (int n = 1; n <= 4; ++n)
            points[n - 1] = {scale.X(n), scale.Y(static_cast<int>(NormCurveTable[r][n - 1]))};
        DrawPolyline(canvas, points);
        if (r > 0) {
            canvas.TextOut(
                scale.X(4) + TruncProduct(canvas.TextWidth("  "), 1.0f),
                scale.Y(static_cast<int>(NormCurveTable[r][AV])) - TruncProduct(canvas.TextHeight("B"), 0.5f),
                ProblemCurveLabels[r - 1]);
        } else if (!noAnswers) {
            for (const auto& p : points) DrawCentredSymbol(canvas, p[0], p[1], symbol);
        }
    }
    canvas.SetPenWidth(1);
}

// Layers the grid first, then the norm curves, then the subject's own change on top. Values get
// 100 added before scaling, so -100 lies on the bottom edge.
void DrawBenefitChart(Canvas& canvas, NormSet norms) {
    const ReportGeometry g(canvas);
    const Frame f{g.x(0.6), g.x(0.97), g.y(0.4), g.y(0.91)};
    const Scale scale{f, Single((f.R - f.L) * static_cast<long double>(0.25f)),
                      Single((f.B - f.T) * OneOver211), 0.5f, 0};
    const SubjectRecord& record = CurrentSubjectRecord;
    const bool unaided = UnaidedAidedTest();
    const NormBlock* block = BenefitNormBlock(norms);

    canvas.SetFontName(Face);
    canvas.SetFontSize(10);
    canvas.SetBrushStyle(BrushStyle::Clear);
    canvas.SetPenWidth(2);
    canvas.SetPenColor(Black);
    canvas.Rectangle(f.L, f.T, f.R + 1, f.B + 1);
    canvas.TextOut(f.L, f.T + 1, NormSetCaption(norms));
    DrawVerticalTitle(canvas, f.L, "MMMM", (f.T + f.B) / 2, unaided ? "BENEFIT SCORE" : "DIFFERENCE SCORE");
    canvas.SetFontBold(false);
    canvas.SetFontItalic(false);

    for (int i = 1; i <= 21; ++i) {
        // Runs from -100 at i = 1 through 0 at i = 11 to 100 at i = 21; adding 100 below turns
        // that into 0 to 200, which leaves 11 of the scale's 211 units free at the top.
        const int w = 10 * i - 110;
        const std::string text = std::to_string(w);
        const int y = scale.Y(w + 100);
        canvas.TextOut(f.L - canvas.TextWidth(text + " "), y - TruncProduct(canvas.TextHeight("X"), 0.5f),
                       text);
        // The line for -100 would fall on the frame's bottom edge, so it is left out.
        if (i >= 2) {
            canvas.SetPenStyle(PenStyle::Dash);
            canvas.SetPenColor(GridGrey);
            canvas.MoveTo(f.L + 1, y);
            canvas.LineTo(f.R, y);
            canvas.SetPenStyle(PenStyle::Solid);
            canvas.SetPenColor(Black);
        }
    }
    canvas.TextOut(FrameMiddleX(canvas, f, "Subscales"), g.y(0.93), "Subscales");
    canvas.SetFontColor(Red);
    const std::string_view legend = unaided ? "B - BENEFIT" : "D - DIFFERENCE";
    canvas.TextOut(FrameMiddleX(canvas, f, legend), g.y(0.95), legend);
    canvas.SetFontColor(Black);
    for (int n = 1; n <= 4; ++n) {
        const std::string_view name = SubscaleNames[n - 1];
        canvas.TextOut(scale.X(n) - TruncProduct(canvas.TextWidth(name), 0.5f), f.B, name);
    }

    canvas.SetFontBold(true);
    // A null block means no norm curves, and a test of two hearing aids gets none either; the rest
    // of the chart is still drawn.
    if (block != nullptr && unaided) {
        for (int r = 0; r < 7; ++r) {
            canvas.SetFontColor(BenefitCurveColors[r]);
            canvas.SetPenColor(BenefitCurveColors[r]);
            std::array<std::array<int, 2>, 4> points{};
            // The cast cuts toward zero before the shift, so -12.7 becomes -12 and is plotted at
            // 88.
            for (int n = 1; n <= 4; ++n)
                points[n - 1] = {scale.X(n), scale.Y(static_cast<int>((*block)[r][n - 1]) + 100)};
            DrawPolyline(canvas, points);
            canvas.TextOut(
                scale.X(1) - TruncProduct(canvas.TextWidth("35%"), 1.0f),
                scale.Y(static_cast<int>((*block)[r][EC]) + 100) - TruncProduct(canvas.TextHeight("B"), 0.5f),
                BenefitCurveLabels[r]);
        }
    }
    // The change compares both conditions, so if either is disabled the line and its letters are
    // left out.
    if (record.FirstEnabled == 1 && record.SecondEnabled == 1) {
        canvas.SetFontColor(Red);
        canvas.SetPenColor(Red);
        canvas.SetPenWidth(2);
        std::array<std::array<int, 2>, 4> points{};
        for (int n = 1; n <= 4; ++n)
            points[n - 1] = {scale.X(n),
                             scale.Y(static_cast<int>(record.Scores(ScoreChange, n - 1).Mean) + 100)};
        DrawPolyline(canvas, points);
        canvas.SetPenWidth(1);
        const std::string_view symbol = unaided ? "B" : "D";
        for (const auto& p : points) DrawCentredSymbol(canvas, p[0], p[1], symbol);
        canvas.SetFontColor(Black);
        canvas.SetPenColor(Black);
    }
    canvas.SetFontBold(false);
}
