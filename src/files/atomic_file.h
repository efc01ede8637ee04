// The one writer of whole files (subject files, settings, exports, kesto-cli's outputs): all or nothing.
#pragma once

#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>

// A file that could not be written. what() reads "Cannot write "PATH": REASON."; Reason() is the
// system's reason alone ("Permission denied"), for callers that word their own message.
class FileWriteError : public std::runtime_error {
  public:
    FileWriteError(const std::string& shownPath, const std::string& reason);
    const std::string& Reason() const { return reason_; }

  private:
    std::string reason_;
};

// Writes `bytes` as the whole file `path`, by default through a temporary file beside it
// (".NAME.<slot>.tmp", slot 0 to 7), flushed to disk and renamed over the old one, so a failure leaves
// the old file (or no file) and no temporary behind.
// - A symbolic link is written through to the file its chain ends at and stays a link; a loop is refused.
// - The old file's mode, group and (where the process may) owner are kept.
// - Where the file has other hard links, where no temporary file can be made beside it (a folder the
//   user may not write in) or where its group cannot be given to a new file, the file is written in
//   place instead: the whole content is ready and its room on the disk reserved (the file's length
//   unchanged) before the first byte goes out, flushed after. When the room cannot be reserved the
//   write fails and the old file stays byte for byte.
// - A full disk or folder (no room, no inode, a quota) fails the write; it never falls back to
//   writing in place.
// - Only a regular file is replaced: a folder, a pipe or a device is refused and left as it is.
// - Our own temporaries of earlier writes of the same file (a write killed before its rename) are
//   removed when last modified more than ten minutes before `now`; they are looked up by their names,
//   never by listing the folder.
// Throws FileWriteError.
void WriteFileAtomically(const std::filesystem::path& path, std::string_view bytes,
                         std::filesystem::file_time_type now);
// The same at the file system's present time.
void WriteFileAtomically(const std::filesystem::path& path, std::string_view bytes);
