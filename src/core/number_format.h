// Numbers as text: one decimal, rounded half away from zero on the exact binary value.
#pragma once

#include <string>

// 62.25 -> "62.3", 77.75 -> "77.8", -12.25 -> "-12.3", 0 -> "0.0"; the separator is the locale's.
// (printf's "%.1f" rounds exact halves to even and gets these wrong.)
std::string FormatOneDecimal(double value, char decimalSeparator = '.');

// Shortest text that reads back as the same float / double (std::to_chars).
std::string ShortestText(float value);
std::string ShortestText(double value);
