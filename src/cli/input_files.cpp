// Walks the files, folders and lists of files a command is given, yielding subject files one at a time.
#include "cli/input_files.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <system_error>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace fs = std::filesystem;

namespace {

// Longer than any path a file system takes (Windows allows 32,767 characters), so a line longer
// than this means the "list" is not a list of names, for example a device that never sends a newline.
constexpr std::size_t LongestListLine = std::size_t{64} * 1024;

using FileWithStatus = std::function<void(const fs::path&, const WalkedFile&)>;

#ifndef _WIN32
// The status of a folder's entry, looked up in the open folder: one step of a path, not all of them.
// A link is followed for the file's own stamp.
WalkedFile StatusInFolder(int folder, const fs::path& entry, bool link) {
    WalkedFile walked;
    struct stat st {};
    if (folder < 0 || ::fstatat(folder, entry.filename().c_str(), &st, link ? 0 : AT_SYMLINK_NOFOLLOW) != 0 ||
        !S_ISREG(st.st_mode))
        return walked;
    walked.Known = true;
    walked.Link = link;
    walked.Stamp = StampOfStat(st);
    return walked;
}
#endif

class Walker {
  public:
    Walker(const std::function<void(const fs::path&)>& onFile,
           const std::function<void(const InputProblem&)>& onProblem)
        : onFile_(onFile), onProblem_(onProblem) {}
    // A walk that tells onWalked what each folder's entry says of its file.
    Walker(const std::function<void(const fs::path&)>& onFile, const FileWithStatus& onWalked,
           const std::function<void(const InputProblem&)>& onProblem)
        : onFile_(onFile), onWalked_(&onWalked), onProblem_(onProblem) {}

    // A name given by the user: a folder is walked, anything else is a file to read. A folder without
    // a single subject file is most likely the wrong one, and is reported like a missing file.
    void Named(const fs::path& path) {
        std::error_code ec;
        if (!fs::is_directory(path, ec)) return onFile_(path);
        const std::size_t before = found_;
        listingFailed_ = false;
        Folder(path);
        if (found_ == before && !listingFailed_) Problem("no subject files in \"" + path.string() + "\"");
    }

    void List(const std::string& name, char separator) {
        const bool standardInput = name == "-";
        std::FILE* file = standardInput ? stdin : std::fopen(name.c_str(), "rb");
        if (file == nullptr)
            return Problem("Cannot read the list \"" + name + "\": " + std::strerror(errno) + ".");
#ifdef _WIN32
        if (standardInput) _setmode(_fileno(stdin), _O_BINARY);
#endif
        ReadLines(file, standardInput ? "standard input" : "\"" + name + "\"", separator);
        if (!standardInput) std::fclose(file);
    }

  private:
    void Problem(const std::string& text) {
        onProblem_(text);
    }

    // One folder's entries, sorted by name; subject files are handed on and subfolders walked in that order.
    void Folder(const fs::path& folder) {
        std::vector<fs::directory_entry> entries;
        std::error_code ec;
        fs::directory_iterator it(folder, ec);
        for (const fs::directory_iterator end; !ec && it != end; it.increment(ec)) entries.push_back(*it);
        if (ec) {
            listingFailed_ = true;
            Problem("Cannot list the folder \"" + folder.string() + "\": " + ec.message() + ".");
        }
        // One parent, so the whole names sort as their last parts do.
        std::sort(entries.begin(), entries.end(),
                  [](const fs::directory_entry& a, const fs::directory_entry& b) {
                      return a.path().native() < b.path().native();
                  });
#ifndef _WIN32
        // Closed however the walk leaves the folder (a callback may throw to end it).
        const struct Handle {
            int Fd;
            ~Handle() {
                if (Fd >= 0) ::close(Fd);
            }
        } handle{onWalked_ != nullptr ? ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC) : -1};
#endif
        for (const fs::directory_entry& entry : entries) {
            std::error_code typeError;
            // A link to a folder is not followed, so a link back up cannot make the walk endless.
            const bool link = entry.is_symlink(typeError);
            if (!link && entry.is_directory(typeError))
                Folder(entry.path());
            else if (IsSubjectFileName(entry.path()) && entry.is_regular_file(typeError)) {
                ++found_;
                if (onWalked_ == nullptr) {
                    onFile_(entry.path());
                    continue;
                }
#ifndef _WIN32
                (*onWalked_)(entry.path(), StatusInFolder(handle.Fd, entry.path(), link));
#else
                (*onWalked_)(entry.path(), WalkedFile{});
#endif
            }
        }
    }

    // What the list holds so far, up to `size` bytes; 0 at its end or on failure. A pipe's names are
    // taken as they come, not once a whole buffer of them has been written.
    static std::size_t ReadSome(std::FILE* file, char* buffer, std::size_t size, bool& failed) {
#ifndef _WIN32
        for (;;) {
            const ssize_t n = ::read(fileno(file), buffer, size);
            if (n >= 0) return static_cast<std::size_t>(n);
            if (errno != EINTR) break;
        }
        failed = true;
        return 0;
#else
        const std::size_t n = std::fread(buffer, 1, size, file);
        if (n == 0 && std::ferror(file) != 0) failed = true;
        return n;
#endif
    }

    // Names ended by `separator`: a line feed, or a NUL byte, which no name can hold.
    void ReadLines(std::FILE* file, const std::string& shownName, char separator) {
        std::string line;
        char buffer[64 * 1024];
        std::size_t lineNumber = 0;
        bool failed = false;
        for (std::size_t n; (n = ReadSome(file, buffer, sizeof buffer, failed)) > 0;) {
            for (std::size_t start = 0; start < n;) {
                const char* newline =
                    static_cast<const char*>(std::memchr(buffer + start, separator, n - start));
                const std::size_t end = newline != nullptr ? static_cast<std::size_t>(newline - buffer) : n;
                line.append(buffer + start, end - start);
                if (line.size() > LongestListLine)
                    return Problem("The list " + shownName + " is not a list of file names: line " +
                                   std::to_string(lineNumber + 1) + " is longer than any path.");
                if (newline == nullptr) break;
                start = end + 1;
                ++lineNumber;
                Line(line, separator);
                line.clear();
            }
        }
        if (failed) return Problem("Cannot read the list " + shownName + ": " + std::strerror(errno) + ".");
        if (!line.empty()) Line(line, separator);
    }

    // One path a line; blank lines are skipped and a CR before the LF (a list written on Windows) dropped.
    void Line(std::string& line, char separator) {
        if (separator == '\n' && !line.empty() && line.back() == '\r') line.pop_back();
        if (!line.empty()) Named(fs::path(line));
    }

    const std::function<void(const fs::path&)>& onFile_;
    const FileWithStatus* onWalked_ = nullptr;  // set: a folder's files go here instead of to onFile_
    const std::function<void(const InputProblem&)>& onProblem_;
    std::size_t found_ = 0;       // subject files handed on so far
    bool listingFailed_ = false;  // a folder of the one being walked could not be listed
};

}  // namespace

bool IsSubjectFileName(const fs::path& path) {
    const std::string ext = path.extension().string();
    return ext.size() == 4 && ext[0] == '.' && std::toupper(static_cast<unsigned char>(ext[1])) == 'K' &&
           std::toupper(static_cast<unsigned char>(ext[2])) == 'S' &&
           std::toupper(static_cast<unsigned char>(ext[3])) == 'Q';
}

void VisitInputFiles(const InputSources& sources, const std::function<void(const fs::path&)>& onFile,
                     const std::function<void(const InputProblem&)>& onProblem) {
    Walker walker(onFile, onProblem);
    for (const std::string& operand : sources.Operands) walker.Named(fs::path(operand));
    for (const std::string& list : sources.Lists) walker.List(list, '\n');
    for (const std::string& list : sources.NulLists) walker.List(list, '\0');
}

void VisitExistingInputFiles(const InputSources& sources, const std::function<void(const fs::path&)>& onFile,
                             const std::function<void(const fs::path&)>& onMissing,
                             const std::function<void(const InputProblem&)>& onProblem) {
    VisitInputFiles(
        sources,
        [&](const fs::path& file) {
            // Not there, or not a name the system takes (a part too long): nothing to read either way.
            std::error_code ec;
            const fs::file_type type = fs::symlink_status(file, ec).type();
            if (ec || type == fs::file_type::not_found || type == fs::file_type::none)
                onMissing(file);
            else
                onFile(file);
        },
        onProblem);
}

void VisitExistingInputFilesWithStatus(const InputSources& sources, const FileWithStatus& onFile,
                                       const std::function<void(const fs::path&)>& onMissing,
                                       const std::function<void(const InputProblem&)>& onProblem) {
    // A named file is looked at as VisitExistingInputFiles looks at it; a folder's file the walk knows
    // is there (it vanishing since is for the read to tell).
    const std::function<void(const fs::path&)> named = [&](const fs::path& file) {
        std::error_code ec;
        const fs::file_type type = fs::symlink_status(file, ec).type();
        if (ec || type == fs::file_type::not_found || type == fs::file_type::none)
            onMissing(file);
        else
            onFile(file, WalkedFile{});
    };
    const FileWithStatus walked = [&](const fs::path& file, const WalkedFile& status) {
        if (status.Known)
            onFile(file, status);
        else
            named(file);
    };
    Walker walker(named, walked, onProblem);
    for (const std::string& operand : sources.Operands) walker.Named(fs::path(operand));
    for (const std::string& list : sources.Lists) walker.List(list, '\n');
    for (const std::string& list : sources.NulLists) walker.List(list, '\0');
}

InputFiles CollectInputFiles(const InputSources& sources,
                             const std::function<void(const fs::path&)>& onMissing) {
    InputFiles found;
    VisitExistingInputFiles(
        sources, [&found](const fs::path& file) { found.Files.push_back(file); }, onMissing,
        [&found](const InputProblem& problem) { found.Problems.push_back(problem); });
    return found;
}

InputFiles CollectInputFiles(const InputSources& sources) {
    InputFiles found;
    VisitInputFiles(
        sources, [&found](const fs::path& file) { found.Files.push_back(file); },
        [&found](const InputProblem& problem) { found.Problems.push_back(problem); });
    return found;
}
