// kesto-cli's output files: never one of the command's inputs, written whole through any links.
#pragma once

#include "files/atomic_file.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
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

// A command's inputs by identity (device and file number), for a list of any length: each input is
// looked up once as it comes and kept as an 8-byte digest of its identity, not its name, so that any
// number of outputs is checked against any number of inputs at O(log N) each. An output whose digest is
// met is confirmed against the inputs themselves, which the caller visits again in order: that is rare
// (an output that is an input, or two identities of one digest) and names the right input.
class InputFileList {
  public:
    // Calls `each` for every input, in the order they were added, until it returns false.
    using Revisit = std::function<void(const std::function<bool(const std::filesystem::path&)>& each)>;
    // An input that does not exist (yet) cannot be overwritten, and is left out.
    void Add(const std::filesystem::path& input);
    // Throws UsageProblem (exit 2) when the output names the same file as one of the inputs, after
    // links (symbolic or hard) are resolved: writing it would destroy the input. The input named is
    // the first of that identity in the list.
    void RefuseAsOutput(const std::filesystem::path& output, const Revisit& inputs);

  private:
    std::vector<std::uint64_t> digests_;  // sorted before the first check
    bool sorted_ = true;
};

// The same check against a few inputs, and RefuseOwnFileAsOutput.
void RefuseOutputOverInput(const std::filesystem::path& output,
                           const std::vector<std::filesystem::path>& inputs);

// The settings file the command reads (`--ini`, else "KESTO2.INI"): it and the SQLite patient index
// beside it, with the index's -wal and -shm files, are never an output. WriteOutputFile refuses them
// whatever the command; a command calls this before its first output.
void UseSettingsFile(const std::string& iniPath);
// Throws UsageProblem (exit 2) naming both when the output is the settings file or the patient index.
void RefuseOwnFileAsOutput(const std::filesystem::path& output);

// A field of a tab-separated output (search, versions, history): each tab, CR and LF becomes a
// space, so that one row stays one line with its fields where they belong.
std::string TabSeparatedField(std::string_view text);

// Writes `text` to standard output and flushes it; throws OutputFileError when it cannot be written
// (a full disk). A closed pipe still ends the program by SIGPIPE, as Unix tools do.
void WriteStandardOutput(std::string_view text);
// Flushes standard output; false (and a message) when something written to it was lost. main calls it
// after every command, so no command reports success for output that never arrived.
bool FinishStandardOutput();

// Writes `bytes` as the file `path` with WriteFileAtomically (files/atomic_file.h): whole or not at
// all, never over the program's own files (RefuseOwnFileAsOutput), through a symbolic link (a loop is
// refused), keeping an existing file's mode and group. Names are bytes as given, never re-encoded. Throws
// OutputFileError with `what` ("Cannot write the PDF file"), the path as shown (stray bytes as U+FFFD) and
// the system's reason.
void WriteOutputFile(const std::filesystem::path& path, std::string_view bytes, const std::string& what);
// An output made in pieces and written as they come, so that its size costs no memory: into the
// file `path` through AtomicFileWriter, with every rule of WriteOutputFile (whole or not at all, never
// over the program's own files, through links, mode and group kept), or to standard output when `path`
// is empty. Destroyed before Finish, it leaves the file as it was.
class OutputFileStream {
  public:
    // Throws UsageProblem (exit 2) for one of the program's own files (RefuseOwnFileAsOutput) and
    // OutputFileError, worded as WriteOutputFile's, when the file cannot be begun.
    OutputFileStream(const std::filesystem::path& path, std::string what);
    // Throws UsageProblem (exit 2), as InputFileList::RefuseAsOutput does, when `input` is the file
    // this writes (after links, symbolic or hard): one input at a time, as the inputs come.
    void RefuseAsInput(const std::filesystem::path& input) const;
    void Write(std::string_view piece);  // throws OutputFileError
    void Finish();                       // throws OutputFileError

  private:
    std::filesystem::path path_;
    std::string what_;
    std::optional<std::pair<std::uintmax_t, std::uintmax_t>> identity_;  // of an existing output file
    std::optional<AtomicFileWriter> file_;
};

// Draws a width x height picture at 96 dpi on white through `draw` and writes it as the PNG file
// `path` with WriteOutputFile. Throws OutputFileError when the picture cannot be made or written.
void WritePngFile(const std::filesystem::path& path, int width, int height,
                  const std::function<void(Canvas&)>& draw);
