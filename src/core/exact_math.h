// Truncated products with a 64-bit significand, as the chart and print layouts compute them.
#pragma once

#include <limits>

// The layouts' integers come from products formed in x87 extended precision and then truncated;
// GCC's long double on x86-64 (and MinGW) is that type.
static_assert(std::numeric_limits<long double>::digits == 64,
              "layout arithmetic needs a long double with a 64-bit significand");

// trunc(n x f): f is the float or double constant as the layout states it (0.95 as a double, 0.5f
// as a float), widened exactly, so 4800 x 0.95 gives 4559 as the layouts require.
inline int TruncProduct(long long n, double f) {
    return static_cast<int>(static_cast<long double>(n) * static_cast<long double>(f));
}
inline int TruncProduct(long long n, float f) {
    return static_cast<int>(static_cast<long double>(n) * static_cast<long double>(f));
}
// trunc(v) of a value already formed in extended precision.
inline int Trunc(long double v) {
    return static_cast<int>(v);
}
