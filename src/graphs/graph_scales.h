// Coordinate scales of the graph page's charts: item, subscale and score positions as pixels.
#pragma once

// Every scale takes the drawing area's current width W or height H, so the charts follow the page's
// size; arguments are integers (callers truncate scores first).

// Centre of item position n (1..24) in the response listing.
int ListingX(int width, int n);
// Row of answer slot v (1..8) in the response listing: the top of the slot's text cell.
int ListingY(int height, int v);
// Centre of subscale n (1..4) in the percentile chart.
int PercentileX(int width, int n);
// Problem score v (0..100) in the percentile chart; the axis has 111 units, so 100 sits below the top.
int PercentileY(int height, int v);
// Subscale n (1..4) in the subscale chart.
int SubscaleX(int width, int n);
// Problem score v (0..100) in the subscale chart.
int SubscaleY(int height, int v);
// Subscale n (1..4) in the benefit chart.
int BenefitX(int width, int n);
// Benefit + 100 (0..200) in the benefit chart; the axis has 221 units.
int BenefitY(int height, int v);
