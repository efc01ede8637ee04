// Subject file reading (regular files only, whole file into a buffer) and safe writing (temporary
// file, flush, rename; in place where a rename would do harm or cannot be done).
#include "files/subject_file.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <system_error>

#ifdef _WIN32
#include <io.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace fs = std::filesystem;

namespace {

// Paths arrive as UTF-8; on Windows the file system needs them widened, elsewhere the bytes are the name.
fs::path PathFromUtf8(const std::string& utf8) {
#ifdef _WIN32
    return fs::path(std::u8string(utf8.begin(), utf8.end()));
#else
    return fs::path(utf8);
#endif
}

std::string SystemMessage(int error) {
    return error != 0 ? std::string(std::strerror(error)) : std::string("unknown error");
}

[[noreturn]] void Fail(const std::string& what, const std::string& path, const std::string& reason) {
    throw SubjectFileError(what + " \"" + path + "\": " + reason + ".");
}

// What a path that is not a regular file is, in words.
std::string KindOf(const fs::file_status& status) {
    switch (status.type()) {
        case fs::file_type::directory:
            return "a folder";
        case fs::file_type::fifo:
            return "a named pipe";
        case fs::file_type::block:
        case fs::file_type::character:
            return "a device";
        case fs::file_type::socket:
            return "a socket";
        default:
            return "not a regular file";
    }
}

[[noreturn]] void FailNotRegular(const std::string& what, const std::string& path,
                                 const fs::file_status& status) {
    const std::string kind = KindOf(status);
    Fail(what, path,
         kind == "not a regular file" ? "it is " + kind : "it is " + kind + ", not a regular file");
}

// Opens a file already known to be a regular file for reading. Not blocking is a second guard: should
// the name have become a pipe in the meantime, the open returns at once and the check below refuses it.
std::FILE* OpenForReading(const fs::path& path, const std::string& shownPath) {
#ifdef _WIN32
    std::FILE* file = _wfopen(path.c_str(), L"rb");
    if (file == nullptr) Fail("Cannot open", shownPath, SystemMessage(errno));
    return file;
#else
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) Fail("Cannot open", shownPath, SystemMessage(errno));
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        Fail("Cannot open", shownPath, "it is not a regular file");
    }
    std::FILE* file = fdopen(fd, "rb");
    if (file == nullptr) {
        const int error = errno;
        close(fd);
        Fail("Cannot open", shownPath, SystemMessage(error));
    }
    return file;
#endif
}

// A new file that fails rather than reuse one someone else created under the same name.
std::FILE* CreateNew(const fs::path& path) {
#ifdef _WIN32
    return _wfopen(path.c_str(), L"wbx");
#else
    return std::fopen(path.c_str(), "wbx");
#endif
}

// Pushes the file's data to the disk, so a rename after it cannot expose an empty file after a crash.
bool FlushToDisk(std::FILE* file) {
    if (std::fflush(file) != 0) return false;
#ifdef _WIN32
    return _commit(_fileno(file)) == 0;
#else
    return fsync(fileno(file)) == 0;
#endif
}

// Makes the rename itself durable; a folder that cannot be synced is no reason to fail the save.
void FlushFolder(const fs::path& folder) {
#ifndef _WIN32
    const int fd = open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
        fsync(fd);
        close(fd);
    }
#else
    (void)folder;
#endif
}

// Follows a chain of symbolic links to the file they name, so the save replaces that file and the
// link stays a link.
fs::path FinalTarget(fs::path path, const std::string& shownPath) {
    for (int hops = 0; hops < 40; ++hops) {
        std::error_code ec;
        const fs::file_status st = fs::symlink_status(path, ec);
        if (ec || !fs::is_symlink(st)) return path;
        fs::path next = fs::read_symlink(path, ec);
        if (ec) Fail("Cannot save", shownPath, ec.message());
        path = next.is_absolute() ? next : path.parent_path() / next;
    }
    Fail("Cannot save", shownPath, SystemMessage(ELOOP));
}

// Temporary files are ".NAME.<hex>.tmp" beside NAME, so the final rename stays within one file system.
fs::path::string_type Native(const char* ascii) {
    const std::string text(ascii);
    return fs::path::string_type(text.begin(), text.end());
}

fs::path TemporaryNameBeside(const fs::path& target, unsigned attempt) {
    static std::mt19937 generator{std::random_device{}()};
    char suffix[32];
    std::snprintf(suffix, sizeof suffix, ".%08x%x.tmp", static_cast<unsigned>(generator()), attempt);
    return target.parent_path() / (Native(".") + target.filename().native() + Native(suffix));
}

bool IsOurTemporaryOf(const fs::path& candidate, const fs::path& target) {
    const fs::path::string_type name = candidate.filename().native();
    const fs::path::string_type prefix = Native(".") + target.filename().native() + Native(".");
    const fs::path::string_type suffix = Native(".tmp");
    if (name.size() <= prefix.size() + suffix.size()) return false;
    if (name.compare(0, prefix.size(), prefix) != 0) return false;
    if (name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0) return false;
    return std::all_of(name.begin() + static_cast<std::ptrdiff_t>(prefix.size()),
                       name.end() - static_cast<std::ptrdiff_t>(suffix.size()),
                       [](auto c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

// A save killed between creating its temporary file and the rename leaves that file behind. The next
// save of the same file removes such leftovers, but only ours and only those untouched for ten
// minutes: a save running right now on another workstation is never disturbed.
void RemoveLeftoverTemporaries(const fs::path& target, fs::file_time_type now) {
    constexpr auto LeftoverAge = std::chrono::minutes(10);
    std::error_code ec;
    const fs::path folder = target.parent_path().empty() ? fs::path(".") : target.parent_path();
    for (fs::directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec), end;
         !ec && it != end; it.increment(ec)) {
        const fs::path candidate = it->path();
        if (!IsOurTemporaryOf(candidate, target)) continue;
        std::error_code entryError;
        if (!fs::is_regular_file(fs::symlink_status(candidate, entryError)) || entryError) continue;
        const fs::file_time_type modified = fs::last_write_time(candidate, entryError);
        if (entryError || now - modified <= LeftoverAge) continue;
        fs::remove(candidate, entryError);
    }
}

// Writes the record over the existing file's own bytes. The whole new content is in memory before
// the first byte goes out in one write from the start; the file is then cut to the record's length
// and flushed. Unlike the rename this is not atomic (a crash during the write can mix old and new
// bytes), so it is used only where a rename would do harm or cannot be done.
void WriteInPlace(const fs::path& target, const SubjectRecord& record, const std::string& shownPath) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(&record);
#ifdef _WIN32
    std::FILE* file = _wfopen(target.c_str(), L"r+b");
    if (file == nullptr) Fail("Cannot save", shownPath, SystemMessage(errno));
    const bool written = std::fwrite(bytes, 1, sizeof record, file) == sizeof record &&
                         _chsize_s(_fileno(file), static_cast<long long>(sizeof record)) == 0 &&
                         FlushToDisk(file);
    const int error = errno;
    const bool closed = std::fclose(file) == 0;
    if (!written || !closed) Fail("Cannot save", shownPath, SystemMessage(error));
#else
    const int fd = open(target.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) Fail("Cannot save", shownPath, SystemMessage(errno));
    auto fail = [&](int error) {
        close(fd);
        Fail("Cannot save", shownPath, SystemMessage(error));
    };
    struct stat st {};
    if (fstat(fd, &st) != 0) fail(errno);
    if (!S_ISREG(st.st_mode)) fail(EINVAL);
    std::size_t done = 0;
    while (done < sizeof record) {
        const ssize_t n = pwrite(fd, bytes + done, sizeof record - done, static_cast<off_t>(done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) fail(n < 0 ? errno : EIO);
        done += static_cast<std::size_t>(n);
    }
    if (st.st_size > static_cast<off_t>(sizeof record) &&
        ftruncate(fd, static_cast<off_t>(sizeof record)) != 0)
        fail(errno);
    if (fsync(fd) != 0) fail(errno);
    if (close(fd) != 0) Fail("Cannot save", shownPath, SystemMessage(errno));
#endif
}

#ifndef _WIN32
// Gives the new file the old one's owner (where the process may: only a privileged one can), group
// and mode, in that order, as changing the owner clears the set-id bits. False when the group cannot
// be kept: the rename would then hand the file to the saver's group and others of the old group
// could lose access.
bool TakeOverOwnership(std::FILE* file, const struct stat& old) {
    const int fd = fileno(file);
    struct stat now {};
    if (fstat(fd, &now) != 0) return false;
    if (now.st_uid != old.st_uid && fchown(fd, old.st_uid, old.st_gid) == 0) now.st_gid = old.st_gid;
    if (now.st_gid != old.st_gid && fchown(fd, static_cast<uid_t>(-1), old.st_gid) != 0) return false;
    return fchmod(fd, old.st_mode & 07777) == 0;
}
#endif

}  // namespace

SubjectRecord LoadSubjectFile(const std::string& path) {
    // Only a regular file is a subject file. Looked at before it is opened: opening a pipe for reading
    // waits for a writer, and reading a device such as /dev/zero never ends.
    const fs::path file = PathFromUtf8(path);
    std::error_code ec;
    const fs::file_status status = fs::status(file, ec);
    if (!fs::exists(status)) Fail("Cannot open", path, ec ? ec.message() : SystemMessage(ENOENT));
    if (!fs::is_regular_file(status)) FailNotRegular("Cannot open", path, status);

    std::FILE* stream = OpenForReading(file, path);
    // Read one byte more than a record, and count the rest, to tell the user the file's real size.
    unsigned char buffer[SubjectRecordSize + 1];
    std::size_t total = std::fread(buffer, 1, sizeof buffer, stream);
    if (total == sizeof buffer) {
        char spill[4096];
        for (std::size_t n; (n = std::fread(spill, 1, sizeof spill, stream)) > 0;) total += n;
    }
    const bool readFailed = std::ferror(stream) != 0;
    const int readError = errno;
    std::fclose(stream);
    if (readFailed) Fail("Cannot read", path, SystemMessage(readError));
    if (total != SubjectRecordSize)
        throw SubjectFileError("\"" + path + "\" is not a subject file: it holds " + std::to_string(total) +
                               " bytes, and a subject file holds exactly " +
                               std::to_string(SubjectRecordSize) + ".");
    SubjectRecord record;
    std::memcpy(&record, buffer, sizeof record);
    return record;
}

void ReadSubjectFile(const std::string& path) {
    CurrentSubjectRecord = LoadSubjectFile(path);
}

void WriteSubjectFile(const std::string& path, const SubjectRecord& record, fs::file_time_type now) {
    const fs::path target = FinalTarget(PathFromUtf8(path), path);
    std::error_code ec;
    const fs::file_status old = fs::status(target, ec);
    const bool replacing = !ec && fs::exists(old);
    if (replacing && fs::is_directory(old)) Fail("Cannot save", path, SystemMessage(EISDIR));
    if (replacing && !fs::is_regular_file(old)) FailNotRegular("Cannot save", path, old);

    RemoveLeftoverTemporaries(target, now);

    // A rename gives the name a new file: other hard links of the old one would keep the old content.
    if (replacing) {
        const std::uintmax_t links = fs::hard_link_count(target, ec);
        if (!ec && links > 1) {
            WriteInPlace(target, record, path);
            return;
        }
    }
#ifndef _WIN32
    struct stat oldStat {};
    if (replacing && ::stat(target.c_str(), &oldStat) != 0) Fail("Cannot save", path, SystemMessage(errno));
#endif

    fs::path temporary;
    std::FILE* file = nullptr;
    for (unsigned attempt = 0; attempt < 16 && file == nullptr; ++attempt) {
        temporary = TemporaryNameBeside(target, attempt);
        file = CreateNew(temporary);
        if (file == nullptr && errno != EEXIST) break;
    }
    if (file == nullptr) {
        // A folder the user may not write in (or a full one) can still hold a file the user may write.
        const int error = errno;
        if (!replacing) Fail("Cannot save", path, SystemMessage(error));
        WriteInPlace(target, record, path);
        return;
    }

    // Nothing half-written stays behind: the old file is untouched until the rename.
    auto discard = [&] {
        std::error_code ignored;
        fs::remove(temporary, ignored);
    };
    auto abandon = [&](const std::string& reason) {
        discard();
        Fail("Cannot save", path, reason);
    };
    const bool written = std::fwrite(&record, 1, sizeof record, file) == sizeof record;
    int error = errno;
#ifndef _WIN32
    if (written && replacing && !TakeOverOwnership(file, oldStat)) {
        // The old file's group cannot be given to a new file: keep the old file, and so its group.
        std::fclose(file);
        discard();
        WriteInPlace(target, record, path);
        return;
    }
#endif
    const bool flushed = written && FlushToDisk(file);
    if (written && !flushed) error = errno;
    const bool closed = std::fclose(file) == 0;
    if (written && flushed && !closed) error = errno;
    if (!written || !flushed || !closed) abandon(SystemMessage(error));

#ifdef _WIN32
    if (replacing) {
        fs::permissions(temporary, old.permissions(), fs::perm_options::replace, ec);
        if (ec) abandon(ec.message());
    }
#endif
    fs::rename(temporary, target, ec);
    if (ec) abandon(ec.message());
    FlushFolder(target.parent_path());
}

void WriteSubjectFile(const std::string& path, const SubjectRecord& record) {
    WriteSubjectFile(path, record, fs::file_time_type::clock::now());
}

void WriteSubjectFile(const std::string& path) {
    WriteSubjectFile(path, CurrentSubjectRecord);
}
