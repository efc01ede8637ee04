// Canvas state shared by every implementation.
#include "canvas/canvas.h"

void Canvas::MoveTo(int x, int y) {
    SetPenPosition(x, y);
}

void Canvas::SetFontName(std::string_view name) {
    font_.Name = std::string(name);
    font_.Rotated = false;
}

void Canvas::SetFontSize(int points) {
    font_.Size = points;
    font_.Rotated = false;
}

// Italic and colour carry over from the font before; the name and size setters end any rotation.
void Canvas::SetFont(std::string_view name, int points, bool bold) {
    SetFontName(name);
    SetFontSize(points);
    SetFontBold(bold);
}

// Select the name and size first, since either setter clears the rotation again.
void Canvas::SelectRotatedFont() {
    font_.Bold = false;
    font_.Italic = false;
    font_.Rotated = true;
}

// The current position is not reset, so a LineTo before any MoveTo starts from the old point.
void Canvas::ResetForJob(std::string_view fontName, int fontSize) {
    font_ = FontState{};
    font_.Name = std::string(fontName);
    font_.Size = fontSize;
    pen_ = PenState{};
    brush_ = BrushState{Black, BrushStyle::Clear};
}
