// The paper questionnaire: first page, three item pages and the answer key box, drawn on a Canvas.
#pragma once

#include "canvas/canvas.h"

#include <span>
#include <string_view>
#include <vector>

inline constexpr std::string_view QuestionnaireJobTitle = "KESTO questionnaire";

// One copy as one job: BeginDocument("KESTO questionnaire"), the four pages, EndDocument. `filled`
// writes the current subject's data and circles its answers; `formA` picks the title and item order.
void PrintQuestionnaire(Canvas& canvas, bool filled, bool formA);
// The job's pages between begin and end document, starting from a reset canvas, for print glue that
// opens and closes the document itself.
void DrawQuestionnaire(Canvas& canvas, bool filled, bool formA);

void DrawFirstPage(Canvas& canvas, bool filled, bool formA);
// Item page 1..3 (printed as pages 2..4).
void DrawItemPage(Canvas& canvas, bool filled, bool formA, int itemPage);
// The answer key box at the top right of an item page, with the pen and brush as they stand.
void DrawAnswerKey(Canvas& canvas);
// The headings of the two answer columns, [left, middle) and [middle, right): "Without" and "With" in
// bold at y, "Hearing Aids" under both at nextY; as the example and every item page print them.
void DrawAidColumnHeadings(Canvas& canvas, int left, int middle, int right, int y, int nextY);

// The items of one item page in form order, with their rows on the page.
struct ItemPageEntry {
    int Position;                             // 0-based position in the form; printed as Position + 1
    std::span<const std::string_view> Lines;  // the item's printed lines in this form
    int FirstRow;
    int LastRow() const { return FirstRow + static_cast<int>(Lines.size()) - 1; }
};
struct ItemPageLayout {
    std::vector<ItemPageEntry> Items;
    int BottomRow = 0;  // the row after the last line of the last item
};
// The layout of item page 1..3 of a form: the first item starts on row 10, each next one on the row
// after the item above.
ItemPageLayout ItemPageLayoutOf(bool formA, int itemPage);
