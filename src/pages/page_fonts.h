// The pages' fonts and colours as Qt values, made from the faces, sizes and colours of content/page_style.h.
#pragma once

#include "content/page_style.h"

#include <QColor>
#include <QFont>

// The page face at a size in points.
inline QFont PageFont(int points, bool bold = false) {
    QFont font(PageFontFace);
    font.setPointSize(points);
    font.setBold(bold);
    return font;
}

// A face at a size in pixels.
inline QFont PixelFont(const char* face, int pixels, bool bold = false) {
    QFont font(face);
    font.setPixelSize(pixels);
    font.setBold(bold);
    return font;
}

// A colour of content/page_style.h.
inline QColor PageColor(std::uint32_t rgb) {
    return QColor(QRgb(rgb));
}
