// Small drawing steps the chart painters share: centred titles, polylines, the percent frame.
#pragma once

#include "canvas/canvas.h"
#include "core/exact_math.h"
#include "graphs/graph_painters.h"

#include <string>
#include <string_view>

namespace graph_draw {

// trunc(0.5 x n) for the half-widths and half-heights of texts.
inline int Half(int n) {
    return TruncProduct(n, 0.5f);
}

// Text centred on x: left edge at x - trunc(0.5 x width).
inline void TextCentredAt(Canvas& c, int x, int y, std::string_view text) {
    c.TextOut(x - Half(c.TextWidth(text)), y, text);
}

// A polyline drawn as line-to then move-to the same point, segment by segment.
template <typename PointFn>
void Polyline(Canvas& c, int count, PointFn point) {
    for (int n = 1; n <= count; ++n) {
        const auto [x, y] = point(n);
        if (n > 1) c.LineTo(x, y);
        c.MoveTo(x, y);
    }
}

// The black frame of a 0..100 chart with its labels every 10 (placed by `y`) and the rotated
// "% of Problems" caption. Leaves Arial 10 bold selected for the chart's title.
template <typename YFn>
void PercentFrame(Canvas& c, int left, int top, int right, int bottom, YFn y) {
    c.SetPenWidth(1);
    c.SetPenColor(Black);
    c.Rectangle(left, top, right + 1, bottom + 1);

    c.SetFont("Arial", 10, false);
    for (int k = 0; k <= 10; ++k) {
        const std::string label = std::to_string(10 * k);
        c.TextOut(left - c.TextWidth(label + " "), y(10 * k) - Half(c.TextHeight("X")), label);
    }

    SelectGraphPageRotatedFont(c);
    c.TextOut(left - c.TextWidth("MMMM"), (bottom + top) / 2 + Half(c.TextWidth("% of Problems")),
              "% of Problems");
    c.SetFont("Arial", 10, true);
}

// Testers of the test type: 0 is unaided/aided; any other value compares two aids.
inline bool IsUnaidedAided(int testType) {
    return testType == 0;
}

}  // namespace graph_draw
