// PDF output: one document written through the print routines on a QPdfWriter page, atomically.
#pragma once

#include "files/prompts.h"

#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>

class Canvas;

// A PDF file that could not be written; the text names the path.
class PdfError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// Writes one document to `path`: US Letter at 600 dpi, no margins, the canvas's origin at (150, 120)
// and its size 4800 x 6360, the document titled `title`. `draw` draws the pages between begin and end
// document (NewPage starts the next page). `path` is UTF-8. The file is written as WriteFileAtomically
// writes (files/atomic_file.h): only when complete, an old file's mode and links kept. Throws PdfError.
void WritePdf(const std::string& path, std::string_view title, const std::function<void(Canvas&)>& draw);
// The same document as bytes, for a caller that writes the file itself. Throws PdfError.
std::string PdfDocument(std::string_view title, const std::function<void(Canvas&)>& draw);

// PrintJobs that write every job to the same PDF path (one copy).
class PdfPrintJobs : public PrintJobs {
  public:
    explicit PdfPrintJobs(std::string path) : path_(std::move(path)) {}
    int Copies() const override { return 1; }
    void Run(std::string_view title, const std::function<void(Canvas&)>& draw) override {
        WritePdf(path_, title, draw);
    }

  private:
    std::string path_;
};
