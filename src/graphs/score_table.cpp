// The score table of the Change view: global score and subscale means of both conditions and their change.
#include "core/exact_math.h"
#include "core/number_format.h"
#include "core/scoring.h"
#include "core/subject_record.h"
#include "graphs/graph_draw.h"
#include "graphs/graph_painters.h"

#include <array>

using namespace graph_draw;

// Draws the grid, headings and row labels in every case, but fills in numbers only for enabled
// conditions of CurrentSubjectRecord.
void PaintScoreTable(Canvas& c, char decimalSeparator) {
    const int left = TruncProduct(c.Width(), 0.07), right = TruncProduct(c.Width(), 0.5f);
    const int top = TruncProduct(c.Height(), 0.75f), bottom = TruncProduct(c.Height(), 0.95);
    const int w = right - left, h = bottom - top;
    const auto at = [&](double fx, double fy, std::string_view text) {
        c.TextOut(left + TruncProduct(w, fx), top + TruncProduct(h, fy), text);
    };
    const SubjectRecord& record = CurrentSubjectRecord;
    const bool unaidedAided = IsUnaidedAided(record.TestType);

    // Style and colour stay as the subscale chart left them.
    c.SetFontName("Arial");
    c.SetFontSize(10);
    c.SetBrushStyle(BrushStyle::Clear);

    c.Rectangle(left, top, right, bottom);
    // Splits the box into a heading row and three score rows. Texts start 0.02 below each line:
    // with a height of 200 the first line is at 50 and its row's text at 54.
    for (float f : {0.25f, 0.5f, 0.75f}) {
        c.MoveTo(left, top + TruncProduct(h, f));
        c.LineTo(right, top + TruncProduct(h, f));
    }
    // The label column takes the first tenth of the width, and the five score columns 0.18 each.
    for (double f : {0.1, 0.28, 0.46, 0.64, 0.82}) {
        c.MoveTo(left + TruncProduct(w, f), top);
        c.LineTo(left + TruncProduct(w, f), bottom);
    }

    // Column 0 is the global score, so subscale s is written in column s + 1.
    static constexpr std::array<double, 5> Columns = {0.13, 0.33, 0.51, 0.69, 0.87};
    static constexpr std::array<const char*, 5> Headings = {"GBL", "EC", "RV", "BN", "AV"};
    for (int k = 0; k < 5; ++k) at(Columns[k], 0.02, Headings[k]);

    // The two-character labels start further left to fit the narrow label column.
    at(unaidedAided ? 0.04 : 0.025, 0.27, unaidedAided ? "U" : "H1");
    at(unaidedAided ? 0.04 : 0.025, 0.52, unaidedAided ? "A" : "H2");
    at(0.04, 0.77, unaidedAided ? "B" : "D");

    // Writes one row in the font colour the caller has just set. The global score is computed from
    // the record's scores, while the subscale means are read as stored.
    const auto values = [&](int row, double fy) {
        at(Columns[0], fy, FormatOneDecimal(GlobalScore(record.Scores, row), decimalSeparator));
        for (int s = 0; s < 4; ++s)
            at(Columns[s + 1], fy, FormatOneDecimal(record.Scores(row, s).Mean, decimalSeparator));
    };
    // Only the value 1 counts as enabled.
    const bool first = record.FirstEnabled == 1, second = record.SecondEnabled == 1;
    if (first) {
        c.SetFontColor(Green);
        values(ScoreFirst, 0.27);
    }
    if (second) {
        c.SetFontColor(Blue);
        values(ScoreSecond, 0.52);
    }
    // The colour of the last row written stays for the benefit chart's axis texts.
    if (first && second) {
        // A change needs both conditions, so with just one enabled this row keeps its label and
        // stays without numbers.
        c.SetFontColor(Red);
        values(ScoreChange, 0.77);
        c.SetFontColor(Black);
    }
}
