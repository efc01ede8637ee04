// Small helpers the file readers and the file writer share: UTF-8 names as paths, reasons in words.
#pragma once

#include <filesystem>
#include <string>

// A UTF-8 name as a path: widened from UTF-8 on Windows; elsewhere the bytes are the name.
std::filesystem::path PathFromUtf8(const std::string& utf8);

// A path as UTF-8 for a message (on Windows from its wide name; elsewhere its bytes as they are).
std::string Utf8FromPath(const std::filesystem::path& path);

// The system's text for an errno value ("unknown error" for 0).
std::string SystemMessage(int error);

// Why a path that exists is not a regular file: "it is a named pipe, not a regular file", "it is a
// folder, not a regular file", or "it is not a regular file" when it is something else.
std::string NotRegularFileReason(const std::filesystem::file_status& status);
