// RecordingCanvas: operations kept in order, text measured by the test's metrics.
#include "canvas/recording_canvas.h"

// Drawing calls become entries in one list instead of pixels: each passes its coordinates and text
// to Record, which adds the state in force at that moment. Measuring calls add no entry and answer
// from the set functions or the fixed sizes. The queries filter the list and keep call order.
RecordingCanvas::RecordingCanvas(int width, int height, int textHeight, int charWidth)
    : width_(width), height_(height), textHeight_(textHeight), charWidth_(charWidth) {}

// Each function stands alone: an empty one leaves its dimension to the fixed size.
void RecordingCanvas::SetMeasure(MeasureFn width, MeasureFn height) {
    measureWidth_ = std::move(width);
    measureHeight_ = std::move(height);
}

void RecordingCanvas::Record(CanvasOp op, std::array<int, 8> args, std::string text) {
    // The state is copied in, so later font or pen changes leave earlier entries as they were.
    RecordedOp r{op, args, std::move(text), Font(), Pen(), Brush(), PenX(), PenY()};
    ops_.push_back(std::move(r));
}

void RecordingCanvas::BeginDocument(std::string_view title) {
    Record(CanvasOp::BeginDocument, {}, std::string(title));
}
void RecordingCanvas::NewPage() {
    Record(CanvasOp::NewPage, {});
}
void RecordingCanvas::EndDocument() {
    Record(CanvasOp::EndDocument, {});
}

void RecordingCanvas::LineTo(int x, int y) {
    // Must come before the pen moves, so that FromX and FromY hold the line's start, not x and y.
    Record(CanvasOp::LineTo, {x, y});
    SetPenPosition(x, y);
}
void RecordingCanvas::Rectangle(int x1, int y1, int x2, int y2) {
    Record(CanvasOp::Rectangle, {x1, y1, x2, y2});
}
void RecordingCanvas::FillRect(int x1, int y1, int x2, int y2) {
    Record(CanvasOp::FillRect, {x1, y1, x2, y2});
}
void RecordingCanvas::Ellipse(int x1, int y1, int x2, int y2) {
    Record(CanvasOp::Ellipse, {x1, y1, x2, y2});
}
void RecordingCanvas::Pie(int x1, int y1, int x2, int y2, int x3, int y3, int x4, int y4) {
    Record(CanvasOp::Pie, {x1, y1, x2, y2, x3, y3, x4, y4});
}
void RecordingCanvas::TextOut(int x, int y, std::string_view text) {
    Record(CanvasOp::TextOut, {x, y}, std::string(text));
}
void RecordingCanvas::TextRect(int x1, int y1, int x2, int y2, std::string_view text) {
    Record(CanvasOp::TextRect, {x1, y1, x2, y2}, std::string(text));
}

int RecordingCanvas::TextWidth(std::string_view text) {
    if (measureWidth_) return measureWidth_(Font(), text);
    // Counts bytes, not characters: at 60 wide, a two-byte UTF-8 letter measures 120.
    return charWidth_ * static_cast<int>(text.size());
}
int RecordingCanvas::TextHeight(std::string_view text) {
    if (measureHeight_) return measureHeight_(Font(), text);
    return textHeight_;
}

// Returns copies, which stay valid after Clear or further drawing.
std::vector<RecordedOp> RecordingCanvas::OpsOf(CanvasOp op) const {
    std::vector<RecordedOp> out;
    for (const auto& r : ops_)
        if (r.Op == op) out.push_back(r);
    return out;
}

// The whole text must match, case included; a part of it finds nothing.
std::vector<RecordedOp> RecordingCanvas::TextsEqual(std::string_view text) const {
    std::vector<RecordedOp> out;
    for (const auto& r : ops_)
        if (r.Op == CanvasOp::TextOut && r.Text == text) out.push_back(r);
    return out;
}
