// Page geometry of the printed documents and their centring rules.
#include "printing/page_geometry.h"

// Turns page size and text widths into whole-number positions, cutting fractions off instead of
// rounding them.
QuestionnaireGeometry QuestionnaireGeometry::Measure(Canvas& canvas) {
    QuestionnaireGeometry g;
    g.W = canvas.Width();
    g.H = canvas.Height();
    g.TH = canvas.TextHeight("X");
    g.T = TruncProduct(g.H, 0.05);
    g.R = TruncProduct(g.TH, 1.15);
    return g;
}

int QuestionnaireCentredX(Canvas& canvas, std::string_view text) {
    const long double tw = canvas.TextWidth(text);
    return Trunc(static_cast<long double>(canvas.Width()) * 0.5f - tw * 0.5f);
}

int ColumnCentredX(Canvas& canvas, int a, int b, std::string_view text) {
    return a + (b - a) / 2 - TruncProduct(canvas.TextWidth(text), 0.5f);
}

// Each half is cut before subtracting: page width 100 and text width 51 give 50 - 25 = 25, while
// QuestionnaireCentredX cuts once, trunc(50 - 25.5) = 24.
int ReportCentredX(Canvas& canvas, std::string_view text) {
    return TruncProduct(canvas.Width(), 0.5f) - TruncProduct(canvas.TextWidth(text), 0.5f);
}
