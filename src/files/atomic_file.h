// Writing a whole file atomically: a temporary file beside it, flushed to disk, renamed over the old one.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

// A file that could not be written; the text names the path and the system's reason.
class FileWriteError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// Writes `bytes` as the file `path` (UTF-8): nothing of it is visible until all of it is on disk, and a
// failure leaves the old file (or no file) and no temporary behind. Keeps the old file's permissions and
// writes through a symbolic link to its target. Throws FileWriteError.
void WriteFileAtomically(const std::string& path, std::string_view bytes);
