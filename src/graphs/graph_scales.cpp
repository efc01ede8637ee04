// The chart scales: column centres and value heights from fractions of the page.
#include "graphs/graph_scales.h"

#include "core/exact_math.h"

namespace {

// Centre of column n of N between left and right, the step rounded to a float as the charts define it;
// the first column's left edge is at origin.
int ColumnCentre(int origin, int left, int right, int columns, int n) {
    const float step = static_cast<float>(static_cast<long double>(right - left) / columns);
    return Trunc(static_cast<long double>(origin) + static_cast<long double>(n) * step) -
           Trunc(static_cast<long double>(step) * 0.5L);
}

// Height of value v on an axis of `units` from top to bottom, counted up from the bottom.
int ValueHeight(int top, int bottom, int units, int v, float* stepOut = nullptr) {
    const float step = static_cast<float>(static_cast<long double>(bottom - top) / units);
    if (stepOut) *stepOut = step;
    return Trunc(static_cast<long double>(bottom) - static_cast<long double>(v) * step);
}

}  // namespace

int ListingX(int width, int n) {
    const int left = TruncProduct(width, 0.53), right = TruncProduct(width, 0.98);
    return ColumnCentre(left, left, right, 24, n);
}

int ListingY(int height, int v) {
    float step = 0;
    const int y = ValueHeight(TruncProduct(height, 0.57), TruncProduct(height, 0.91), 8, v, &step);
    // Half a slot lower, so the slot's text sits between its grid rows.
    return y + Trunc(static_cast<long double>(step) * 0.5f);
}

int PercentileX(int width, int n) {
    const int left = TruncProduct(width, 0.1), right = TruncProduct(width, 0.46);
    return ColumnCentre(left - 10, left, right, 4, n);
}

int PercentileY(int height, int v) {
    return ValueHeight(TruncProduct(height, 0.07), TruncProduct(height, 0.6), 111, v);
}

int SubscaleX(int width, int n) {
    const int left = TruncProduct(width, 0.07), right = TruncProduct(width, 0.5f);
    return ColumnCentre(left, left, right, 4, n);
}

int SubscaleY(int height, int v) {
    return ValueHeight(TruncProduct(height, 0.07), TruncProduct(height, 0.6), 111, v);
}

int BenefitX(int width, int n) {
    const int left = TruncProduct(width - 10, 0.6), right = width - 10;
    return ColumnCentre(left, left, right, 4, n);
}

int BenefitY(int height, int v) {
    return ValueHeight(TruncProduct(height, 0.07), TruncProduct(height, 0.85), 221, v);
}
