// The paper questionnaire's print job, its first page and the answer key box of the item pages.
#include "printing/qprint.h"

#include "content/background_texts.h"
#include "content/printed_texts.h"
#include "core/questionnaire.h"
#include "core/subject_record.h"
#include "printing/page_geometry.h"

#include <array>

namespace {

// Draws the paper questionnaire as four pages: the first page here, then three through
// DrawItemPage. PrintQuestionnaire opens and closes the document around DrawQuestionnaire, which
// resets the canvas once for the whole job. The drawing helpers share the canvas's font, pen and
// brush instead of setting them all, so the order of calls in DrawFirstPage matters and its final
// state carries over to the item pages. A filled form takes its data straight from
// CurrentSubjectRecord.
constexpr std::string_view Face = "Times New Roman";
// The leading space holds each letter off the box's left line, because the text is drawn at that
// line's own x.
constexpr std::array<std::string_view, 7> KeyLetters = {" A", " B", " C", " D", " E", " F", " G"};
constexpr std::string_view AnswerLetters = "A  B  C  D  E  F  G";

// One background question's column: its choices, and for a filled form the "X" on the chosen one.
void DrawChoiceColumn(Canvas& canvas, const QuestionnaireGeometry& g, int x,
                      const std::array<std::string_view, 4>& choices) {
    for (int v = 0; v < 4; ++v) canvas.TextOut(x, g.Y(7.5f + static_cast<float>(v)), choices[v]);
}
// The "X" uses the same row formula and x as DrawChoiceColumn, so value 2 lands on row 9.5, over
// the start of the third choice. Both must change together.
void MarkChoice(Canvas& canvas, const QuestionnaireGeometry& g, int x, int32_t value) {
    // A damaged file may hold any value; only the four boxes exist.
    if (value < 0 || value > 3) return;
    canvas.TextOut(x, g.Y(7.5f + static_cast<float>(value)), "X");
}

// Expects the 11-point font DrawFirstPage has set. The three mark columns (0.05, 0.35, 0.60)
// repeat the x values of the DrawChoiceColumn calls there; moving one without the other would put
// marks beside the wrong question.
void DrawSubjectData(Canvas& canvas, const QuestionnaireGeometry& g) {
    const SubjectRecord& r = CurrentSubjectRecord;
    const int row2 = g.T + 2 * g.R;
    canvas.TextOut(g.X(0.132), row2, SubjectDisplayName(r));
    canvas.TextOut(g.X(0.585), row2, ReadTextField(r.TestDate));
    canvas.TextOut(g.X(0.865), row2, ReadTextField(r.BirthDate));
    MarkChoice(canvas, g, g.X(0.05), r.Experience);
    MarkChoice(canvas, g, g.X(0.35), r.DailyUse);
    MarkChoice(canvas, g, g.X(0.60), r.Difficulty);
}

// Two nested grey boxes make a double frame: the outer reaches 10 pixels past the text margins,
// the inner 4 pixels past them and 6 pixels inside the outer's top and bottom. The fill would
// cover anything already there, so the panel comes before the legend, instructions and example.
void DrawInstructionPanel(Canvas& canvas, const QuestionnaireGeometry& g) {
    const int left = g.X(0.05), right = g.X(0.95);
    const int bottom = g.T + 36 * g.R;
    canvas.SetBrushColor(ShadingGrey);
    canvas.Rectangle(left - 10, g.Y(11.5f), right + 10, bottom);
    canvas.Rectangle(left - 4, Trunc(g.T + static_cast<long double>(g.R) * 11.5f + 6), right + 4, bottom - 6);
    // Back to a clear brush, so the boxes of the legend and the example are outlines on the grey
    // panel.
    canvas.SetBrushStyle(BrushStyle::Clear);
}

void DrawAnswerLegend(Canvas& canvas, const QuestionnaireGeometry& g) {
    const int left = g.X(0.67), right = g.X(0.95), labels = g.X(0.72);
    canvas.Rectangle(left, g.T + 13 * g.R, right, g.T + 20 * g.R);
    // The box spans rows 13 to 20; these six inner lines split it into seven rows, one for each of
    // KeyLetters and ResponseCaptions.
    for (int k = 14; k <= 19; ++k) {
        canvas.MoveTo(left, g.T + k * g.R);
        canvas.LineTo(right, g.T + k * g.R);
    }
    for (int j = 0; j < 7; ++j) {
        canvas.TextOut(left, g.T + (13 + j) * g.R, KeyLetters[j]);
        canvas.TextOut(labels, g.T + (13 + j) * g.R, ResponseCaptions[j]);
    }
}

// A regular lead-in followed by an italic phrase; the phrase's x is measured in italic.
void DrawLeadInAndPhrase(Canvas& canvas, int x, int y, const ExampleItem& item) {
    canvas.TextOut(x, y, item.LeadIn);
    // Italic stays on when this returns. DrawExample relies on that to print item (a)'s ItalicRest
    // and then turns it off itself.
    canvas.SetFontItalic(true);
    canvas.TextOut(x + canvas.TextWidth(item.LeadIn), y, item.ItalicPhrase);
}

// Rows 22 to 26 hold the explanation, 28 and 29 the column headings, 30 to 32 item (a) and 33 to
// 34 item (b). The two boxes meet at row 33, where item (b) starts, so adding a line to either
// item means moving the box edges and the answer rows too.
void DrawExample(Canvas& canvas, const QuestionnaireGeometry& g) {
    const int left = g.X(0.05), right = g.X(0.95), x55 = g.X(0.55), x75 = g.X(0.75), text = g.X(0.13);
    canvas.TextOut(left, g.Y(22), " EXAMPLE");
    const auto& explanation = ExampleExplanationLines();
    for (int k = 0; k < 4; ++k) canvas.TextOut(left, g.Y(23 + k), explanation[k]);

    canvas.Rectangle(left, g.T + 30 * g.R, right, g.T + 33 * g.R);
    canvas.Rectangle(left, g.T + 33 * g.R, right, g.T + 35 * g.R);
    for (int x : {x55, x75}) {
        canvas.MoveTo(x, g.T + 28 * g.R);
        canvas.LineTo(x, g.T + 35 * g.R);
    }
    canvas.MoveTo(x55, g.T + 28 * g.R);
    canvas.LineTo(right, g.T + 28 * g.R);

    DrawAidColumnHeadings(canvas, x55, x75, right, g.Y(28), g.Y(29));
    // The letters stand on the last text line of each example, as DrawItemPage places them for
    // real items.
    for (int row : {32, 34}) {
        canvas.TextOut(ColumnCentredX(canvas, x55, x75, AnswerLetters), g.Y(row), AnswerLetters);
        canvas.TextOut(ColumnCentredX(canvas, x75, right, AnswerLetters), g.Y(row), AnswerLetters);
    }

    const ExampleItem& a = ExampleItemA();
    canvas.TextOut(left, g.Y(30), "(a)");
    canvas.TextOut(text, g.Y(30), a.FirstLine);
    DrawLeadInAndPhrase(canvas, text, g.Y(31), a);
    canvas.TextOut(text, g.Y(32), a.ItalicRest);
    canvas.SetFontItalic(false);

    const ExampleItem& b = ExampleItemB();
    canvas.TextOut(left, g.Y(33), "(b)");
    canvas.TextOut(text, g.Y(33), b.FirstLine);
    DrawLeadInAndPhrase(canvas, text, g.Y(34), b);
    canvas.SetFontItalic(false);
}

// Must leave bold off, the font black and the brush clear. DrawItemPage sets only face and size
// before it calls DrawAnswerKey, whose rectangle takes the brush as it stands; a left-over black
// brush would fill the key box.
void DrawBanner(Canvas& canvas, const QuestionnaireGeometry& g) {
    constexpr std::string_view text = "Please begin answering the questions on the next page";
    canvas.SetBrushColor(Black);
    canvas.Rectangle(g.X(0.05), g.T + 37 * g.R, g.X(0.95), g.T + 38 * g.R);
    canvas.SetFontColor(White);
    canvas.SetFontBold(true);
    canvas.TextOut(QuestionnaireCentredX(canvas, text), g.T + 37 * g.R, text);
    canvas.SetFontBold(false);
    canvas.SetFontColor(Black);
    canvas.SetBrushStyle(BrushStyle::Clear);
}

}  // namespace

void PrintQuestionnaire(Canvas& canvas, bool filled, bool formA) {
    canvas.BeginDocument(QuestionnaireJobTitle);
    DrawQuestionnaire(canvas, filled, formA);
    canvas.EndDocument();
}

void DrawQuestionnaire(Canvas& canvas, bool filled, bool formA) {
    // Every job starts from the same state, so a second copy is not drawn with the first's 2-pixel pen.
    canvas.ResetForJob(Face, 14);
    DrawFirstPage(canvas, filled, formA);
    for (int page = 1; page <= 3; ++page) {
        // A new page is started before each item page, not after, so the job does not end on a
        // blank sheet. The canvas is not reset in between: the 2-pixel pen chosen on the first
        // page draws the item pages' lines as well.
        canvas.NewPage();
        DrawItemPage(canvas, filled, formA, page);
    }
}

void DrawFirstPage(Canvas& canvas, bool filled, bool formA) {
    canvas.SetFontName(Face);
    canvas.SetFontSize(14);
    canvas.SetFontBold(false);
    canvas.SetFontItalic(false);
    // Measured once, with the 14-point face selected, and kept for the 11-point text further down
    // too, so all rows on the page come from one grid.
    const QuestionnaireGeometry g = QuestionnaireGeometry::Measure(canvas);
    canvas.SetBrushStyle(BrushStyle::Clear);

    canvas.SetFontBold(true);
    const std::string_view title = FormTitle(formA);
    canvas.TextOut(QuestionnaireCentredX(canvas, title), g.T, title);
    canvas.SetFontBold(false);

    canvas.SetFontSize(11);
    canvas.TextOut(g.X(0.05), g.Y(2), "NAME:");
    canvas.TextOut(g.X(0.42), g.Y(2), "TODAY'S DATE:");
    canvas.TextOut(g.X(0.70), g.Y(2), "DATE OF BIRTH:");
    canvas.TextOut(g.X(0.05), g.Y(6.5f), "HEARING AID EXPERIENCE:");
    canvas.TextOut(g.X(0.35), g.Y(6.5f), "DAILY HEARING AID USE:");
    canvas.TextOut(g.X(0.60), g.Y(6.5f), "DEGREE OF HEARING DIFFICULTY:");

    // The write-in lines use the pen the job began with.
    const int lineY = g.Y(2.7);
    // Start and end of each line as fractions of the page width, fitted between the labels: the
    // name line stops at 0.41, just short of "TODAY'S DATE:" at 0.42.
    const std::array<std::array<double, 2>, 3> writeIns = {{{0.128, 0.41}, {0.58, 0.69}, {0.86, 0.95}}};
    for (const auto& span : writeIns) {
        canvas.MoveTo(g.X(span[0]), lineY);
        canvas.LineTo(g.X(span[1]), lineY);
    }

    DrawChoiceColumn(canvas, g, g.X(0.05), ExperienceQuestion().PrintedAnswers);
    DrawChoiceColumn(canvas, g, g.X(0.35), DailyUseQuestion().PrintedAnswers);
    DrawChoiceColumn(canvas, g, g.X(0.60), DifficultyQuestion().PrintedAnswers);
    // Has to come before the size goes back to 14, so the subject's data matches the 11-point
    // labels.
    if (filled) DrawSubjectData(canvas, g);

    canvas.SetFontSize(14);
    canvas.SetPenWidth(2);
    canvas.SetPenColor(Black);
    canvas.SetPenStyle(PenStyle::Solid);

    DrawInstructionPanel(canvas, g);
    DrawAnswerLegend(canvas, g);
    const auto& instructions = InstructionLines();
    // Nine lines on rows 12 to 20, inside the panel that starts at row 11.5.
    for (int k = 0; k < 9; ++k) canvas.TextOut(g.X(0.05), g.Y(12 + k), instructions[k]);
    DrawExample(canvas, g);
    DrawBanner(canvas, g);
}

// All arguments are pixels, not rows or fractions. Bold is switched before each pair is centred
// and drawn, and is off on return, so callers can go on with regular text.
void DrawAidColumnHeadings(Canvas& canvas, int left, int middle, int right, int y, int nextY) {
    canvas.SetFontBold(true);
    canvas.TextOut(ColumnCentredX(canvas, left, middle, "Without"), y, "Without");
    canvas.TextOut(ColumnCentredX(canvas, middle, right, "With"), y, "With");
    canvas.SetFontBold(false);
    canvas.TextOut(ColumnCentredX(canvas, left, middle, "Hearing Aids"), nextY, "Hearing Aids");
    canvas.TextOut(ColumnCentredX(canvas, middle, right, "Hearing Aids"), nextY, "Hearing Aids");
}

// Sized from its own measurements instead of QuestionnaireGeometry: a row is 1.25 times the height
// of "X", cut to whole pixels, so a height of 90 gives rows of 112 and a box of 784. DrawItemPage
// must call it before choosing the grey brush, or the box would be shaded.
void DrawAnswerKey(Canvas& canvas) {
    canvas.SetFontName(Face);
    canvas.SetFontSize(14);
    const int K = TruncProduct(canvas.TextHeight("X"), 1.25f);
    const int T = TruncProduct(canvas.Height(), 0.05);
    const int L = TruncProduct(canvas.Width(), 0.63);
    const int E = TruncProduct(canvas.Width(), 0.91);
    const int A = TruncProduct(canvas.Width(), 0.68);
    canvas.Rectangle(L, T, E, T + 7 * K);
    for (int j = 1; j <= 6; ++j) {
        canvas.MoveTo(L, T + j * K);
        canvas.LineTo(E, T + j * K);
    }
    canvas.SetFontBold(true);
    // Letters and captions go in separate passes, so the weight changes once instead of on every
    // row.
    for (int j = 0; j < 7; ++j) canvas.TextOut(L, T + j * K, KeyLetters[j]);
    canvas.SetFontBold(false);
    for (int j = 0; j < 7; ++j) canvas.TextOut(A, T + j * K, ResponseCaptions[j]);
}
