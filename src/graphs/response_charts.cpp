// The response distribution pie and the response listing of one condition.
#include "core/exact_math.h"
#include "core/questionnaire.h"
#include "core/subject_record.h"
#include "graphs/graph_draw.h"
#include "graphs/graph_painters.h"
#include "graphs/graph_scales.h"

#include <array>
#include <cmath>
#include <string>

using namespace graph_draw;

namespace {

// Letters of the pie in drawing order, 'N' (no answer) last, with their colours.
constexpr std::array<char, 8> PieLetters = {'A', 'B', 'C', 'D', 'E', 'F', 'G', 'N'};
// Entry k belongs to PieLetters[k] and to counts[k] in the pie, so the three orders must change
// together.
constexpr std::array<Rgb, 8> PieColors = {Aqua, Blue, Magenta, Green, Lime, Maroon, Navy, Red};

// Point at 100 pixels from the centre along a ray of `degrees`, as the pie's rays are defined:
// pi as a float, cos and sin rounded to floats.
void RayPoint(int cx, int cy, int degrees, int& x, int& y) {
    // Canvas y grows downwards, so the sine is subtracted and angles run anticlockwise from the
    // right. For 90 degrees the cosine is a tiny negative number that truncates to 0, giving the
    // point (cx, cy - 100).
    const long double radians =
        static_cast<long double>(degrees) * (1.0L / 180.0L) * static_cast<long double>(3.1415927f);
    const float cosine = static_cast<float>(std::cos(radians));
    const float sine = static_cast<float>(std::sin(radians));
    x = cx + Trunc(100.0L * cosine);
    y = cy - Trunc(100.0L * sine);
}

}  // namespace

// Tallies the condition's answers by letter, then draws slices and legend from the same counts.
void PaintResponseDistribution(Canvas& c, int condition) {
    const int w = c.Width(), h = c.Height();
    // The side comes from the width alone and serves both directions, so the pie stays round
    // whatever the canvas's proportions.
    const int left = TruncProduct(w, 0.62), top = TruncProduct(h, 0.07), side = TruncProduct(w, 0.3);
    const int cx = left + side / 2, cy = top + side / 2;

    // A blank counts as no answer; any other byte (a damaged file) is left out of the pie.
    std::array<int, 8> counts{};
    for (char r : CurrentSubjectRecord.Responses[condition]) {
        if (r >= 'A' && r <= 'G')
            ++counts[r - 'A'];
        else if (r == 'N' || r == ' ')
            ++counts[7];
    }

    // Slices and legend squares are filled with the brush, so it must be solid here.
    c.SetBrushStyle(BrushStyle::Solid);
    int start = 0;
    for (int k = 0; k < 8; ++k) {
        // A zero count would make both rays coincide, which the Windows GDI Pie call takes as the
        // whole ellipse, not as an empty slice.
        if (counts[k] == 0) continue;
        // Each answer is worth 15 degrees, so 24 counted answers close the circle. With six A and
        // four B, A spans 0 to 90 and B 90 to 150.
        const int end = start + 15 * counts[k];
        int x3, y3, x4, y4;
        RayPoint(cx, cy, start, x3, y3);
        RayPoint(cx, cy, end, x4, y4);
        c.SetBrushColor(PieColors[k]);
        c.Pie(left, top, left + side, top + side, x3, y3, x4, y4);
        start = end;
    }
    c.SetBrushColor(White);

    c.SetFont("Arial", 10, true);
    const std::string title = "Response Distribution";
    c.TextOut(left - TruncProduct(c.TextWidth(title), 0.3), top - 20, title);

    c.SetFontBold(false);
    // Letters with a count of 0 are listed too. The brush goes back to white before each text, so
    // that the previous square's colour does not fill the text's background.
    for (int k = 0; k < 8; ++k) {
        c.SetBrushColor(White);
        const std::string legend = std::string(" - ") + PieLetters[k] + " " + std::to_string(counts[k]);
        c.TextOut(left - 50, top + k * c.TextHeight("A"), legend);
        c.SetBrushColor(PieColors[k]);
        c.Rectangle(left - 90, top + 16 * k, left - 55, top + 16 * k + 15);
    }
    c.SetBrushColor(White);
}

// Plots each answer's slot against its position on the form. It leaves the brush clear, which
// PaintPercentileChart relies on for its unfilled frame.
void PaintResponseListing(Canvas& c, int condition) {
    const int w = c.Width(), h = c.Height();
    const int left = TruncProduct(w, 0.53), right = TruncProduct(w, 0.98);
    const int top = TruncProduct(h, 0.57), bottom = TruncProduct(h, 0.91);
    const bool formA = CurrentSubjectRecord.FormA == 1;
    const char* answers = CurrentSubjectRecord.Responses[condition];

    c.SetPenWidth(1);
    c.SetPenColor(Black);
    c.Rectangle(left, top, right, bottom + 1);

    c.SetFont("Arial", 10, true);
    TextCentredAt(c, (left + right) / 2, top - 20,
                  std::string("Responses using Form ") + (formA ? "A" : "B"));

    c.SetFontBold(false);
    c.SetBrushStyle(BrushStyle::Clear);
    TextCentredAt(c, (left + right) / 2, bottom + 15, "Items");
    for (int k = 0; k < 4; ++k) TextCentredAt(c, ListingX(w, 5 * k + 5), bottom, std::to_string(5 * k + 5));

    // Here N comes first, unlike in PieLetters. The order has to agree with the slots 1 to 8 that
    // ResponseSlot gives the answers.
    static constexpr std::array<const char*, 8> SlotLabels = {"N", "A", "B", "C", "D", "E", "F", "G"};
    for (int v = 1; v <= 8; ++v) {
        const std::string label = SlotLabels[v - 1];
        c.TextOut(left - c.TextWidth(label + " "), ListingY(h, v), label);
    }

    SelectGraphPageRotatedFont(c);
    // The rotated text runs along the vertical axis, so half its width is added to the middle
    // height to centre it.
    c.TextOut(left - c.TextWidth("MMM"), (bottom + top) / 2 + Half(c.TextWidth("Responses")), "Responses");

    c.SetFont("Arial", 9, true);
    // ListingY gives the top of a mark's text, and half a letter's height moves the line to the
    // middle of the X marks. It is measured after the font is set because it depends on it.
    const int halfX = Half(c.TextHeight("X"));
    Polyline(c, ItemCount, [&](int p) {
        return std::pair{ListingX(w, p), ListingY(h, ResponseSlot(answers[p - 1])) + halfX};
    });

    // The clear brush lets the line show through around the marks drawn over it.
    c.SetBrushStyle(BrushStyle::Clear);
    for (int p = 1; p <= ItemCount; ++p) {
        // The form decides which item stands at a position, so the same position can be red on one
        // form and black on the other. Positions count from 1 here, while ItemAtPosition and the
        // answers count from 0.
        c.SetFontColor(ItemAtPosition(formA, p - 1).Reversed ? Red : Black);
        c.TextOut(ListingX(w, p) - Half(c.TextWidth("X")), ListingY(h, ResponseSlot(answers[p - 1])), "X");
    }
    c.SetFontColor(Black);
}
