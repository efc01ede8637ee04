// The graph page's chart painters and the paint of a whole view; they draw on any Canvas.
#pragma once

#include "canvas/canvas.h"
#include "core/norms.h"
#include "graphs/graph_view.h"

// Every painter reads CurrentSubjectRecord (scored beforehand) and takes over the canvas state the
// painter before it left, as the view's order requires. `condition` is 0 (First) or 1 (Second).
// Decimal numbers are written with the given separator (the user's locale).

// Pie of the answer letters of one condition, with its legend (top right).
void PaintResponseDistribution(Canvas& canvas, int condition);
// The 24 answers of one condition by item position, reversed items marked red (lower right).
void PaintResponseListing(Canvas& canvas, int condition);
// The subject's subscale means among the percentile curves of a norm set, with the percentile table.
void PaintPercentileChart(Canvas& canvas, int condition, NormSet norms, char decimalSeparator = '.');
// Bars of both conditions' subscale means.
void PaintSubscaleChart(Canvas& canvas);
// Global score and subscale means of both conditions and their difference.
void PaintScoreTable(Canvas& canvas, char decimalSeparator = '.');
// The benefit (or difference) per subscale over the benefit norms of Linear or WDRC.
void PaintBenefitChart(Canvas& canvas, NormSet norms);

// The graph page's rotated font: the current face and size turned 90 degrees counter-clockwise (regular
// weight), for axis titles.
void SelectGraphPageRotatedFont(Canvas& canvas);

// One paint of the graph page: the start state (page font, black, not bold; solid white brush),
// then the three painters of the view in their order.
void PaintGraphView(Canvas& canvas, GraphView view, NormSet norms, char decimalSeparator = '.');
