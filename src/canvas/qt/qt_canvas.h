// QtCanvas: the Canvas over any QPainter device (a widget, a QImage, a QPrinter, a QPdfWriter).
#pragma once

#include "canvas/canvas.h"

#include <QPoint>
#include <functional>

class QPainter;

class QtCanvas : public Canvas {
  public:
    // Draws on the painter's device; the drawing area is width x height device pixels with its top-left
    // at origin on the device (a page drawn in full-page mode is offset by its margins).
    QtCanvas(QPainter& painter, int width, int height, QPoint origin = QPoint(0, 0));

    // A document canvas is told how to start a new page (QPdfWriter::newPage, QPrinter::newPage);
    // without one, NewPage does nothing. BeginDocument and EndDocument only mark the job: the job's
    // title is set on the device before painting starts, by the code that owns the device.
    void SetNewPageHandler(std::function<void()> handler);

    int Width() const override;
    int Height() const override;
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

  private:
    QPainter& painter_;
    int width_, height_;
    QPoint origin_;
    std::function<void()> newPage_;
};

// Maps the layouts' "MS Sans Serif" and "System" to "Liberation Sans" (fontconfig would pick the wider
// DejaVu Sans, which overflows fixed layouts). Call once after the application object exists.
void InstallFontSubstitutions();
