// One-decimal fixed-point text and shortest round-trip texts.
#include "core/number_format.h"

#include <charconv>
#include <cmath>

std::string FormatOneDecimal(double value, char decimalSeparator) {
    // value x 10 is exact in a 64-bit significand (a double has 53 bits, 10 needs 4 more), so roundl
    // rounds the exact binary value half away from zero.
    const long double tenths = roundl(static_cast<long double>(value) * 10.0L);
    const bool negative = tenths < 0;
    const unsigned long long n = static_cast<unsigned long long>(negative ? -tenths : tenths);
    std::string text = negative ? "-" : "";
    text += std::to_string(n / 10);
    text += decimalSeparator;
    text += static_cast<char>('0' + n % 10);
    return text;
}

std::string ShortestText(float value) {
    char buf[64];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value);
    return std::string(buf, end);
}

std::string ShortestText(double value) {
    char buf[64];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value);
    return std::string(buf, end);
}
