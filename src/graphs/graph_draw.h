// Small drawing steps the chart painters share: centred titles, polylines, label colours.
#pragma once

#include "canvas/canvas.h"
#include "core/exact_math.h"

#include <string_view>

namespace graph_draw {

// Colours the charts use (RGB hex).
inline constexpr Rgb Red{0xFF0000}, Blue{0x0000FF}, Green{0x008000}, Magenta{0xFF00FF}, Purple{0x800080},
    Maroon{0x800000}, Navy{0x000080}, Teal{0x008080}, Aqua{0x00FFFF}, Lime{0x00FF00}, Silver{0xC0C0C0};

// trunc(0.5 x n) for the half-widths and half-heights of texts.
inline int Half(int n) { return TruncProduct(n, 0.5f); }

// Text centred on x: left edge at x - trunc(0.5 x width).
inline void TextCentredAt(Canvas& c, int x, int y, std::string_view text) { c.TextOut(x - Half(c.TextWidth(text)), y, text); }

// A polyline drawn as line-to then move-to the same point, segment by segment.
template <typename PointFn>
void Polyline(Canvas& c, int count, PointFn point) {
    for (int n = 1; n <= count; ++n) {
        const auto [x, y] = point(n);
        if (n > 1) c.LineTo(x, y);
        c.MoveTo(x, y);
    }
}

// Testers of the test type: 0 is unaided/aided; any other value compares two aids.
inline bool IsUnaidedAided(int testType) { return testType == 0; }

}  // namespace graph_draw
