// kesto-cli's output files: never one of the command's inputs, written whole through any links.
#pragma once

#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

class Canvas;

// An output file that could not be written; the text names it.
class OutputFileError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// Throws UsageProblem (exit 2) when the output names the same file as one of the inputs, after links
// (symbolic or hard) are resolved: writing it would destroy the input.
void RefuseOutputOverInput(const std::filesystem::path& output,
                           const std::vector<std::filesystem::path>& inputs);

// Writes `bytes` as the file `path` with WriteFileAtomically (files/atomic_file.h): whole or not at
// all, through a symbolic link (a loop is refused), keeping an existing file's mode and group. Names
// are bytes as given, never re-encoded. Throws OutputFileError with `what` ("Cannot write the PDF
// file"), the path as shown (stray bytes as U+FFFD) and the system's reason.
void WriteOutputFile(const std::filesystem::path& path, std::string_view bytes, const std::string& what);
// Draws a width x height picture at 96 dpi on white through `draw` and writes it as the PNG file
// `path` with WriteOutputFile. Throws OutputFileError when the picture cannot be made or written.
void WritePngFile(const std::filesystem::path& path, int width, int height,
                  const std::function<void(Canvas&)>& draw);
