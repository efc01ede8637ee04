// The benefit chart of the Change view: the change per subscale over the benefit percentile curves.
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

// Rows of a benefit norm block: the 95th percentile first.
constexpr std::array<Rgb, 7> BenefitColors = {Teal, Blue, Magenta, Green, Purple, Maroon, Navy};
constexpr std::array<const char*, 7> BenefitLabels = {"95%", "80%", "65%", "50%", "35%", "20%", "5%"};
constexpr std::array<const char*, 11> AxisLabels = {"-100", "-80", "-60", "-40", "-20", "0",
                                                    "20",   "40",  "60",  "80",  "100"};

}  // namespace

void PaintBenefitChart(Canvas& c, NormSet norms) {
    const int w = c.Width(), h = c.Height();
    const int left = TruncProduct(w - 10, 0.6), right = w - 10;
    const int top = TruncProduct(h, 0.07), bottom = TruncProduct(h, 0.85);
    const SubjectRecord& record = CurrentSubjectRecord;
    const bool unaidedAided = IsUnaidedAided(record.TestType);
    // A benefit b sits at trunc(b) + 100 on the 0..200 axis.
    const auto y = [&](float benefit) { return BenefitY(h, Trunc(benefit) + 100); };

    c.SetFont("Arial", 10, c.Font().Bold);
    c.SetBrushStyle(BrushStyle::Clear);

    std::array<float, 4> change{};
    for (int s = 0; s < 4; ++s) change[s] = record.Scores(ScoreChange, s).Mean;

    c.SetPenWidth(1);
    c.SetPenColor(Black);
    c.Rectangle(left, top, right + 1, bottom + 1);

    // Up to "Subscales" the texts keep the font colour the score table left.
    SelectGraphPageRotatedFont(c);
    const std::string axisTitle = unaidedAided ? "BENEFIT SCORE" : "DIFFERENCE SCORE";
    c.TextOut(left - c.TextWidth("MMMM"), (top + bottom) / 2 + Half(c.TextWidth(axisTitle)), axisTitle);

    c.SetFont("Arial", 10, false);
    for (int i = 0; i <= 10; ++i) {
        const std::string label = AxisLabels[i];
        c.TextOut(left - c.TextWidth(label + " "), BenefitY(h, 20 * i) - Half(c.TextHeight("X")), label);
        if (i >= 1) {
            c.SetPenStyle(PenStyle::Dot);
            c.SetPenColor(Silver);
            c.MoveTo(left + 1, BenefitY(h, 20 * i));
            c.LineTo(right, BenefitY(h, 20 * i));
            c.SetPenStyle(PenStyle::Solid);
            c.SetPenColor(Black);
        }
    }
    TextCentredAt(c, (left + right) / 2, bottom + 15, "Subscales");

    c.SetFontColor(Red);
    TextCentredAt(c, (left + right) / 2, bottom + 30, unaidedAided ? "B - BENEFIT" : "D - DIFFERENCE");
    c.SetFontColor(Black);
    for (int n = 1; n <= 4; ++n) TextCentredAt(c, BenefitX(w, n), bottom, SubscaleNames[n - 1]);

    c.SetFontBold(true);

    // Only Linear and WDRC have benefit norms, and they describe aided against unaided listening.
    const NormBlock* block = BenefitNormBlock(norms);
    if (block != nullptr && unaidedAided) {
        for (int r = 0; r < 7; ++r) {
            const auto& row = (*block)[r];
            c.SetFontColor(BenefitColors[r]);
            c.SetPenColor(BenefitColors[r]);
            c.SetPenWidth(1);
            Polyline(c, 4, [&](int n) { return std::pair{BenefitX(w, n), y(row[n - 1])}; });
            c.TextOut(BenefitX(w, 1) - c.TextWidth("35%"), y(row[EC]) - Half(c.TextHeight("B")),
                      BenefitLabels[r]);
        }
    }

    if (record.FirstEnabled == 1 && record.SecondEnabled == 1) {
        c.SetFontColor(Red);
        c.SetPenColor(Red);
        c.SetPenWidth(2);
        Polyline(c, 4, [&](int n) { return std::pair{BenefitX(w, n), y(change[n - 1])}; });
        c.SetPenWidth(1);
        const std::string marker = unaidedAided ? "B" : "D";
        for (int n = 1; n <= 4; ++n)
            c.TextOut(BenefitX(w, n) - Half(c.TextWidth(marker)),
                      y(change[n - 1]) - Half(c.TextHeight(marker)), marker);
    }
    // Black also after norm curves alone, so the next paint starts from a black pen.
    c.SetFontColor(Black);
    c.SetPenColor(Black);
}
