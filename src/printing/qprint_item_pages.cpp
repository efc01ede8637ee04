// The questionnaire's item pages: layout per form and page, shading, columns and circled answers.
#include "content/item_texts.h"
#include "core/questionnaire.h"
#include "core/subject_record.h"
#include "printing/page_geometry.h"
#include "printing/qprint.h"

#include <array>
#include <cstdio>
#include <stdexcept>

namespace {

// Lays out and draws the three item pages. ItemPageLayoutOf turns a page's range of form positions
// into rows, and DrawItemPage takes shading, lines, texts, answer letters and circles from that
// one layout, which keeps them aligned. Shading is drawn first because its filled boxes would hide
// whatever lay beneath.
constexpr std::string_view Face = "Times New Roman";
// The spacing decides where each letter falls in its column, so a change here needs new
// LetterOffsets or the circles will miss their letters.
constexpr std::string_view AnswerLetters = "A  B  C  D  E  F  G";
constexpr int FirstItemRow = 10;

// Centre of each letter's circle right of its column's left edge, as a fraction of the page width.
constexpr std::array<float, 7> LetterOffsets = {0.017f, 0.045f, 0.074f, 0.101f, 0.131f, 0.155f, 0.183f};

// Both ends are included, so {0, 8} is nine items. The three ranges of a form must run from 0 to
// 23 without gap or overlap, or an item would be left out or printed twice.
struct PositionRange {
    int First, Last;
};
// Which form positions each item page holds: [form A?][page - 1].
constexpr PositionRange PagePositions[2][3] = {
    {{0, 8}, {9, 19}, {20, 23}},   // Form B
    {{0, 9}, {10, 18}, {19, 23}},  // Form A
};

std::string ItemNumber(int position) {
    char text[16];
    std::snprintf(text, sizeof text, "%3d.", position + 1);
    return text;
}

// For 'C' the centre lies 0.074 of the page width right of columnLeft. The ellipse is about one
// "X" wide and one row high, so the font in use when this is called sets its width.
void CircleAnswer(Canvas& canvas, const QuestionnaireGeometry& g, int columnLeft, char answer, int row) {
    if (answer < 'A' || answer > 'G') return;  // 'N', a blank or a damaged byte: nothing to circle
    const float offset = LetterOffsets[answer - 'A'];
    const int cx = Trunc(static_cast<long double>(g.W) * offset + columnLeft);
    const int hw = TruncProduct(canvas.TextWidth("X"), 0.5f);
    canvas.Ellipse(cx - hw, g.Y(row), cx + hw, g.Y(row + 1));
}

}  // namespace

ItemPageLayout ItemPageLayoutOf(bool formA, int itemPage) {
    if (itemPage < 1 || itemPage > 3) throw std::out_of_range("item page must be 1, 2 or 3");
    const PositionRange range = PagePositions[formA ? 1 : 0][itemPage - 1];
    ItemPageLayout layout;
    int row = FirstItemRow;
    for (int p = range.First; p <= range.Last; ++p) {
        // Texts are looked up by FormBIndex whichever form is printed; formA only picks the
        // position mapping and the wording. An item of three lines starting on row 10 fills rows
        // 10 to 12, and the next starts on 13.
        const ItemTexts& texts = ItemContent(ItemAtPosition(formA, p).FormBIndex);
        ItemPageEntry entry{p, formA ? texts.PrintedLinesA : texts.PrintedLinesB, row};
        row = entry.LastRow() + 1;
        layout.Items.push_back(entry);
    }
    layout.BottomRow = row;
    return layout;
}

void DrawItemPage(Canvas& canvas, bool filled, bool formA, int itemPage) {
    canvas.SetFontName(Face);
    canvas.SetFontSize(14);
    const QuestionnaireGeometry g = QuestionnaireGeometry::Measure(canvas);
    const int xL = g.X(0.05), xR = g.X(0.95), xT = g.X(0.10), x55 = g.X(0.55), x75 = g.X(0.75);
    const ItemPageLayout layout = ItemPageLayoutOf(formA, itemPage);

    DrawAnswerKey(canvas);

    canvas.SetBrushColor(ShadingGrey);
    // Items 0, 2, 4 and so on are shaded, so an odd number of items ends on a shaded one. Form A's
    // first page has ten, ends unshaded and gets the closing line below.
    for (std::size_t k = 0; k < layout.Items.size(); k += 2) {
        const ItemPageEntry& item = layout.Items[k];
        canvas.Rectangle(xL, g.Y(item.FirstRow), xR, g.Y(item.LastRow() + 1));
    }
    const int bottom = g.Y(layout.BottomRow);
    // A shaded last item closes the table with its own outline; an unshaded one needs a line.
    if (layout.Items.size() % 2 == 0) {
        canvas.MoveTo(xL, bottom);
        canvas.LineTo(xR, bottom);
    }
    canvas.MoveTo(xL, g.Y(10));
    canvas.LineTo(xL, bottom);
    // These lines start at row 8, two rows above the left edge, to enclose the column headings.
    for (int x : {x55, x75, xR}) {
        canvas.MoveTo(x, g.Y(8));
        canvas.LineTo(x, bottom);
    }
    canvas.MoveTo(x55, g.Y(8));
    canvas.LineTo(xR, g.Y(8));

    // Needed before the circles: with the grey brush still set, each ellipse would be filled over
    // its letter.
    canvas.SetBrushStyle(BrushStyle::Clear);
    DrawAidColumnHeadings(canvas, x55, x75, xR, g.Y(8), g.Y(9));

    for (const ItemPageEntry& item : layout.Items) {
        canvas.TextOut(xL, g.Y(item.FirstRow), ItemNumber(item.Position));
        for (std::size_t k = 0; k < item.Lines.size(); ++k)
            canvas.TextOut(xT, g.Y(item.FirstRow + static_cast<int>(k)), item.Lines[k]);
    }
    for (const ItemPageEntry& item : layout.Items) {
        canvas.TextOut(ColumnCentredX(canvas, x55, x75, AnswerLetters), g.Y(item.LastRow()), AnswerLetters);
        canvas.TextOut(ColumnCentredX(canvas, x75, xR, AnswerLetters), g.Y(item.LastRow()), AnswerLetters);
    }

    canvas.SetPenWidth(5);
    if (filled) {
        for (const ItemPageEntry& item : layout.Items) {
            // Responses are indexed by column and then by position in the printed form, not by
            // FormBIndex.
            CircleAnswer(canvas, g, x55, CurrentSubjectRecord.Responses[0][item.Position], item.LastRow());
            CircleAnswer(canvas, g, x75, CurrentSubjectRecord.Responses[1][item.Position], item.LastRow());
        }
    }
    // The next item page draws its key and table without setting a width, so the circles' 5-pixel
    // pen must not stay.
    canvas.SetPenWidth(2);
}
