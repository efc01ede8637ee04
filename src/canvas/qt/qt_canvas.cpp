// QtCanvas: the stateful canvas drawn through a QPainter, with the rectangle, text and pie semantics
// the layouts were designed for (right and bottom edges exclusive, text placed by its cell's top left).
#include "canvas/qt/qt_canvas.h"

#include "core/text_encoding.h"

#include <QFont>
#include <QFontMetrics>
#include <QPaintDevice>
#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QTextLayout>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

QColor ToQColor(Rgb c) {
    return QColor(c.Red(), c.Green(), c.Blue());
}

QString ToQString(std::string_view bytes) {
    return QString::fromStdString(Utf8FromWindows1252(bytes));
}

Qt::PenStyle ToQtStyle(PenStyle style) {
    switch (style) {
        case PenStyle::Dash:
            return Qt::DashLine;
        case PenStyle::Dot:
            return Qt::DotLine;
        case PenStyle::Solid:
            break;
    }
    return Qt::SolidLine;
}

// Angle of the ray from the centre through a point, in degrees counter-clockwise from 3 o'clock
// (screen y grows downward, so it is negated).
double RayAngle(double cx, double cy, int x, int y) {
    const double deg = std::atan2(-(y - cy), x - cx) * 180.0 / 3.14159265358979323846;
    return deg < 0 ? deg + 360.0 : deg;
}

}  // namespace

QtCanvas::QtCanvas(QPainter& painter, int width, int height, QPoint origin)
    : painter_(painter), width_(width), height_(height), origin_(origin) {
    // Pixel-exact output: the layouts place every pixel themselves.
    painter_.setRenderHint(QPainter::Antialiasing, false);
}

void QtCanvas::SetNewPageHandler(std::function<void()> handler) {
    newPage_ = std::move(handler);
}

int QtCanvas::Width() const {
    return width_;
}
int QtCanvas::Height() const {
    return height_;
}

void QtCanvas::BeginDocument(std::string_view) {}
void QtCanvas::NewPage() {
    if (newPage_) newPage_();
}
void QtCanvas::EndDocument() {}

// The canvas state is applied to the painter at each operation, so the two never disagree.
namespace {

QFont MakeFont(const FontState& f) {
    QFont font(QString::fromStdString(f.Name));
    font.setPointSize(f.Size);
    font.setBold(f.Bold);
    font.setItalic(f.Italic);
    font.setStyleStrategy(QFont::PreferOutline);
    return font;
}

QPen MakePen(const PenState& p) {
    QPen pen(ToQColor(p.Color));
    pen.setWidth(std::max(1, p.Width));
    pen.setStyle(ToQtStyle(p.Style));
    // A flat cap leaves out a line's last pixel, as a line-to does on the original surface.
    pen.setCapStyle(Qt::FlatCap);
    pen.setJoinStyle(Qt::MiterJoin);
    return pen;
}

}  // namespace

void QtCanvas::LineTo(int x, int y) {
    painter_.setPen(MakePen(Pen()));
    painter_.drawLine(origin_ + QPoint(PenX(), PenY()), origin_ + QPoint(x, y));
    SetPenPosition(x, y);
}

void QtCanvas::Rectangle(int x1, int y1, int x2, int y2) {
    const int left = std::min(x1, x2), right = std::max(x1, x2);
    const int top = std::min(y1, y2), bottom = std::max(y1, y2);
    if (right - left < 1 || bottom - top < 1) return;
    if (Brush().Style == BrushStyle::Solid)
        painter_.fillRect(QRect(origin_ + QPoint(left, top), QSize(right - left, bottom - top)),
                          ToQColor(Brush().Color));
    // The outline covers columns left..right-1 and rows top..bottom-1.
    painter_.setPen(MakePen(Pen()));
    painter_.setBrush(Qt::NoBrush);
    const int pw = std::max(1, Pen().Width);
    if (pw == 1) {
        painter_.drawRect(QRect(origin_ + QPoint(left, top), QSize(right - left - 1, bottom - top - 1)));
    } else {
        // A wide pen stays inside the box.
        const double inset = pw / 2.0;
        painter_.drawRect(QRectF(origin_.x() + left + inset, origin_.y() + top + inset, right - left - pw,
                                 bottom - top - pw));
    }
}

void QtCanvas::FillRect(int x1, int y1, int x2, int y2) {
    const int left = std::min(x1, x2), right = std::max(x1, x2);
    const int top = std::min(y1, y2), bottom = std::max(y1, y2);
    if (right == left || bottom == top) return;
    painter_.fillRect(QRect(origin_ + QPoint(left, top), QSize(right - left, bottom - top)),
                      ToQColor(Brush().Color));
}

// Ellipses and pies are filled shapes rather than stroked ones: Qt's aliased pen strays a pixel or
// two past the box on curves, while a filled path covers exactly the pixels whose centres lie inside.
// The outline is the band of the pen's width just inside the box (as a wide pen stays inside a
// rectangle), so the pixels from (l, t) to (r, b) span l..r-1 and t..b-1 on screen, and the shape
// printed on paper or PDF sits on the box's true centre.
void QtCanvas::Ellipse(int x1, int y1, int x2, int y2) {
    const int left = std::min(x1, x2), right = std::max(x1, x2);
    const int top = std::min(y1, y2), bottom = std::max(y1, y2);
    if (right - left < 1 || bottom - top < 1) return;
    const QRectF box(origin_.x() + left, origin_.y() + top, right - left, bottom - top);
    const qreal pw = std::max(1, Pen().Width);
    QPainterPath outer;
    outer.addEllipse(box);
    if (Brush().Style == BrushStyle::Solid) painter_.fillPath(outer, ToQColor(Brush().Color));
    QPainterPath band = outer;
    const QRectF inner = box.adjusted(pw, pw, -pw, -pw);
    if (inner.width() > 0 && inner.height() > 0) band.addEllipse(inner);
    band.setFillRule(Qt::OddEvenFill);
    painter_.fillPath(band, ToQColor(Pen().Color));
}

namespace {

QPainterPath PiePath(const QRectF& box, qreal startDegrees, qreal spanDegrees) {
    QPainterPath path;
    path.moveTo(box.center());
    path.arcTo(box, startDegrees, spanDegrees);
    path.closeSubpath();
    return path;
}

// The point of the ellipse in the box at an angle, as QPainterPath::arcTo measures it.
QPointF ArcPoint(const QRectF& box, qreal degrees) {
    QPainterPath path;
    path.arcMoveTo(box, degrees);
    return path.currentPosition();
}

// The band between two ellipses over an angle, traced as one outline.
QPainterPath TracedArcBand(const QRectF& outer, const QRectF& inner, qreal startDegrees, qreal spanDegrees) {
    QPainterPath band;
    if (spanDegrees >= 360.0) {
        // A ring: the default odd-even fill leaves the inner ellipse out.
        band.addEllipse(outer);
        band.addEllipse(inner);
        return band;
    }
    band.arcMoveTo(outer, startDegrees);
    band.arcTo(outer, startDegrees, spanDegrees);
    band.arcTo(inner, startDegrees + spanDegrees, -spanDegrees);
    band.closeSubpath();
    return band;
}

// The band between the box's ellipse and the inner one over an angle: the outer pie less the inner
// pie. The two share the centre and the radii, on which the subtraction fails for some angles and
// sizes: it keeps the whole slice, which the pen's colour would then fill, or nothing, which loses the
// arc. Such a result is traced instead; where the subtraction holds it stays, so those charts keep
// every pixel.
QPainterPath ArcBand(const QRectF& outer, const QRectF& inner, qreal startDegrees, qreal spanDegrees) {
    const QPainterPath band =
        PiePath(outer, startDegrees, spanDegrees).subtracted(PiePath(inner, startDegrees, spanDegrees));
    const QRectF half(outer.center() - QPointF(outer.width() / 4, outer.height() / 4), outer.size() / 2);
    if (band.isEmpty() || band.contains(ArcPoint(half, startDegrees + spanDegrees / 2)))
        return TracedArcBand(outer, inner, startDegrees, spanDegrees);
    return band;
}

}  // namespace

void QtCanvas::Pie(int x1, int y1, int x2, int y2, int x3, int y3, int x4, int y4) {
    const int left = std::min(x1, x2), right = std::max(x1, x2);
    const int top = std::min(y1, y2), bottom = std::max(y1, y2);
    if (right - left < 1 || bottom - top < 1) return;
    const double cx = (left + right) / 2.0, cy = (top + bottom) / 2.0;
    const double start = RayAngle(cx, cy, x3, y3);
    double span = 360.0;
    // Coinciding rays close the whole disc.
    if (x3 != x4 || y3 != y4) {
        span = RayAngle(cx, cy, x4, y4) - start;
        if (span <= 0) span += 360.0;
    }
    const QRectF box(origin_.x() + left, origin_.y() + top, right - left, bottom - top);
    const qreal pw = std::max(1, Pen().Width);
    if (Brush().Style == BrushStyle::Solid)
        painter_.fillPath(PiePath(box, start, span), ToQColor(Brush().Color));
    // The arc: the band between the box's ellipse and the one a pen's width inside it.
    const QRectF inner = box.adjusted(pw, pw, -pw, -pw);
    painter_.fillPath(inner.width() > 0 && inner.height() > 0 ? ArcBand(box, inner, start, span)
                                                              : PiePath(box, start, span),
                      ToQColor(Pen().Color));
    // The radii as lines, so neighbouring slices share one line; they end halfway into the arc's band.
    QPen pen = MakePen(Pen());
    pen.setCapStyle(Qt::SquareCap);
    painter_.setPen(pen);
    const QRectF middle = box.adjusted(pw / 2, pw / 2, -pw / 2, -pw / 2);
    painter_.drawLine(QLineF(box.center(), ArcPoint(middle, start)));
    if (span < 360.0) painter_.drawLine(QLineF(box.center(), ArcPoint(middle, start + span)));
}

void QtCanvas::TextOut(int x, int y, std::string_view text) {
    const QString s = ToQString(text);
    const QFont font = MakeFont(Font());
    painter_.setFont(font);
    const QFontMetrics fm(font, painter_.device());
    const int tw = fm.horizontalAdvance(s), th = fm.height();
    painter_.save();
    painter_.translate(origin_ + QPoint(x, y));
    // A rotated font runs upward from (x, y): turning the axes 90 degrees counter-clockwise makes the
    // cell x..x+TH, y-TW..y on the device.
    if (Font().Rotated) painter_.rotate(-90);
    if (Brush().Style == BrushStyle::Solid) painter_.fillRect(QRect(0, 0, tw, th), ToQColor(Brush().Color));
    painter_.setPen(ToQColor(Font().Color));
    painter_.drawText(QPoint(0, fm.ascent()), s);
    painter_.restore();
}

// Word-wrapped as QPainter::drawText wraps it, but only what the rectangle shows is drawn: lines that
// do not fit below are left out, and a word running past the right edge is cut after its last whole
// character. A clip alone would hide the rest on paper yet leave it in a PDF's text layer. The lines
// that are drawn go through drawText as before, so they come out exactly as they did.
void QtCanvas::TextRect(int x1, int y1, int x2, int y2, std::string_view text) {
    QString s = ToQString(text);
    // CR LF is one break; a lone CR is one too. drawText reads a tab as a blank.
    s.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    s.replace(QChar('\r'), QChar('\n'));
    s.replace(QChar('\n'), QChar::LineSeparator);
    s.replace(QChar('\t'), QChar(' '));
    const int left = std::min(x1, x2), right = std::max(x1, x2);
    const int top = std::min(y1, y2), bottom = std::max(y1, y2);
    const int width = right - left, height = bottom - top;
    if (width < 1 || height < 1) return;
    const QRect box(origin_ + QPoint(left, top), QSize(width, height));
    constexpr int flags = Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap;

    painter_.save();
    painter_.setFont(MakeFont(Font()));
    const QFont font = painter_.font();  // resolved for the device, as drawText uses it
    const QFontMetricsF metrics(font);

    // The lines as drawText makes them: the font's leading between lines.
    QTextLayout layout(s, font);
    QTextOption option(Qt::AlignLeft);
    option.setWrapMode(QTextOption::WordWrap);
    layout.setTextOption(option);
    layout.beginLayout();
    qreal y = 0;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        if (line.lineNumber() > 0) y += metrics.leading();
        line.setPosition(QPointF(0, y));
        y += line.height();
    }
    layout.endLayout();

    QString shown;
    std::vector<qsizetype> lineEnds;
    for (int i = 0; i < layout.lineCount(); ++i) {
        const QTextLine line = layout.lineAt(i);
        if (line.y() + line.height() > height) break;
        QString part = s.mid(line.textStart(), line.textLength());
        if (line.naturalTextWidth() > width) {
            qsizetype keep = 0;
            while (keep < part.size() && metrics.horizontalAdvance(part.left(keep + 1)) <= width) ++keep;
            part = part.left(keep);
            part += QChar::LineSeparator;
        }
        shown += part;
        lineEnds.push_back(shown.size());
    }
    // A break after the last line would add an empty one.
    const auto trimmed = [&](qsizetype end) {
        QString kept = shown.left(end);
        while (kept.endsWith(QChar::LineSeparator)) kept.chop(1);
        return kept;
    };
    // Should drawText measure a hair differently, drop lines until what it draws lies inside.
    while (!lineEnds.empty() &&
           painter_.boundingRect(QRectF(box), flags, trimmed(lineEnds.back())).height() > height)
        lineEnds.pop_back();
    if (!lineEnds.empty()) {
        painter_.setClipRect(box);
        painter_.setPen(ToQColor(Font().Color));
        painter_.drawText(box, flags, trimmed(lineEnds.back()));
    }
    painter_.restore();
}

int QtCanvas::TextWidth(std::string_view text) {
    const QFontMetrics fm(MakeFont(Font()), painter_.device());
    return fm.horizontalAdvance(ToQString(text));
}

int QtCanvas::TextHeight(std::string_view) {
    const QFontMetrics fm(MakeFont(Font()), painter_.device());
    return fm.height();
}

void InstallFontSubstitutions() {
    QFont::insertSubstitution(QStringLiteral("MS Sans Serif"), QStringLiteral("Liberation Sans"));
    QFont::insertSubstitution(QStringLiteral("System"), QStringLiteral("Liberation Sans"));
}
