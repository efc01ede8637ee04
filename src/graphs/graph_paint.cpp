// The paint of one graph view: start state, then the view's three painters in order.
#include "graphs/graph_painters.h"

#include "content/page_style.h"

void SelectGraphPageRotatedFont(Canvas& canvas) {
    canvas.SelectRotatedFont();
}

void PaintGraphView(Canvas& canvas, GraphView view, NormSet norms, char decimalSeparator) {
    canvas.SetFont(PageFontFace, PageFontSize, false);  // the graph page's own font
    canvas.SetFontItalic(false);
    canvas.SetFontColor(Black);
    canvas.SetBrushColor(White);
    switch (view) {
        case GraphView::First:
        case GraphView::Second: {
            const int condition = static_cast<int>(view);
            PaintResponseDistribution(canvas, condition);
            PaintResponseListing(canvas, condition);
            PaintPercentileChart(canvas, condition, norms, decimalSeparator);
            break;
        }
        case GraphView::Change:
            PaintSubscaleChart(canvas);
            PaintScoreTable(canvas, decimalSeparator);
            PaintBenefitChart(canvas, norms);
            break;
    }
}
