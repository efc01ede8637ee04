// The percentile chart: one condition's subscale means over the norm set's percentile curves, and the
// table of the percentages reporting fewer and more problems.
#include "core/exact_math.h"
#include "core/norms.h"
#include "core/questionnaire.h"
#include "core/subject_record.h"
#include "graphs/graph_draw.h"
#include "graphs/graph_painters.h"
#include "graphs/graph_scales.h"

#include <array>
#include <string>

using namespace graph_draw;

namespace {

// Rows of NormCurveTable: the subject first, then the percentiles 5 to 95.
constexpr std::array<Rgb, 8> CurveColors = {Red, Blue, Magenta, Green, Purple, Maroon, Navy, Teal};
// Indexed by the same row number as CurveColors and NormCurveTable, so all three must keep one
// order. The chart reads entries 1 to 7 here, one for each percentile curve.
constexpr std::array<const char*, 8> CurveLabels = {"S", " 5%", "20%", "35%", "50%", "65%", "80%", "95%"};

// Condition 0 takes the first title of a pair and any other value the second.
const char* ChartTitle(int condition, int testType) {
    if (IsUnaidedAided(testType))
        return condition == 0 ? "Patient Scores (UNAIDED)" : "Patient Scores (AIDED)";
    return condition == 0 ? "Patient Scores (H. AID 1)" : "Patient Scores (H. AID 2)";
}

// The norm set passed in picks only the caption. The percentages come from FindPercentile, which
// is given nothing but a subscale number, so the caller loads the curves before calling this.
void DrawPercentileTable(Canvas& c, NormSet norms, char decimalSeparator) {
    const int w0 = c.Width(), h0 = c.Height();
    const int left = TruncProduct(w0, 0.02), right = TruncProduct(w0, 0.46);
    const int top = TruncProduct(h0, 0.74), bottom = TruncProduct(h0, 0.98);
    const int w = right - left, h = bottom - top;
    // Places text by fractions of the table's box, not of the canvas. On a canvas 1000 pixels wide
    // the box runs from 20 to 460, so a fraction of 0.25 lands at 20 + 110 = 130.
    const auto at = [&](double fx, double fy, std::string_view text) {
        c.TextOut(left + TruncProduct(w, fx), top + TruncProduct(h, fy), text);
    };

    // Handing back the current Bold keeps the weight the caller chose while face and size change.
    c.SetFont("Arial", 10, c.Font().Bold);
    c.SetBrushStyle(BrushStyle::Clear);
    c.Rectangle(left, top, right, bottom);
    c.MoveTo(left, top + TruncProduct(h, 0.33));
    c.LineTo(right, top + TruncProduct(h, 0.33));
    for (double f : {0.25, 0.63}) {
        c.MoveTo(left + TruncProduct(w, f), top);
        c.LineTo(left + TruncProduct(w, f), bottom);
    }

    at(0.02, 0.02, "Subscale");
    at(0.27, 0.02, "% Reporting");
    at(0.27, 0.16, "Fewer Problems");
    at(0.65, 0.02, "% Reporting");
    at(0.65, 0.16, "More Problems");
    // Shared by the subscale names and both percentage columns, which keeps each row level. The
    // first row starts just under the rule at 0.33.
    static constexpr std::array<double, 4> Rows = {0.34, 0.5, 0.66, 0.82};
    for (int s = 0; s < 4; ++s) at(0.1, Rows[s], SubscaleNames[s]);

    // The caption stands above the box in smaller type. The two-line one starts 27 pixels up, so
    // that its second line sits at the 15 pixels the others use.
    c.SetFontSize(8);
    c.SetBrushStyle(BrushStyle::Clear);
    switch (norms) {
        case NormSet::Linear:
            c.TextOut(left, top - 15, "Compared to regular wearers of linear hearing aids:");
            break;
        case NormSet::Elderly:
            c.TextOut(left, top - 27, "Compared to elderly listeners with");
            c.TextOut(left, top - 15, "few/no hearing problems");
            break;
        case NormSet::Young:
            c.TextOut(left, top - 15, "Compared to young normal hearing listeners:");
            break;
        case NormSet::WDRC:
            c.TextOut(left, top - 15, "Compared to regular wearers of WDRC hearing aids:");
            break;
    }

    std::array<PercentileTextPair, 4> texts;
    for (int s = 0; s < 4; ++s) texts[s] = PercentileTexts(FindPercentile(s), decimalSeparator);
    c.SetFontSize(10);
    c.SetBrushStyle(BrushStyle::Clear);
    for (int s = 0; s < 4; ++s) {
        c.TextOut(left + TruncProduct(w, 0.38), top + TruncProduct(h, Rows[s]), texts[s].Fewer);
        c.TextOut(left + TruncProduct(w, 0.75), top + TruncProduct(h, Rows[s]), texts[s].More);
    }
}

}  // namespace

// Takes the test type from CurrentSubjectRecord, and finishes with the table because that needs
// the curves loaded here.
void PaintPercentileChart(Canvas& c, int condition, NormSet norms, char decimalSeparator) {
    const int w = c.Width(), h = c.Height();
    const int left = TruncProduct(w, 0.1), right = TruncProduct(w, 0.46);
    const int top = TruncProduct(h, 0.07), bottom = TruncProduct(h, 0.6);
    const int testType = CurrentSubjectRecord.TestType;

    // Has to precede the drawing loop: row 0 of NormCurveTable is the subject's own, so the table
    // depends on the condition as well as on the norm set.
    LoadNormCurves(norms, condition, testType);

    // The brush is the clear one the response listing left, so the frame stays unfilled.
    PercentFrame(c, left, top, right, bottom, [h](int v) { return PercentileY(h, v); });
    TextCentredAt(c, (left + right) / 2, top - 20, ChartTitle(condition, testType));

    c.SetFont("Arial", 10, false);
    TextCentredAt(c, (left + right) / 2, bottom + 15, "Subscales");

    c.SetFontColor(Black);
    c.SetFont("Arial", 10, c.Font().Bold);
    for (int n = 1; n <= 4; ++n) TextCentredAt(c, PercentileX(w, n), bottom, SubscaleNames[n - 1]);

    // Means are cut to whole percents before they are mapped to pixels, so 49.9 is plotted at 49.
    const auto y = [&](float value) { return PercentileY(h, Trunc(value)); };
    // The subject's row is drawn first, so percentile curves that cross it are painted over it;
    // its wider pen helps it stay visible.
    for (int j = 0; j < 8; ++j) {
        c.SetFontColor(CurveColors[j]);
        c.SetPenColor(CurveColors[j]);
        c.SetPenWidth(j == 0 ? 2 : 1);
        Polyline(c, 4, [&](int n) { return std::pair{PercentileX(w, n), y(NormCurveTable[j][n - 1])}; });
        c.SetPenWidth(1);
        // A percentile curve is named once, one space to the right of its last point and centred
        // on it vertically. The subject's line instead carries an S on each of its four points.
        if (j >= 1) {
            c.TextOut(PercentileX(w, 4) + c.TextWidth(" "),
                      y(NormCurveTable[j][AV]) - Half(c.TextHeight("B")), CurveLabels[j]);
        } else {
            for (int n = 1; n <= 4; ++n)
                c.TextOut(PercentileX(w, n) - Half(c.TextWidth("#")),
                          y(NormCurveTable[0][n - 1]) - Half(c.TextHeight("S")), "S");
        }
    }
    // The last curve leaves its own colour in font and pen, which would otherwise tint the table.
    c.SetFontColor(Black);
    c.SetPenColor(Black);

    DrawPercentileTable(c, norms, decimalSeparator);
}
