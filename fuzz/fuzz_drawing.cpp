// Fuzz target: a record of any bytes drawn by every graph view and both print jobs on the recording canvas.
#include "canvas/recording_canvas.h"
#include "core/scoring.h"
#include "fuzz_support.h"
#include "graphs/graph_painters.h"
#include "printing/qprint.h"
#include "printing/scrrept.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

using fuzz::Check;

namespace {

// The bytes after the record choose the rest; an input that ends early takes the usual values, so a
// plain subject file draws as the program draws it.
class Choices {
  public:
    Choices(const uint8_t* data, size_t size) : data_(data), size_(size) {}

    int Number(int low, int high, int usual) {
        if (size_ < 2) return usual;
        const int raw = data_[0] | (data_[1] << 8);
        Skip(2);
        return low + raw % (high - low + 1);
    }
    uint8_t Byte(uint8_t usual) {
        if (size_ == 0) return usual;
        const uint8_t b = data_[0];
        Skip(1);
        return b;
    }
    std::string Rest(size_t maxLength, const std::string& usual) {
        if (size_ == 0) return usual;
        std::string text(reinterpret_cast<const char*>(data_), std::min(size_, maxLength));
        Skip(size_);
        return text;
    }

  private:
    void Skip(size_t n) {
        data_ += n;
        size_ -= n;
    }
    const uint8_t* data_;
    size_t size_;
};

// Proportional text: each byte one of five widths around `charWidth` at 10 points, scaled by the size.
struct Metrics {
    int CharWidth;
    int TextHeight;
};

RecordingCanvas MakeCanvas(int width, int height, Metrics m) {
    RecordingCanvas canvas(width, height);
    canvas.SetMeasure(
        [m](const FontState& font, std::string_view text) {
            long long total = 0;
            for (char c : text)
                total += std::max(
                    1LL, 1LL * m.CharWidth * font.Size * (8 + static_cast<unsigned char>(c) % 5) / 100);
            return static_cast<int>(total);
        },
        [m](const FontState& font, std::string_view) { return std::max(1, m.TextHeight * font.Size / 10); });
    return canvas;
}

bool SameOps(const std::vector<RecordedOp>& a, const std::vector<RecordedOp>& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const RecordedOp& x, const RecordedOp& y) {
        return x.Op == y.Op && x.Args == y.Args && x.Text == y.Text && x.Font == y.Font && x.Pen == y.Pen &&
               x.Brush == y.Brush && x.FromX == y.FromX && x.FromY == y.FromY;
    });
}

// One job: its title first, its end last, `pages - 1` page breaks between and no other document call.
void CheckJob(const RecordingCanvas& canvas, std::string_view title, int pages) {
    const auto& ops = canvas.Ops();
    Check(ops.size() >= 2 && ops.front().Op == CanvasOp::BeginDocument && ops.front().Text == title,
          "a job that does not begin with its title");
    Check(ops.back().Op == CanvasOp::EndDocument, "a job that does not end its document");
    Check(
        canvas.OpsOf(CanvasOp::BeginDocument).size() == 1 && canvas.OpsOf(CanvasOp::EndDocument).size() == 1,
        "a job with more than one document");
    Check(canvas.OpsOf(CanvasOp::NewPage).size() == static_cast<size_t>(pages - 1),
          "a job with a wrong page count");
}

std::vector<RecordedOp> PaintView(int w, int h, Metrics m, GraphView view, NormSet norms, char separator) {
    RecordingCanvas canvas = MakeCanvas(w, h, m);
    PaintGraphView(canvas, view, norms, separator);
    return canvas.Ops();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    SubjectRecord record{};
    std::memcpy(&record, data, std::min(size, SubjectRecordSize));
    Choices choose(data + std::min(size, SubjectRecordSize), size - std::min(size, SubjectRecordSize));

    // The graph page's paint box (the command-line tool allows 1 to 10000 each way) and a printer's page.
    const int graphWidth = choose.Number(1, 10000, 676), graphHeight = choose.Number(1, 10000, 484);
    const Metrics screen{choose.Number(1, 60, 7), choose.Number(1, 60, 13)};
    const int pageWidth = choose.Number(1, 20000, 4800), pageHeight = choose.Number(1, 20000, 6360);
    const Metrics paper{choose.Number(1, 400, 60), choose.Number(1, 400, 128)};
    const auto norms = static_cast<NormSet>(choose.Number(0, 3, 0));
    const char separator = static_cast<char>(choose.Byte('.'));
    const CalendarDate today{choose.Number(1, 9999, 2024), choose.Number(1, 12, 3), choose.Number(1, 31, 5)};
    // A file name as the file system gives it: up to 255 bytes.
    const std::string fileName = choose.Rest(255, "FormA_UnaidedAided.KSQ");

    // The graph page scores the subject before it paints.
    CurrentSubjectRecord = record;
    ScoreSubject();
    const SubjectRecord scored = CurrentSubjectRecord;

    const std::vector<RecordedOp> first =
        PaintView(graphWidth, graphHeight, screen, GraphView::First, norms, separator);
    PaintView(graphWidth, graphHeight, screen, GraphView::Second, norms, separator);
    PaintView(graphWidth, graphHeight, screen, GraphView::Change, norms, separator);
    // A paint depends on the record and its arguments only, not on what was painted before it.
    Check(SameOps(first, PaintView(graphWidth, graphHeight, screen, GraphView::First, norms, separator)),
          "a view painted after others differs from its first paint");

    for (const bool filled : {false, true})
        for (const bool formA : {true, false}) {
            RecordingCanvas canvas = MakeCanvas(pageWidth, pageHeight, paper);
            PrintQuestionnaire(canvas, filled, formA);
            CheckJob(canvas, QuestionnaireJobTitle, 4);
        }

    ReportInputs inputs;
    inputs.Norms = norms;
    inputs.FileName = fileName;
    inputs.TodayText = FormatReportDate(today, EnglishMonthNames());
    inputs.DecimalSeparator = separator;
    RecordingCanvas report = MakeCanvas(pageWidth, pageHeight, paper);
    PrintScoreReport(report, inputs);
    CheckJob(report, ScoreReportJobTitle, 1);

    // Drawing never changes the subject (the report rescores it, to the same scores).
    Check(std::memcmp(&CurrentSubjectRecord, &scored, sizeof scored) == 0, "drawing changed the record");
    return 0;
}
