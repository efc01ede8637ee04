// Text of any bytes made valid UTF-8 for output: JSON string literals, and names shown to a person.
#pragma once

#include <string>

// Quotes, backslashes and control characters escaped; a byte that is not part of well-formed UTF-8
// (a path may hold any bytes) becomes U+FFFD, so the document stays valid.
std::string JsonString(const std::string& s);

// The text with every byte that is not part of well-formed UTF-8 replaced by U+FFFD, for showing a
// name (a path may hold any bytes) in a message without sending a terminal stray bytes.
std::string ValidUtf8(const std::string& s);
