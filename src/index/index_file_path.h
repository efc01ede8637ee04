// File paths as the patient index keeps them: the file system's bytes, escaped where they are not UTF-8.
#pragma once

#include <string>
#include <string_view>

// On Linux a path is bytes and need not be UTF-8, while the index's text columns (PostgreSQL's TEXT
// above all) hold UTF-8 only. "FilePath" therefore holds the path with every byte that is not part of
// a valid UTF-8 sequence written as %XX (upper-case hex), and "%" itself as %25; everything else is
// kept as it is, so a UTF-8 path without "%" is stored unchanged.
std::string IndexTextOfPath(std::string_view pathBytes);

// The path a "FilePath" text names. Rows written before paths were escaped hold the path as it was:
// a text that the escaping above could not have produced (a "%" not followed by 25 or by the hex of a
// byte that needs it, "100%.KSQ", "a%41.KSQ") is such a row and is taken literally.
std::string PathOfIndexText(std::string_view text);

// The path for a person to read: each byte that is not part of valid UTF-8 becomes U+FFFD.
std::string PathForDisplay(std::string_view pathBytes);

// The absolute, lexically cleaned form of a path ("a/./b/../c" -> "/cwd/a/c"), as bytes.
std::string AbsoluteCleanPath(const std::string& pathBytes);

// The path of the file itself: absolute, clean, and every symbolic link resolved, of its folders and of
// the file when it is one, so that a file reached through a link and directly is one file to the
// index. Where the file is gone its folder is resolved and its name kept; where not even the folder
// can be reached the path is only made absolute and clean.
std::string CanonicalPath(const std::string& pathBytes);
