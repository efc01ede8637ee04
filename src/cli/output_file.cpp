// Output files of kesto-cli: the same-file check against the inputs, and the atomic write through links.
#include "cli/output_file.h"

#include "cli/json_string.h"
#include "cli/options.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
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

// As the system says it, with any stray bytes of a name made readable.
std::string Shown(const fs::path& path) {
    return "\"" + ValidUtf8(path.string()) + "\"";
}

[[noreturn]] void Fail(const std::string& what, const fs::path& path, const std::string& reason) {
    throw OutputFileError(what + " " + Shown(path) + ": " + reason + ".");
}

// The file a chain of symbolic links ends at, so the write replaces that file and the links stay.
fs::path FinalTarget(fs::path path, const std::string& what, const fs::path& given) {
    for (int hops = 0; hops < 40; ++hops) {
        std::error_code ec;
        if (!fs::is_symlink(fs::symlink_status(path, ec))) return path;
        const fs::path next = fs::read_symlink(path, ec);
        if (ec) Fail(what, given, ec.message());
        path = next.is_absolute() ? next : path.parent_path() / next;
    }
    Fail(what, given, std::strerror(ELOOP));
}

std::FILE* CreateNew(const fs::path& path) {
#ifdef _WIN32
    return _wfopen(path.c_str(), L"wbx");
#else
    return std::fopen(path.c_str(), "wbx");  // "x": never reuse a file someone else made under the name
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

// Makes the rename durable; a folder that cannot be synced is no reason to fail.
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

// A new hidden name beside the target (".NAME.xxxxxxxxN.tmp"), so the rename stays in one file system.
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

void RefuseOutputOverInput(const fs::path& output, const std::vector<fs::path>& inputs) {
    for (const fs::path& input : inputs) {
        std::error_code ec;
        if (fs::equivalent(output, input, ec) && !ec)
            throw UsageProblem("the output " + Shown(output) + " is the input " + Shown(input) +
                               ": writing it would destroy the input");
    }
}

void WriteOutputFile(const fs::path& path, std::string_view bytes, const std::string& what) {
    const fs::path target = FinalTarget(path, what, path);
    std::error_code ec;
    const fs::file_status old = fs::status(target, ec);
    const bool replacing = !ec && fs::exists(old);
    if (replacing && fs::is_directory(old)) Fail(what, path, std::strerror(EISDIR));

    fs::path temporary;
    std::FILE* file = nullptr;
    for (unsigned attempt = 0; attempt < 16 && file == nullptr; ++attempt) {
        temporary = TemporaryNameBeside(target, attempt);
        file = CreateNew(temporary);
        if (file == nullptr && errno != EEXIST) break;
    }
    if (file == nullptr) Fail(what, path, std::strerror(errno));

    const auto abandon = [&](const std::string& reason) {
        std::error_code ignored;
        fs::remove(temporary, ignored);
        Fail(what, path, reason);
    };
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size() && FlushToDisk(file);
    int error = ok ? 0 : errno;
    if (std::fclose(file) != 0 && ok) {
        ok = false;
        error = errno;
    }
    if (!ok) abandon(std::strerror(error));
    if (replacing) {
        fs::permissions(temporary, old.permissions(), fs::perm_options::replace, ec);
        if (ec) abandon(ec.message());
    }
    fs::rename(temporary, target, ec);
    if (ec) abandon(ec.message());
    FlushFolder(target.parent_path());
}
