// The drawing surface that the charts and printouts draw on: a stateful canvas with font, pen, brush
// and current position, as the layouts assume. No Qt here; QtCanvas and RecordingCanvas implement it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// 0xRRGGBB.
struct Rgb {
    uint32_t Value = 0;
    constexpr Rgb() = default;
    constexpr explicit Rgb(uint32_t value) : Value(value) {}
    constexpr int Red() const { return static_cast<int>((Value >> 16) & 0xFF); }
    constexpr int Green() const { return static_cast<int>((Value >> 8) & 0xFF); }
    constexpr int Blue() const { return static_cast<int>(Value & 0xFF); }
    friend constexpr bool operator==(Rgb, Rgb) = default;
};
// The named colours the charts and printouts draw with.
inline constexpr Rgb Black{0x000000}, White{0xFFFFFF}, Red{0xFF0000}, Blue{0x0000FF}, Green{0x008000},
    Magenta{0xFF00FF}, Purple{0x800080}, Maroon{0x800000}, Navy{0x000080}, Teal{0x008080}, Aqua{0x00FFFF},
    Lime{0x00FF00}, Silver{0xC0C0C0}, Grey{0x808080};

enum class PenStyle { Solid, Dash, Dot };
enum class BrushStyle { Solid, Clear };

struct FontState {
    std::string Name = "Arial";
    int Size = 10;  // points
    bool Bold = false;
    bool Italic = false;
    Rgb Color = Black;
    bool Rotated = false;  // turned 90 degrees counter-clockwise: text reads upward
    friend bool operator==(const FontState&, const FontState&) = default;
};
struct PenState {
    int Width = 1;
    Rgb Color = Black;
    PenStyle Style = PenStyle::Solid;
    friend bool operator==(const PenState&, const PenState&) = default;
};
struct BrushState {
    Rgb Color = White;
    BrushStyle Style = BrushStyle::Solid;
    friend bool operator==(const BrushState&, const BrushState&) = default;
};

class Canvas {
  public:
    virtual ~Canvas() = default;

    // Size of the drawing area (the printable area of a page) in device pixels.
    virtual int Width() const = 0;
    virtual int Height() const = 0;

    // Documents (printers and PDF files); a screen or image canvas ignores them.
    virtual void BeginDocument(std::string_view title) = 0;
    virtual void NewPage() = 0;
    virtual void EndDocument() = 0;

    // Drawing, with the state in force. Rectangle and Ellipse outline with the pen and fill with the
    // brush unless it is clear; the right and bottom edges are x2 - 1 and y2 - 1.
    virtual void MoveTo(int x, int y);
    virtual void LineTo(int x, int y) = 0;
    virtual void Rectangle(int x1, int y1, int x2, int y2) = 0;
    // Fills with the brush colour, no outline; the corners may come in any order.
    virtual void FillRect(int x1, int y1, int x2, int y2) = 0;
    virtual void Ellipse(int x1, int y1, int x2, int y2) = 0;
    // A slice of the ellipse in the box, counter-clockwise from the ray through (x3, y3) to the ray
    // through (x4, y4); coinciding rays give the whole disc.
    virtual void Pie(int x1, int y1, int x2, int y2, int x3, int y3, int x4, int y4) = 0;
    // Text with the top-left of its cell at (x, y); a rotated font runs upward from (x, y). A solid
    // brush fills the cell's background first.
    virtual void TextOut(int x, int y, std::string_view text) = 0;
    // Text word-wrapped into the rectangle, line breaks honoured, no prefix characters, the font's
    // external leading between lines, clipped to the rectangle.
    virtual void TextRect(int x1, int y1, int x2, int y2, std::string_view text) = 0;
    // Measured in the current font, along the text also when it is rotated.
    virtual int TextWidth(std::string_view text) = 0;
    virtual int TextHeight(std::string_view text) = 0;

    // State. Texts are Windows-1252 bytes, as the record holds them.
    const FontState& Font() const { return font_; }
    const PenState& Pen() const { return pen_; }
    const BrushState& Brush() const { return brush_; }
    int PenX() const { return penX_; }
    int PenY() const { return penY_; }

    // A change of the font's name or size returns to an upright font.
    void SetFontName(std::string_view name);
    void SetFontSize(int points);
    void SetFontBold(bool bold) { font_.Bold = bold; }
    void SetFontItalic(bool italic) { font_.Italic = italic; }
    void SetFontColor(Rgb color) { font_.Color = color; }
    void SetFont(std::string_view name, int points, bool bold);
    // The current face and size, regular, turned 90 degrees counter-clockwise.
    void SelectRotatedFont();

    void SetPenWidth(int width) { pen_.Width = width; }
    void SetPenColor(Rgb color) { pen_.Color = color; }
    void SetPenStyle(PenStyle style) { pen_.Style = style; }
    // Setting the brush colour makes a clear brush solid.
    void SetBrushColor(Rgb color) {
        brush_.Color = color;
        brush_.Style = BrushStyle::Solid;
    }
    void SetBrushStyle(BrushStyle style) { brush_.Style = style; }

    // Back to the state of a new print job: black solid pen 1 pixel wide, black regular font, clear brush.
    void ResetForJob(std::string_view fontName, int fontSize);

  protected:
    void SetPenPosition(int x, int y) {
        penX_ = x;
        penY_ = y;
    }

  private:
    FontState font_;
    PenState pen_;
    BrushState brush_;
    int penX_ = 0;
    int penY_ = 0;
};
