// A canvas that records every operation with the state in force, for checking layouts to the pixel.
#pragma once

#include "canvas/canvas.h"

#include <array>
#include <functional>
#include <string>
#include <vector>

enum class CanvasOp {
    MoveTo,
    LineTo,
    Rectangle,
    FillRect,
    Ellipse,
    Pie,
    TextOut,
    TextRect,
    BeginDocument,
    NewPage,
    EndDocument
};

struct RecordedOp {
    CanvasOp Op;
    std::array<int, 8> Args{};  // coordinates in the order the operation takes them
    std::string Text;           // TextOut, TextRect and the document title
    FontState Font;
    PenState Pen;
    BrushState Brush;
    int FromX = 0, FromY = 0;  // LineTo: the pen position it starts at
};

class RecordingCanvas : public Canvas {
  public:
    // Text metrics the test sets: by default every character is charWidth wide and every text
    // textHeight high, whatever the font; Measure replaces both when set.
    RecordingCanvas(int width, int height, int textHeight = 128, int charWidth = 60);

    using MeasureFn = std::function<int(const FontState&, std::string_view)>;
    void SetMeasure(MeasureFn width, MeasureFn height);
    void SetTextHeight(int h) { textHeight_ = h; }
    void SetCharWidth(int w) { charWidth_ = w; }

    int Width() const override { return width_; }
    int Height() const override { return height_; }
    void BeginDocument(std::string_view title) override;
    void NewPage() override;
    void EndDocument() override;
    void LineTo(int x, int y) override;
    void Rectangle(int x1, int y1, int x2, int y2) override;
    void FillRect(int x1, int y1, int x2, int y2) override;
    void Ellipse(int x1, int y1, int x2, int y2) override;
    void Pie(int x1, int y1, int x2, int y2, int x3, int y3, int x4, int y4) override;
    void TextOut(int x, int y, std::string_view text) override;
    void TextRect(int x1, int y1, int x2, int y2, std::string_view text) override;
    int TextWidth(std::string_view text) override;
    int TextHeight(std::string_view text) override;

    const std::vector<RecordedOp>& Ops() const { return ops_; }
    void Clear() { ops_.clear(); }

    // Helpers for tests: all operations of one kind, the TextOut ops whose text equals `text`.
    std::vector<RecordedOp> OpsOf(CanvasOp op) const;
    std::vector<RecordedOp> TextsEqual(std::string_view text) const;

  private:
    void Record(CanvasOp op, std::array<int, 8> args, std::string text = {});

    int width_, height_;
    int textHeight_, charWidth_;
    MeasureFn measureWidth_, measureHeight_;
    std::vector<RecordedOp> ops_;
};
