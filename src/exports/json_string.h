// Text of any bytes made valid UTF-8 for output: JSON string literals, and names shown to a person.
#pragma once

#include "core/text_encoding.h"  // ValidUtf8, which kesto-cli uses for every name it shows

#include <string>

// Quotes, backslashes and control characters escaped; a byte that is not part of well-formed UTF-8
// (a path may hold any bytes) becomes U+FFFD, so the document stays valid.
std::string JsonString(const std::string& s);
