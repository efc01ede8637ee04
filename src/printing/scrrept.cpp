// The score report's job, its header with demographics and the score table.
#include "printing/scrrept.h"

#include "content/background_texts.h"
#include "core/number_format.h"
#include "core/questionnaire.h"
#include "core/scoring.h"
#include "printing/page_geometry.h"

#include <array>

namespace {

// Prints the score report for CurrentSubjectRecord on one page. DrawScoreReport rescores the
// record, resets the canvas, then draws the header with its score table and the four charts.
// Positions in the header and table are fractions of the page turned into pixels by
// ReportGeometry. FitFileName changes the canvas's font size as it works, so its caller has to set
// the size back.
constexpr std::string_view Face = "Arial";

void DrawScoreTable(Canvas& canvas, const ReportGeometry& g, char decimalSeparator) {
    const SubjectRecord& r = CurrentSubjectRecord;
    // Five edges bound four columns: the subscale labels, then three of scores. Score column 0
    // therefore lies between c[1] and c[2], which is why the cell loop adds one.
    const std::array<int, 5> c = {g.x(0.05), g.x(0.21), g.x(0.39), g.x(0.57), g.x(0.75f)};
    const int t = g.y(0.28), b = g.y(0.38), D = b - t;
    // Rows are fractions of the table's height below its top: with D = 636, row(0.2) is 127 pixels
    // down.
    const auto row = [&](double f) { return t + TruncProduct(D, f); };

    canvas.Rectangle(c[0], t, c[4], b);
    for (double f : {0.2, 0.4, 0.6, 0.8}) {
        canvas.MoveTo(c[0], row(f));
        canvas.LineTo(c[4], row(f));
    }
    for (int i = 1; i <= 3; ++i) {
        canvas.MoveTo(c[i], t);
        canvas.LineTo(c[i], b);
    }

    // The test type changes only the headings; the cells come from the same three score columns
    // either way.
    const bool unaided = r.TestType == UnaidedAided;
    const std::array<std::string_view, 4> headings =
        unaided
            ? std::array<std::string_view, 4>{"Subscales", "UNAIDED", "AIDED", "BENEFIT"}
            : std::array<std::string_view, 4>{"Subscales", "HEARING AID 1", "HEARING AID 2", "DIFFERENCE"};
    for (int i = 0; i < 4; ++i)
        canvas.TextOut(ColumnCentredX(canvas, c[i], c[i + 1], headings[i]), row(0.02), headings[i]);

    constexpr std::array<std::string_view, 4> labels = {"EC (6)", "RV (6)", "BN (6)", "AV (6)"};
    // Each is 0.02 below the line that opens its row, the same gap the headings have below the top
    // edge.
    constexpr std::array<double, 4> rowFractions = {0.22, 0.42, 0.62, 0.82};
    for (int s = 0; s < 4; ++s) {
        const int y = row(rowFractions[s]);
        canvas.TextOut(ColumnCentredX(canvas, c[0], c[1], labels[s]), y, labels[s]);
        for (int column = 0; column < 3; ++column) {
            // The mean starts a fifth of the way into the column and the count at three fifths: in
            // a column 864 pixels wide, at 172 and 518.
            const int a = c[column + 1], width = c[column + 2] - a;
            const ScoreCell& cell = r.Scores(column, s);
            canvas.TextOut(a + TruncProduct(width, 0.2), y, FormatOneDecimal(cell.Mean, decimalSeparator));
            // Appended: GCC 12 warns falsely on "(" + std::string at -O3 (-Wrestrict, GCC bug 105651).
            std::string count = "(";
            count += std::to_string(cell.Count);
            count += ')';
            canvas.TextOut(a + TruncProduct(width, 0.6), y, count);
        }
    }
}

}  // namespace

namespace {

// The name with all but `kept` characters of its stem replaced by "..." in the middle (the start
// keeps the odd one), its extension whole.
std::string ShortenedInTheMiddle(const std::string& name, std::size_t kept) {
    const std::size_t dot = name.find_last_of('.');
    // A name without a dot, or whose last dot is its first character, is all stem and has no
    // extension to keep.
    const std::size_t stemLength = dot == std::string::npos || dot == 0 ? name.size() : dot;
    // With 5 kept, "abcdefgh.txt" gives a head of 3 and a tail of 2: "abc...gh.txt". `kept` must
    // not exceed the stem's length, or the two parts would overlap, and a tail longer than the
    // stem would make the unsigned subtraction below wrap.
    const std::size_t head = (kept + 1) / 2, tail = kept / 2;
    return name.substr(0, head) + "..." + name.substr(stemLength - tail, tail) + name.substr(stemLength);
}

}  // namespace

FittedFileName FitFileName(Canvas& canvas, const std::string& fileName, int room) {
    constexpr int SmallestSize = 6;
    for (int size = canvas.Font().Size; size >= SmallestSize; --size) {
        canvas.SetFontSize(size);
        if (canvas.TextWidth(fileName) <= room) return {size, fileName};
    }
    canvas.SetFontSize(SmallestSize);
    const std::size_t dot = fileName.find_last_of('.');
    // Must follow the same stem rule as ShortenedInTheMiddle, since this length is the upper limit
    // for the `kept` passed to it.
    const std::size_t stemLength = dot == std::string::npos || dot == 0 ? fileName.size() : dot;
    // The test comes before the decrement, so the body runs from stemLength - 1 down to 0 and the
    // unsigned counter never wraps inside it. The first fit is the longest one; at 0 the result is
    // returned even if it is still too wide.
    for (std::size_t kept = stemLength; kept-- > 0;) {
        std::string shortened = ShortenedInTheMiddle(fileName, kept);
        if (kept == 0 || canvas.TextWidth(shortened) <= room) return {SmallestSize, std::move(shortened)};
    }
    // Reached only for an empty name, whose stem length of 0 skips the loop.
    return {SmallestSize, ShortenedInTheMiddle(fileName, 0)};
}

void PrintScoreReport(Canvas& canvas, const ReportInputs& inputs) {
    canvas.BeginDocument(ScoreReportJobTitle);
    DrawScoreReport(canvas, inputs);
    canvas.EndDocument();
}

void DrawScoreReport(Canvas& canvas, const ReportInputs& inputs) {
    // Comes before any drawing, because DrawScoreTable prints the means and counts held in the
    // record and works out none itself.
    ScoreSubject();
    // A job that drew navy benefit curves must not hand its colour and 2-pixel pen to the next one.
    canvas.ResetForJob(Face, 10);
    DrawReportHeader(canvas, inputs);
    DrawResponseChart(canvas);
    DrawPercentileChart(canvas, 0, inputs.Norms);
    DrawPercentileChart(canvas, 1, inputs.Norms);
    DrawBenefitChart(canvas, inputs.Norms);
}

void DrawReportHeader(Canvas& canvas, const ReportInputs& inputs) {
    const SubjectRecord& r = CurrentSubjectRecord;
    const ReportGeometry g(canvas);
    canvas.SetFontName(Face);
    canvas.SetBrushStyle(BrushStyle::Clear);
    canvas.SetFontSize(12);
    constexpr std::string_view title = "Voranel (KESTO)";
    canvas.TextOut(ReportCentredX(canvas, title), g.y(0.088), title);

    canvas.SetFontSize(10);
    const std::string printed = "Printed: " + inputs.TodayText;
    canvas.TextOut(ReportCentredX(canvas, printed), g.y(0.11), printed);

    const int line = g.y(0.14);
    canvas.TextOut(g.x(0.05), line, "NAME: " + SubjectDisplayName(r));
    canvas.TextOut(g.x(0.75f), line, r.FormA == 1 ? "FORM: A" : "FORM: B");
    // The printout must say which file it came from, so the whole name is printed: a name that would
    // run into "FORM:" is drawn smaller after its label, on the same top line, a space short of it.
    const int room = g.x(0.75f) - g.x(0.5f) - canvas.TextWidth(" ");
    const std::string label = "FILE NAME: ";
    if (canvas.TextWidth(label + inputs.FileName) <= room) {
        canvas.TextOut(g.x(0.5f), line, label + inputs.FileName);
    } else {
        // Label and name are measured apart because they may differ in size. With a room of 1000
        // and a label of 300, the name gets 700. The label has to be drawn before FitFileName,
        // which leaves the canvas at the name's size; that size is then used for the name, and 10
        // points is restored for the lines that follow.
        const int labelWidth = canvas.TextWidth(label);
        canvas.TextOut(g.x(0.5f), line, label);
        const FittedFileName name = FitFileName(canvas, inputs.FileName, room - labelWidth);
        canvas.TextOut(g.x(0.5f) + labelWidth, line, name.Text);
        canvas.SetFontSize(10);
    }

    canvas.TextRect(g.x(0.05), g.y(0.175), g.x(0.95), g.y(0.205), ReadTextField(r.Comments));

    const int left = g.x(0.05);
    // A value outside 0..3 (a damaged file) prints the title alone.
    const auto background = [](const BackgroundQuestion& question, std::int32_t value) {
        return std::string(question.Title) + ": " + std::string(AnswerText(question.ReportAnswers, value));
    };
    canvas.TextOut(left, g.y(0.225), background(ExperienceQuestion(), r.Experience));
    canvas.TextOut(left, g.y(0.24), background(DailyUseQuestion(), r.DailyUse));
    canvas.TextOut(left, g.y(0.255), background(DifficultyQuestion(), r.Difficulty));

    // DrawScoreTable sets no font or brush of its own, so they are fixed here whatever the lines
    // above left behind.
    canvas.SetFontName(Face);
    canvas.SetFontSize(10);
    canvas.SetBrushStyle(BrushStyle::Clear);
    DrawScoreTable(canvas, g, inputs.DecimalSeparator);
}

void SelectScoreReportRotatedFont(Canvas& canvas) {
    canvas.SelectRotatedFont();
}

// Built on the first call and kept until the program ends, so callers may hold the reference.
// SystemReportInputs takes single names from it where a locale's name cannot be encoded.
const std::array<std::string, 12>& EnglishMonthNames() {
    static const std::array<std::string, 12> names = {"January",   "February", "March",    "April",
                                                      "May",       "June",     "July",     "August",
                                                      "September", "October",  "November", "December"};
    return names;
}

// Month counts from 1, so 3 reads index 2, "March". A month outside 1 to 12, including 0, which
// wraps to a huge index, makes at() throw std::out_of_range. Day and year are written without
// padding.
std::string FormatReportDate(CalendarDate date, const std::array<std::string, 12>& monthNames) {
    return monthNames.at(static_cast<std::size_t>(date.Month - 1)) + " " + std::to_string(date.Day) + ", " +
           std::to_string(date.Year);
}
