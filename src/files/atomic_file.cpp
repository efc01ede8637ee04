// The atomic whole-file writer for outputs other than subject files (the exports).
#include "files/atomic_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>
#include <system_error>

#ifdef _WIN32
#include <io.h>
#else
#include <fcntl.h>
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

[[noreturn]] void Fail(const std::string& path, const std::string& reason) {
    throw FileWriteError("Cannot write \"" + path + "\": " + reason + ".");
}

std::FILE* CreateNew(const fs::path& path) {
#ifdef _WIN32
    return _wfopen(path.c_str(), L"wbx");
#else
    // "x": fail rather than reuse a file someone else created under the same temporary name.
    return std::fopen(path.c_str(), "wbx");
#endif
}

bool FlushToDisk(std::FILE* file) {
    if (std::fflush(file) != 0) return false;
#ifdef _WIN32
    return _commit(_fileno(file)) == 0;
#else
    return fsync(fileno(file)) == 0;
#endif
}

void FlushFolder(const fs::path& folder) {
#ifndef _WIN32
    const int fd = open(folder.empty() ? "." : folder.c_str(), O_RDONLY);
    if (fd >= 0) {
        fsync(fd);
        close(fd);
    }
#else
    (void)folder;
#endif
}

// The file a chain of symbolic links names, so the link stays a link.
fs::path FinalTarget(fs::path path, const std::string& shownPath) {
    for (int hops = 0; hops < 40; ++hops) {
        std::error_code ec;
        const fs::file_status st = fs::symlink_status(path, ec);
        if (ec || !fs::is_symlink(st)) return path;
        fs::path next = fs::read_symlink(path, ec);
        if (ec) Fail(shownPath, ec.message());
        path = next.is_absolute() ? next : path.parent_path() / next;
    }
    Fail(shownPath, SystemMessage(ELOOP));
}

// A new name next to the target, so the final rename stays within one file system.
fs::path TemporaryNameBeside(const fs::path& target, unsigned attempt) {
    static std::mt19937 generator{std::random_device{}()};
    char suffix[32];
    std::snprintf(suffix, sizeof suffix, ".%08x%u.tmp", static_cast<unsigned>(generator()), attempt);
    fs::path name = ".";
    name += target.filename();
    name += suffix;
    return target.parent_path() / name;
}

}  // namespace

void WriteFileAtomically(const std::string& path, std::string_view bytes) {
    const fs::path target = FinalTarget(PathFromUtf8(path), path);
    std::error_code ec;
    const fs::file_status old = fs::status(target, ec);
    const bool replacing = !ec && fs::exists(old);
    if (replacing && fs::is_directory(old)) Fail(path, SystemMessage(EISDIR));

    fs::path temporary;
    std::FILE* file = nullptr;
    for (unsigned attempt = 0; attempt < 16 && file == nullptr; ++attempt) {
        temporary = TemporaryNameBeside(target, attempt);
        file = CreateNew(temporary);
        if (file == nullptr && errno != EEXIST) break;
    }
    if (file == nullptr) Fail(path, SystemMessage(errno));

    auto abandon = [&](const std::string& reason) {
        std::error_code ignored;
        fs::remove(temporary, ignored);
        Fail(path, reason);
    };
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    int error = errno;
    const bool flushed = written && FlushToDisk(file);
    if (written && !flushed) error = errno;
    const bool closed = std::fclose(file) == 0;
    if (written && flushed && !closed) error = errno;
    if (!written || !flushed || !closed) abandon(SystemMessage(error));

    if (replacing) {
        fs::permissions(temporary, old.permissions(), fs::perm_options::replace, ec);
        if (ec) abandon(ec.message());
    }
    fs::rename(temporary, target, ec);
    if (ec) abandon(ec.message());
    FlushFolder(target.parent_path());
}
