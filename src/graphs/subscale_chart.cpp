// The subscale chart of the Change view: side-by-side bars of both conditions' subscale means.
#include "core/exact_math.h"
#include "core/questionnaire.h"
#include "core/subject_record.h"
#include "graphs/graph_draw.h"
#include "graphs/graph_painters.h"
#include "graphs/graph_scales.h"

#include <string>

using namespace graph_draw;

void PaintSubscaleChart(Canvas& c) {
    const int w = c.Width(), h = c.Height();
    const int left = TruncProduct(w, 0.07), right = TruncProduct(w, 0.5f);
    const int top = TruncProduct(h, 0.07), bottom = TruncProduct(h, 0.6);
    const SubjectRecord& record = CurrentSubjectRecord;
    const bool unaidedAided = IsUnaidedAided(record.TestType);

    c.SetFont("Arial", 10, c.Font().Bold);
    c.SetBrushStyle(BrushStyle::Clear);

    PercentFrame(c, left, top, right, bottom, [h](int v) { return SubscaleY(h, v); });
    TextCentredAt(c, (left + right) / 2, top - 20, "Subscale Scores");
    c.SetFontBold(false);
    TextCentredAt(c, (left + right) / 2, bottom + 15, "Subscales");

    c.SetFontColor(Blue);
    c.TextOut(left, bottom + 30, unaidedAided ? "A - AIDED" : "H2 - H. AID 2");
    c.SetFontColor(Green);
    const std::string firstLegend = unaidedAided ? "U - UNAIDED" : "H1 - H. AID 1";
    c.TextOut(right - c.TextWidth(firstLegend), bottom + 30, firstLegend);

    c.SetFontColor(Black);
    for (int n = 1; n <= 4; ++n) TextCentredAt(c, SubscaleX(w, n), bottom, SubscaleNames[n - 1]);

    // The second condition's bar to the left of the centre line, the first's to the right; both
    // whatever the enabled flags say.
    const int base = SubscaleY(h, 0);
    for (int n = 1; n <= 4; ++n) {
        const int x = SubscaleX(w, n);
        c.SetBrushColor(Blue);
        c.FillRect(x, base, x - 10, SubscaleY(h, Trunc(record.Scores(ScoreSecond, n - 1).Mean)));
        c.SetBrushColor(Green);
        c.FillRect(x, base, x + 10, SubscaleY(h, Trunc(record.Scores(ScoreFirst, n - 1).Mean)));
    }
    c.SetFontColor(Black);
    c.SetPenColor(Black);
}
