// The save dialog's rules: the extension added to a name typed without one, and the overwrite question.
#pragma once

#include "files/prompts.h"

#include <functional>
#include <optional>
#include <string>

// "KSQ" for subject files, "pdf" for PDF documents, "json" and "csv" for the exports.
std::string DefaultExtension(FileKind kind);
// The name as it will be written: the kind's extension added when the file name has none.
std::string WithDefaultExtension(const std::string& typed, FileKind kind);
// The name to write, or nothing when the file exists and the user declines to replace it (the dialog
// then opens again). Asks about the name as it will be written.
std::optional<std::string> ResolveSaveName(const std::string& typed, FileKind kind,
                                           const std::function<bool(const std::string&)>& fileExists,
                                           const std::function<bool(const std::string&)>& askOverwrite);
