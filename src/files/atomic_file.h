// The one writer of whole files (subject files, settings, exports, kesto-cli's outputs): all or nothing.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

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

// WriteFileAtomically for content made in pieces: nothing of it shows under the file's name until
// Commit, and a writer destroyed before Commit (a failure, an exception) leaves the old file (or no
// file) and no temporary behind. Every rule above holds; where the file is written in place the pieces
// are held in memory until Commit, since the whole content must be ready before the first byte goes
// over the old file's. The constructor and every call throw FileWriteError; after a failure the
// writer is spent.
class AtomicFileWriter {
  public:
    AtomicFileWriter(const std::filesystem::path& path, std::filesystem::file_time_type now);
    explicit AtomicFileWriter(const std::filesystem::path& path);
    AtomicFileWriter(AtomicFileWriter&& other) noexcept;
    AtomicFileWriter& operator=(AtomicFileWriter&&) = delete;
    ~AtomicFileWriter();

    void Write(std::string_view piece);
    // Flushes the content to the disk and puts it under the file's name.
    void Commit();

  private:
    friend class AtomicFileBatch;
    void WriteOut();                               // what is gathered goes to the temporary file
    void FlushOut();                               // the temporary file's data to the disk
    void Replace();                                // closed and renamed over the file (or written in place)
    std::optional<std::uintmax_t> Device() const;  // of the temporary file, where known
    void Discard() noexcept;
    [[noreturn]] void FailAndDiscard(int error);

    std::filesystem::path given_, target_, temporary_;
    int fd_ = -1;
    bool inPlace_ = false;
    bool done_ = false;
#ifdef _WIN32
    std::optional<std::filesystem::perms> oldPermissions_;
#endif
    std::string pending_;
};

// Many whole files with one flush to the disk for all of them: each is written to its temporary file,
// then all of their data is flushed together, then each is renamed over its file. After a crash each
// file is whole (old or new) or absent, as with WriteFileAtomically, but the wait for the disk is paid
// once a batch instead of once a file. Each file added holds an open temporary until Commit, so a
// caller commits every few dozen files. Destroyed before Commit, it leaves every file as it was.
class AtomicFileBatch {
  public:
    // Starts the file `path` (the temporary made, the bytes written to it, not yet flushed); throws
    // FileWriteError when that fails, and the file is then no part of the batch.
    void Add(const std::filesystem::path& path, std::string_view bytes, std::filesystem::file_time_type now);
    std::size_t Size() const { return pending_.size(); }
    struct Failure {
        std::filesystem::path Path;  // as given to Add
        FileWriteError Error;
    };
    // Flushes and renames every file added; the failures, in the order the files were added (the
    // others are written). The batch is empty after it.
    std::vector<Failure> Commit();

  private:
    std::vector<AtomicFileWriter> pending_;
};
