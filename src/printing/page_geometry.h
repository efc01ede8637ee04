// Page geometry of the printed questionnaire and the score report: truncated fractions of the page.
#pragma once

#include "canvas/canvas.h"
#include "core/exact_math.h"

#include <string_view>

// The questionnaire's page: W, H, TH (the height of "X" in 14-point regular), T, R and the row tops.
struct QuestionnaireGeometry {
    int W = 0, H = 0;
    int TH = 0;
    int T = 0;  // top of row 0
    int R = 0;  // row height

    // Measures TH in the canvas's current font (the caller has set 14-point regular).
    static QuestionnaireGeometry Measure(Canvas& canvas);

    int X(double f) const { return TruncProduct(W, f); }
    int X(float f) const { return TruncProduct(W, f); }
    // Top of a whole row: exactly T + r x R.
    int Y(int r) const { return T + r * R; }
    // Top of a fractional row, trunc(T + r x R) in extended precision.
    int Y(double r) const { return Trunc(static_cast<long double>(T) + static_cast<long double>(R) * r); }
    int Y(float r) const { return Trunc(static_cast<long double>(T) + static_cast<long double>(R) * r); }
};

// x = trunc(0.5 x W - 0.5 x TW): the questionnaire's rule for text centred on the page.
int QuestionnaireCentredX(Canvas& canvas, std::string_view text);
// x = a + (b - a) div 2 - trunc(0.5 x TW): text centred in the column from a to b (both documents).
int ColumnCentredX(Canvas& canvas, int a, int b, std::string_view text);

// The score report's page fractions.
struct ReportGeometry {
    int W = 0, H = 0;
    explicit ReportGeometry(const Canvas& canvas) : W(canvas.Width()), H(canvas.Height()) {}
    int x(double f) const { return TruncProduct(W, f); }
    int x(float f) const { return TruncProduct(W, f); }
    int y(double f) const { return TruncProduct(H, f); }
    int y(float f) const { return TruncProduct(H, f); }
};

// x = x(0.5) - trunc(0.5 x TW): the report's rule for text centred on the page.
int ReportCentredX(Canvas& canvas, std::string_view text);

// The light grey of the questionnaire's shading.
inline constexpr Rgb ShadingGrey{0xE6E6E6};
