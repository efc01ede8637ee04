// QtCanvas on a real 96-dpi QImage: edges of rectangles and fills, text cells upright and rotated,
// pies, pen styles, wrapped text and the Windows-1252 texts, checked pixel by pixel.
#include "canvas/qt/qt_canvas.h"

#include "printing/pdf/pdf_output.h"
#include "support/process_run.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <functional>
#include <ostream>

// Failures show rectangles as corners, not bytes.
void PrintTo(const QRect& r, std::ostream* out) {
    *out << "(" << r.left() << ", " << r.top() << ") .. (" << r.right() << ", " << r.bottom() << ")";
}

namespace {

QImage Draw(int w, int h, const std::function<void(QtCanvas&)>& draw) {
    InstallFontSubstitutions();
    QImage image(w, h, QImage::Format_RGB32);
    image.setDotsPerMeterX(3780);
    image.setDotsPerMeterY(3780);
    image.fill(Qt::white);
    QPainter painter(&image);
    QtCanvas canvas(painter, w, h);
    draw(canvas);
    painter.end();
    return image;
}

unsigned Px(const QImage& image, int x, int y) {
    return image.pixel(x, y) & 0xFFFFFFu;
}

// Bounding box of the pixels that are not white.
QRect Inked(const QImage& image) {
    QRect box;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (Px(image, x, y) != 0xFFFFFFu) box = box.united(QRect(x, y, 1, 1));
    return box;
}

TEST(QtCanvas, RectangleLeavesOutTheRightAndBottomEdges) {
    const QImage image = Draw(40, 40, [](QtCanvas& c) {
        c.SetBrushColor(Blue);
        c.Rectangle(10, 10, 20, 30);
    });
    EXPECT_EQ(Inked(image), QRect(QPoint(10, 10), QPoint(19, 29)));
    EXPECT_EQ(Px(image, 10, 15), 0x000000u);  // outline with the pen
    EXPECT_EQ(Px(image, 19, 29), 0x000000u);
    EXPECT_EQ(Px(image, 15, 20), 0x0000FFu);  // inside with the brush
}

TEST(QtCanvas, ClearBrushRectangleIsOnlyAnOutline) {
    const QImage image = Draw(40, 40, [](QtCanvas& c) {
        c.SetBrushStyle(BrushStyle::Clear);
        c.SetPenColor(Red);
        c.Rectangle(5, 5, 25, 25);
    });
    EXPECT_EQ(Px(image, 5, 5), 0xFF0000u);
    EXPECT_EQ(Px(image, 24, 24), 0xFF0000u);
    EXPECT_EQ(Px(image, 15, 15), 0xFFFFFFu);
    EXPECT_EQ(Px(image, 25, 15), 0xFFFFFFu);
}

TEST(QtCanvas, FillRectTakesCornersInAnyOrder) {
    for (int order = 0; order < 2; ++order) {
        const QImage image = Draw(40, 40, [order](QtCanvas& c) {
            c.SetBrushColor(Red);
            if (order == 0)
                c.FillRect(10, 30, 20, 12);  // bottom-left, top-right
            else
                c.FillRect(20, 12, 10, 30);
        });
        EXPECT_EQ(Inked(image), QRect(QPoint(10, 12), QPoint(19, 29))) << order;
        EXPECT_EQ(Px(image, 10, 12), 0xFF0000u);  // no outline
    }
}

TEST(QtCanvas, TextCellStartsAtTheGivenTopLeft) {
    int tw = 0, th = 0;
    const QImage image = Draw(200, 60, [&](QtCanvas& c) {
        c.SetFont("Arial", 10, false);
        c.SetBrushColor(Blue);  // a solid brush fills the cell first
        tw = c.TextWidth("Hello");
        th = c.TextHeight("Hello");
        c.TextOut(20, 10, "Hello");
    });
    // 10 pt at 96 dpi: a cell about 15 pixels high.
    EXPECT_GE(th, 14);
    EXPECT_LE(th, 17);
    EXPECT_EQ(Inked(image), QRect(20, 10, tw, th));
    EXPECT_EQ(Px(image, 20, 10), 0x0000FFu);
}

TEST(QtCanvas, ClearBrushTextLeavesTheBackground) {
    const QImage image = Draw(200, 60, [](QtCanvas& c) {
        c.SetFont("Arial", 10, true);
        c.SetFontColor(Red);
        c.SetBrushStyle(BrushStyle::Clear);
        c.TextOut(20, 10, "H");
    });
    const QRect ink = Inked(image);
    EXPECT_FALSE(ink.isEmpty());
    EXPECT_GE(ink.left(), 20);
    EXPECT_GE(ink.top(), 10);
    EXPECT_EQ(Px(image, 20, 10), 0xFFFFFFu);
    bool red = false;
    for (int y = ink.top(); y <= ink.bottom(); ++y)
        for (int x = ink.left(); x <= ink.right(); ++x) red = red || Px(image, x, y) == 0xFF0000u;
    EXPECT_TRUE(red);
}

TEST(QtCanvas, RotatedTextRunsUpwardFromThePoint) {
    int tw = 0, th = 0;
    const QImage image = Draw(100, 200, [&](QtCanvas& c) {
        c.SetFont("Arial", 10, true);
        c.SelectRotatedFont();
        c.SetBrushColor(Blue);
        tw = c.TextWidth("Problems");
        th = c.TextHeight("Problems");
        c.TextOut(30, 150, "Problems");
    });
    // Cell from x to x + TH and from y - TW to y; the width is measured along the text.
    EXPECT_GT(tw, 3 * th);
    EXPECT_EQ(Inked(image), QRect(30, 150 - tw, th, tw));
}

TEST(QtCanvas, FontSizeChangeEndsTheRotation) {
    QtCanvas* seen = nullptr;
    int upright = 0, rotated = 0;
    Draw(10, 10, [&](QtCanvas& c) {
        seen = &c;
        c.SetFont("Arial", 10, true);
        upright = c.TextHeight("X");
        c.SelectRotatedFont();
        rotated = c.TextHeight("X");
        EXPECT_TRUE(c.Font().Rotated);
        EXPECT_FALSE(c.Font().Bold);
        c.SetFontSize(10);
        EXPECT_FALSE(c.Font().Rotated);
    });
    EXPECT_NE(seen, nullptr);
    EXPECT_EQ(upright, rotated);
}

TEST(QtCanvas, PieGoesCounterClockwiseAndCoincidingRaysFillTheDisc) {
    // Box 0..100: centre (50, 50). From 3 o'clock to 9 o'clock counter-clockwise is the upper half.
    const QImage half = Draw(101, 101, [](QtCanvas& c) {
        c.SetBrushColor(Red);
        c.Pie(0, 0, 101, 101, 150, 50, -50, 50);
    });
    EXPECT_EQ(Px(half, 50, 20), 0xFF0000u);
    EXPECT_EQ(Px(half, 50, 80), 0xFFFFFFu);
    // From 9 o'clock to 3 o'clock counter-clockwise is the lower half.
    const QImage lower = Draw(101, 101, [](QtCanvas& c) {
        c.SetBrushColor(Red);
        c.Pie(0, 0, 101, 101, -50, 50, 150, 50);
    });
    EXPECT_EQ(Px(lower, 50, 80), 0xFF0000u);
    EXPECT_EQ(Px(lower, 50, 20), 0xFFFFFFu);
    const QImage disc = Draw(101, 101, [](QtCanvas& c) {
        c.SetBrushColor(Red);
        c.Pie(0, 0, 101, 101, 150, 50, 150, 50);
    });
    for (auto [x, y] : {std::pair{50, 20}, {50, 80}, {20, 50}, {80, 40}, {80, 60}})
        EXPECT_EQ(Px(disc, x, y), 0xFF0000u) << x << "," << y;
    EXPECT_EQ(Px(disc, 2, 2), 0xFFFFFFu);
}

// The layout's boxes are exclusive at the right and bottom: an ellipse or pie from (l, t) to (r, b)
// covers columns l..r-1 and rows t..b-1, outlined or filled, with a clear or solid brush.
TEST(QtCanvas, EllipsesAndPiesCoverTheirBoxLessTheRightAndBottomEdges) {
    struct Case {
        const char* Name;
        QRect Box;  // from (l, t) to (r, b) as the layout gives them
        bool Pie, Solid;
    };
    const Case cases[] = {
        {"solid ellipse", QRect(QPoint(10, 12), QPoint(30, 26)), false, true},
        {"clear ellipse", QRect(QPoint(7, 9), QPoint(40, 44)), false, false},
        {"small circle", QRect(QPoint(20, 20), QPoint(31, 31)), false, false},
        {"full pie", QRect(QPoint(5, 6), QPoint(47, 48)), true, true},
        // The graph page's pie at 676 x 484 spans 419..620 (a box of 202 from 419), shown here shifted.
        {"graph page pie", QRect(QPoint(1, 1), QPoint(1 + 202, 1 + 202)), true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        const int l = c.Box.left(), t = c.Box.top(), r = c.Box.right(), b = c.Box.bottom();  // QPoint corners
        const QImage image = Draw(220, 220, [&](QtCanvas& canvas) {
            if (c.Solid)
                canvas.SetBrushColor(Red);
            else
                canvas.SetBrushStyle(BrushStyle::Clear);
            const int cx = (l + r) / 2, cy = (t + b) / 2;
            if (c.Pie)
                canvas.Pie(l, t, r, b, cx + 5, cy, cx + 5, cy);
            else
                canvas.Ellipse(l, t, r, b);
        });
        EXPECT_EQ(Inked(image), QRect(QPoint(l, t), QPoint(r - 1, b - 1)));
        // The outline touches all four sides: mid-column at the top and bottom rows, mid-row at the sides.
        EXPECT_EQ(Px(image, (l + r) / 2, t), 0x000000u);
        EXPECT_EQ(Px(image, (l + r) / 2, b - 1), 0x000000u);
        EXPECT_EQ(Px(image, l, (t + b) / 2), 0x000000u);
        EXPECT_EQ(Px(image, r - 1, (t + b) / 2), 0x000000u);
        // Inside, below the pie's radius to 3 o'clock: the brush, or nothing.
        EXPECT_EQ(Px(image, (l + r) / 2, (t + b) / 2 + 3), c.Solid ? 0xFF0000u : 0xFFFFFFu);
    }
}

// A wide pen stays inside the box as well (the printed answer circles use 5 pixels).
TEST(QtCanvas, AWidePenOutlinesEllipsesAndPiesInsideTheirBox) {
    for (const bool pie : {false, true}) {
        SCOPED_TRACE(pie ? "pie" : "ellipse");
        const QImage image = Draw(80, 80, [&](QtCanvas& c) {
            c.SetBrushStyle(BrushStyle::Clear);
            c.SetPenWidth(5);
            if (pie)
                c.Pie(10, 12, 60, 52, 70, 32, 70, 32);
            else
                c.Ellipse(10, 12, 60, 52);
        });
        EXPECT_EQ(Inked(image), QRect(QPoint(10, 12), QPoint(59, 51)));
        // Five pixels of ink at the left end of the middle row (rows 31 and 32 straddle the middle), then
        // paper.
        for (int x = 10; x < 15; ++x) EXPECT_EQ(Px(image, x, 32), 0x000000u) << x;
        EXPECT_EQ(Px(image, 16, 32), 0xFFFFFFu);
    }
}

// On paper the shape is centred in its box too: a PDF page read back by poppler without smoothing.
class QtCanvasPdf : public CliTest {};

TEST_F(QtCanvasPdf, AnswerCircleOnThePageFillsItsBox) {
    const std::string pdf = (Dir / "circle.pdf").string();
    WritePdf(pdf, "circle", [](Canvas& c) {
        c.SetBrushStyle(BrushStyle::Clear);
        c.SetPenWidth(5);
        c.Ellipse(1000, 1000, 1066, 1100);
        c.SetPenWidth(1);
        c.SetBrushColor(Red);
        c.Pie(2000, 1000, 2202, 1202, 2300, 1101, 2300, 1101);
    });
    // Only the part of the page with the two shapes: its top left at (1100, 1070) on the page.
    const ProcessRun run =
        Exec("pdftoppm", {"-r", "600", "-aa", "no", "-aaVector", "no", "-x", "1100", "-y", "1070", "-W",
                          "1300", "-H", "300", "-png", "-singlefile", pdf, (Dir / "part").string()});
    ASSERT_EQ(run.Exit, 0) << run.Err;
    const QImage part(QString::fromStdString((Dir / "part.png").string()));
    ASSERT_EQ(part.size(), QSize(1300, 300));
    // The page's drawing area starts at (150, 120), so (1000, 1000) is (50, 50) of the part. Poppler
    // inks a pixel that a shape's edge only touches, so a shape filling its box from l to r shows as
    // l..r: the ink starts at the box, stays within its far edges and is centred on the box.
    const auto expectFills = [](const QRect& ink, const QRect& box) {
        EXPECT_EQ(ink.topLeft(), box.topLeft());
        EXPECT_LE(ink.right(), box.right() + 1);
        EXPECT_LE(ink.bottom(), box.bottom() + 1);
        EXPECT_EQ(ink.left() + ink.right(), box.left() + box.right() + 1);
        EXPECT_EQ(ink.top() + ink.bottom(), box.top() + box.bottom() + 1);
    };
    expectFills(Inked(part.copy(0, 0, 200, 300)), QRect(QPoint(50, 50), QPoint(115, 149)));
    expectFills(Inked(part.copy(1000, 0, 300, 300)), QRect(QPoint(50, 50), QPoint(251, 251)));
}

// What a text rectangle clips is not drawn at all, so a PDF's text layer (search, copy) holds only
// what the page shows: the lines that fit, and of a word too long for the width its visible part.
TEST_F(QtCanvasPdf, TextRectLeavesWhatItClipsOutOfTheTextLayer) {
    const std::string pdf = (Dir / "text.pdf").string();
    int lineHeight = 0;
    WritePdf(pdf, "text", [&](Canvas& c) {
        c.SetFont("Arial", 10, false);
        lineHeight = c.TextHeight("X");
        // Room for two lines and most of a third.
        c.TextRect(240, 1112, 4559, 1112 + 3 * lineHeight - 10,
                   "first line\r\nsecond line\nthird line\rfourth line");
        // One word wider than its rectangle.
        c.TextRect(240, 3000, 240 + c.TextWidth("ABCDEFGH"), 3000 + lineHeight, "ABCDEFGHIJKLMNOP");
    });
    const ProcessRun run = Exec("pdftotext", {pdf, "-"});
    ASSERT_EQ(run.Exit, 0) << run.Err;
    EXPECT_NE(run.Out.find("first line"), std::string::npos) << run.Out;
    EXPECT_NE(run.Out.find("second line"), std::string::npos) << run.Out;
    EXPECT_EQ(run.Out.find("third"), std::string::npos) << run.Out;
    EXPECT_EQ(run.Out.find("fourth"), std::string::npos) << run.Out;
    EXPECT_NE(run.Out.find("ABCDEFG"), std::string::npos) << run.Out;
    EXPECT_EQ(run.Out.find("IJK"), std::string::npos) << run.Out;
}

TEST(QtCanvas, LinesFollowWidthAndStyle) {
    const QImage image = Draw(100, 40, [](QtCanvas& c) {
        c.MoveTo(0, 5);
        c.LineTo(100, 5);
        c.SetPenStyle(PenStyle::Dot);
        c.MoveTo(0, 15);
        c.LineTo(100, 15);
        c.SetPenStyle(PenStyle::Solid);
        c.SetPenWidth(2);
        c.MoveTo(10, 30);
        c.LineTo(90, 30);
        EXPECT_EQ(c.PenX(), 90);
    });
    int solid = 0, dotted = 0;
    for (int x = 0; x < 100; ++x) {
        solid += Px(image, x, 5) == 0;
        dotted += Px(image, x, 15) == 0;
    }
    EXPECT_GE(solid, 99);
    EXPECT_GT(dotted, 20);
    EXPECT_LT(dotted, 70);
    int thick = 0;
    for (int y = 25; y < 36; ++y) thick += Px(image, 50, y) == 0;
    EXPECT_EQ(thick, 2);
}

TEST(QtCanvas, TextRectWrapsBreaksAndClips) {
    int lineHeight = 0;
    const auto render = [&](const char* text) {
        return Draw(200, 120, [&](QtCanvas& c) {
            c.SetFont("Arial", 10, false);
            lineHeight = c.TextHeight("X");
            c.TextRect(10, 10, 90, 60, text);
        });
    };
    // Too long for one line of 80 pixels: it wraps onto further lines, and nothing leaves the box.
    const QImage wrapped = render("one two three four five six seven eight nine ten eleven twelve");
    const QRect ink = Inked(wrapped);
    EXPECT_GE(ink.left(), 10);
    EXPECT_LE(ink.right(), 89);
    EXPECT_LE(ink.bottom(), 59);
    EXPECT_GT(ink.bottom(), 10 + 2 * lineHeight);
    // CR LF is one break: the same as a lone line feed, and the second line starts one line lower.
    const QImage crlf = render("ab\r\ncd");
    EXPECT_EQ(crlf, render("ab\ncd"));
    EXPECT_GE(Inked(crlf).bottom(), 10 + lineHeight);
    EXPECT_LT(Inked(crlf).bottom(), 10 + 2 * lineHeight + 2);
}

TEST(QtCanvas, TextsAreWindows1252Bytes) {
    int accented = 0, plain = 0, euro = 0, e = 0;
    Draw(10, 10, [&](QtCanvas& c) {
        accented = c.TextWidth("Jos\xE9");
        plain = c.TextWidth("Jose");
        euro = c.TextWidth("\x80");
        e = c.TextWidth("E");
    });
    EXPECT_EQ(accented, plain);  // 0xE9 is one character, as wide as an e in this face
    EXPECT_GT(euro, e / 2);      // 0x80 is the euro sign, not an unprintable byte
}

TEST(QtCanvas, OriginOffsetsTheDrawingArea) {
    InstallFontSubstitutions();
    QImage image(60, 60, QImage::Format_RGB32);
    image.fill(Qt::white);
    {
        QPainter painter(&image);
        QtCanvas canvas(painter, 40, 40, QPoint(15, 12));
        EXPECT_EQ(canvas.Width(), 40);
        EXPECT_EQ(canvas.Height(), 40);
        canvas.SetBrushColor(Red);
        canvas.FillRect(0, 0, 5, 5);
    }
    EXPECT_EQ(Inked(image), QRect(15, 12, 5, 5));
}

TEST(QtCanvas, NewPageCallsTheDocumentsHandler) {
    int pages = 0;
    Draw(10, 10, [&](QtCanvas& c) {
        c.NewPage();  // no handler: nothing happens
        c.SetNewPageHandler([&] { ++pages; });
        c.BeginDocument("job");
        c.NewPage();
        c.NewPage();
        c.EndDocument();
    });
    EXPECT_EQ(pages, 2);
}

}  // namespace
