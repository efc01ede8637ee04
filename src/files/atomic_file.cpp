// The one whole-file writer: temporary file, flush, rename; in place where a rename would do harm.
#include "files/atomic_file.h"

#include "files/file_system.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <system_error>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#ifdef __linux__
#include <linux/falloc.h>
#endif
#ifdef _WIN32
#include <io.h>
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace fs = std::filesystem;

FileWriteError::FileWriteError(const std::string& shownPath, const std::string& reason)
    : std::runtime_error("Cannot write \"" + shownPath + "\": " + reason + "."), reason_(reason) {}

namespace {

// The message names the path as the caller gave it, not the file a link leads to.
[[noreturn]] void Fail(const fs::path& given, const std::string& reason) {
    throw FileWriteError(Utf8FromPath(given), reason);
}

// Descriptor-level calls, so that the same steps run on both systems.
#ifdef _WIN32
int OpenNew(const fs::path& path) {
    return _wopen(path.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY | _O_NOINHERIT,
                  _S_IREAD | _S_IWRITE);
}
int OpenExisting(const fs::path& path) {
    return _wopen(path.c_str(), _O_WRONLY | _O_BINARY | _O_NOINHERIT);
}
long long WriteSome(int fd, const char* data, std::size_t size) {
    return _write(fd, data, static_cast<unsigned>(std::min<std::size_t>(size, std::size_t{1} << 30)));
}
bool CutTo(int fd, std::size_t size) {
    const errno_t error = _chsize_s(fd, static_cast<long long>(size));
    if (error != 0) errno = error;
    return error == 0;
}
bool FlushToDisk(int fd) {
    return _commit(fd) == 0;
}
int Close(int fd) {
    return _close(fd);
}
#else
// "Exclusive": fail rather than reuse a file someone else created under the same name.
int OpenNew(const fs::path& path) {
    return open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
}
// Not blocking: should the name have become a pipe since it was looked at, the open returns at once
// and the check after it refuses it.
int OpenExisting(const fs::path& path) {
    return open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
}
long long WriteSome(int fd, const char* data, std::size_t size) {
    return write(fd, data, size);
}
bool CutTo(int fd, std::size_t size) {
    return ftruncate(fd, static_cast<off_t>(size)) == 0;
}
// Pushes the file's data to the disk, so a rename after it cannot expose an empty file after a crash.
bool FlushToDisk(int fd) {
    return fsync(fd) == 0;
}
int Close(int fd) {
    return close(fd);
}
#endif

// All of `bytes` from the descriptor's position on; false with errno set.
bool WriteAll(int fd, std::string_view bytes) {
    for (std::size_t done = 0; done < bytes.size();) {
        const long long n = WriteSome(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (n == 0) errno = EIO;
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// Makes the rename itself durable; a folder that cannot be synced is no reason to fail the write.
void FlushFolder(const fs::path& folder) {
#ifndef _WIN32
    const int fd = open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
        fsync(fd);
        close(fd);
    }
#else
    (void)folder;  // no folder handle to flush from here on Windows; the file's data is flushed already
#endif
}

// Follows a chain of symbolic links to the file they name, so the write replaces that file and the
// links stay links.
fs::path FinalTarget(fs::path path, const fs::path& given) {
    for (int hops = 0; hops < 40; ++hops) {
        std::error_code ec;
        const fs::file_status st = fs::symlink_status(path, ec);
        if (ec || !fs::is_symlink(st)) return path;
        fs::path next = fs::read_symlink(path, ec);
        if (ec) Fail(given, ec.message());
        path = next.is_absolute() ? next : path.parent_path() / next;
    }
    Fail(given, SystemMessage(ELOOP));
}

// Temporary files are ".NAME.<slot>.tmp" beside NAME, so the final rename stays within one file system.
// The slots are few and fixed, so leftovers of earlier writes are found by name: a save never lists
// the folder, whatever it holds.
constexpr unsigned TemporarySlots = 8;

fs::path::string_type Native(const char* ascii) {
    const std::string text(ascii);
    return fs::path::string_type(text.begin(), text.end());
}

fs::path TemporaryNameBeside(const fs::path& target, unsigned slot) {
    char suffix[16];
    std::snprintf(suffix, sizeof suffix, ".%u.tmp", slot);
    return target.parent_path() / (Native(".") + target.filename().native() + Native(suffix));
}

// A write killed between creating its temporary file and the rename leaves that file behind. The
// next write of the same file removes such leftovers, but only ours and only those untouched for ten
// minutes: a write running right now on another workstation is never disturbed.
void RemoveLeftoverTemporaries(const fs::path& target, fs::file_time_type now) {
    constexpr auto LeftoverAge = std::chrono::minutes(10);
    for (unsigned slot = 0; slot < TemporarySlots; ++slot) {
        const fs::path candidate = TemporaryNameBeside(target, slot);
        std::error_code ec;
        if (!fs::is_regular_file(fs::symlink_status(candidate, ec)) || ec) continue;
        const fs::file_time_type modified = fs::last_write_time(candidate, ec);
        if (ec || now - modified <= LeftoverAge) continue;
        fs::remove(candidate, ec);
    }
}

// Room for `size` bytes in the open file without changing its length, so that writing them in place
// cannot stop halfway on a full disk; the file is as it was when this fails. False with errno set.
bool ReserveRoom(int fd, std::size_t size, std::uintmax_t oldSize) {
#ifdef __linux__
    if (size == 0 || fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(size)) == 0) return true;
    // A file system that cannot reserve still has the old file's blocks to write over.
    return (errno == EOPNOTSUPP || errno == ENOSYS) && size <= oldSize;
#elif defined(_WIN32)
    // The allocation, unlike the end of file, is not the file's length.
    if (size <= oldSize) return true;
    FILE_ALLOCATION_INFO allocation{};
    allocation.AllocationSize.QuadPart = static_cast<LONGLONG>(size);
    const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
    if (handle != INVALID_HANDLE_VALUE &&
        SetFileInformationByHandle(handle, FileAllocationInfo, &allocation, sizeof allocation) != 0)
        return true;
    errno = ENOSPC;
    return false;
#else
    // No reservation that keeps the length here: only a write that needs no more room than the old
    // file had is done in place.
    (void)fd;
    if (size <= oldSize) return true;
    errno = ENOSPC;
    return false;
#endif
}

// Writes the bytes over the existing file's own from its start, cuts the file to their length and
// flushes it. Unlike the rename this is not atomic (a crash during the write can mix old and new
// bytes), so it is used only where a rename would do harm or cannot be done; the whole new content
// is in memory and its room on the disk reserved before the first byte goes out.
void WriteInPlace(const fs::path& target, std::string_view bytes, const fs::path& given) {
    const int fd = OpenExisting(target);
    if (fd < 0) Fail(given, SystemMessage(errno));
    const auto fail = [&](int error) {
        Close(fd);
        Fail(given, SystemMessage(error));
    };
    std::uintmax_t oldSize = 0;
#ifndef _WIN32
    struct stat st {};
    if (fstat(fd, &st) != 0) fail(errno);
    if (!S_ISREG(st.st_mode)) fail(EINVAL);
    oldSize = static_cast<std::uintmax_t>(st.st_size);
#else
    const long long length = _filelengthi64(fd);
    if (length < 0) fail(errno);
    oldSize = static_cast<std::uintmax_t>(length);
#endif
    if (!ReserveRoom(fd, bytes.size(), oldSize)) fail(errno);
    if (!WriteAll(fd, bytes) || !CutTo(fd, bytes.size()) || !FlushToDisk(fd)) fail(errno);
    if (Close(fd) != 0) Fail(given, SystemMessage(errno));
}

#ifndef _WIN32
// Gives the new file the old one's owner (where the process may: only a privileged one can), group
// and mode, in that order, as changing the owner clears the set-id bits. False when the group cannot
// be kept: the rename would then hand the file to the writer's group and others of the old group
// could lose access.
bool TakeOverOwnership(int fd, const struct stat& old) {
    struct stat now {};
    if (fstat(fd, &now) != 0) return false;
    if (now.st_uid != old.st_uid && fchown(fd, old.st_uid, old.st_gid) == 0) now.st_gid = old.st_gid;
    if (now.st_gid != old.st_gid && fchown(fd, static_cast<uid_t>(-1), old.st_gid) != 0) return false;
    return fchmod(fd, old.st_mode & 07777) == 0;
}
#endif

}  // namespace

AtomicFileWriter::AtomicFileWriter(const fs::path& path, fs::file_time_type now) : given_(path) {
    target_ = FinalTarget(path, path);
    std::error_code ec;
    const fs::file_status old = fs::status(target_, ec);
    const bool replacing = !ec && fs::exists(old);
    if (replacing && fs::is_directory(old)) Fail(path, SystemMessage(EISDIR));
    if (replacing && !fs::is_regular_file(old)) Fail(path, NotRegularFileReason(old));

    RemoveLeftoverTemporaries(target_, now);

    // A rename gives the name a new file: other hard links of the old one would keep the old content.
    if (replacing) {
        const std::uintmax_t links = fs::hard_link_count(target_, ec);
        if (!ec && links > 1) {
            inPlace_ = true;
            return;
        }
    }
#ifndef _WIN32
    struct stat oldStat {};
    if (replacing && ::stat(target_.c_str(), &oldStat) != 0) Fail(path, SystemMessage(errno));
#else
    oldPermissions_ = replacing ? std::optional<fs::perms>(old.permissions()) : std::nullopt;
#endif

    for (unsigned slot = 0; slot < TemporarySlots && fd_ < 0; ++slot) {
        temporary_ = TemporaryNameBeside(target_, slot);
        fd_ = OpenNew(temporary_);
        if (fd_ < 0 && errno != EEXIST) break;
    }
    if (fd_ < 0) {
        const int error = errno;
        temporary_.clear();
        if (error == EEXIST) Fail(path, "other writes of this file are under way; try again later");
        // A folder the user may not write in can still hold a file the user may write. A full disk or
        // folder (no room, no inode, a quota) is no such reason: the old file is kept as it is.
        if (!replacing || (error != EACCES && error != EPERM)) Fail(path, SystemMessage(error));
        inPlace_ = true;
        return;
    }
#ifndef _WIN32
    if (replacing && !TakeOverOwnership(fd_, oldStat)) {
        // The old file's group cannot be given to a new file: keep the old file, and so its group.
        Discard();
        inPlace_ = true;
    }
#endif
}

AtomicFileWriter::AtomicFileWriter(const fs::path& path)
    : AtomicFileWriter(path, fs::file_time_type::clock::now()) {}

AtomicFileWriter::AtomicFileWriter(AtomicFileWriter&& other) noexcept
    : given_(std::move(other.given_)),
      target_(std::move(other.target_)),
      temporary_(std::move(other.temporary_)),
      fd_(std::exchange(other.fd_, -1)),
      inPlace_(other.inPlace_),
      done_(std::exchange(other.done_, true)),
#ifdef _WIN32
      oldPermissions_(other.oldPermissions_),
#endif
      pending_(std::move(other.pending_)) {
    other.temporary_.clear();
}

AtomicFileWriter::~AtomicFileWriter() {
    if (!done_) Discard();
}

void AtomicFileWriter::Discard() noexcept {
    if (fd_ >= 0) Close(fd_);
    fd_ = -1;
    if (!temporary_.empty()) {
        std::error_code ignored;
        fs::remove(temporary_, ignored);
        temporary_.clear();
    }
}

void AtomicFileWriter::FailAndDiscard(int error) {
    done_ = true;
    Discard();
    Fail(given_, SystemMessage(error));
}

void AtomicFileWriter::Write(std::string_view piece) {
    if (done_) Fail(given_, SystemMessage(EBADF));
    // In place, the whole content must be ready before the first byte goes over the old file's.
    constexpr std::size_t Gathered = std::size_t{64} * 1024;
    if (inPlace_ || pending_.size() + piece.size() <= Gathered) {
        pending_.append(piece);
        return;
    }
    if (!WriteAll(fd_, pending_)) FailAndDiscard(errno);
    pending_.clear();
    if (piece.size() >= Gathered) {
        if (!WriteAll(fd_, piece)) FailAndDiscard(errno);
    } else {
        pending_.assign(piece);
    }
}

void AtomicFileWriter::WriteOut() {
    if (done_) Fail(given_, SystemMessage(EBADF));
    if (inPlace_) return;
    if (!WriteAll(fd_, pending_)) FailAndDiscard(errno);
    pending_.clear();
    pending_.shrink_to_fit();
}

void AtomicFileWriter::FlushOut() {
    if (done_) Fail(given_, SystemMessage(EBADF));
    if (!inPlace_ && !FlushToDisk(fd_)) FailAndDiscard(errno);
}

std::optional<std::uintmax_t> AtomicFileWriter::Device() const {
#ifndef _WIN32
    struct stat st {};
    if (!inPlace_ && fd_ >= 0 && fstat(fd_, &st) == 0) return static_cast<std::uintmax_t>(st.st_dev);
#endif
    return std::nullopt;
}

void AtomicFileWriter::Replace() {
    if (done_) Fail(given_, SystemMessage(EBADF));
    done_ = true;
    if (inPlace_) {
        WriteInPlace(target_, pending_, given_);
        return;
    }
    const int fd = std::exchange(fd_, -1);
    if (Close(fd) != 0) {
        const int error = errno;
        Discard();
        Fail(given_, SystemMessage(error));
    }
    std::error_code ec;
#ifdef _WIN32
    // Windows keeps no owner or group in the mode; its one permission bit is read-only.
    if (oldPermissions_) {
        fs::permissions(temporary_, *oldPermissions_, fs::perm_options::replace, ec);
        if (ec) {
            Discard();
            Fail(given_, ec.message());
        }
    }
#endif
    // Replaces an existing file on Windows too (std::rename would fail there).
    fs::rename(temporary_, target_, ec);
    if (ec) {
        Discard();
        Fail(given_, ec.message());
    }
    temporary_.clear();
}

void AtomicFileWriter::Commit() {
    WriteOut();
    FlushOut();
    Replace();
    if (!inPlace_) FlushFolder(target_.parent_path());
}

void AtomicFileBatch::Add(const fs::path& path, std::string_view bytes, fs::file_time_type now) {
    AtomicFileWriter writer(path, now);
    writer.Write(bytes);
    writer.WriteOut();
#ifdef __linux__
    // The disk starts on this file's data now, while the next ones are made; the flush at the commit
    // then waits only for what is left.
    if (!writer.inPlace_) sync_file_range(writer.fd_, 0, 0, SYNC_FILE_RANGE_WRITE);
#endif
    pending_.push_back(std::move(writer));
}

std::vector<AtomicFileBatch::Failure> AtomicFileBatch::Commit() {
    std::vector<Failure> failures;
    // One flush of each file system the temporaries lie on pushes all of their data to the disk at
    // once; only then is any of them renamed, so that a crash leaves each file whole or absent.
#if defined(__linux__)
    std::vector<std::uintmax_t> flushed;
    for (const AtomicFileWriter& w : pending_) {
        const std::optional<std::uintmax_t> device = w.Device();
        if (!device || std::find(flushed.begin(), flushed.end(), *device) != flushed.end()) continue;
        // A failed flush (a write error the disk reported since the files were opened) leaves each
        // file of that file system to be flushed on its own below, which names the one that failed.
        if (syncfs(w.fd_) == 0) flushed.push_back(*device);
    }
    const auto flushedAlready = [&](const AtomicFileWriter& w) {
        const std::optional<std::uintmax_t> device = w.Device();
        return device && std::find(flushed.begin(), flushed.end(), *device) != flushed.end();
    };
#else
    const auto flushedAlready = [](const AtomicFileWriter&) { return false; };
#endif
    std::vector<fs::path> folders;
    for (AtomicFileWriter& w : pending_) {
        try {
            if (!flushedAlready(w)) w.FlushOut();
            w.Replace();
            if (!w.inPlace_) {
                fs::path folder = w.target_.parent_path();
                if (std::find(folders.begin(), folders.end(), folder) == folders.end())
                    folders.push_back(std::move(folder));
            }
        } catch (const FileWriteError& e) {
            failures.push_back({w.given_, e});
        }
    }
    pending_.clear();
    for (const fs::path& folder : folders) FlushFolder(folder);
    return failures;
}

void WriteFileAtomically(const fs::path& path, std::string_view bytes, fs::file_time_type now) {
    AtomicFileWriter writer(path, now);
    writer.Write(bytes);
    writer.Commit();
}

void WriteFileAtomically(const fs::path& path, std::string_view bytes) {
    WriteFileAtomically(path, bytes, fs::file_time_type::clock::now());
}
