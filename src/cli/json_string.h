// JSON string literals: the text escaped and quoted, always valid JSON whatever bytes it holds.
#pragma once

#include <string>

// Quotes, backslashes and control characters escaped; a byte that is not part of well-formed UTF-8
// (a path may hold any bytes) becomes U+FFFD, so the document stays valid.
std::string JsonString(const std::string& s);
