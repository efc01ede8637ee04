// Subject files: read whole (regular files only) and written through the one atomic file writer.
#include "files/subject_file.h"

#include "files/atomic_file.h"
#include "files/file_system.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <system_error>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace fs = std::filesystem;

namespace {

[[noreturn]] void Fail(const std::string& what, const std::string& path, const std::string& reason) {
    throw SubjectFileError(what + " \"" + path + "\": " + reason + ".");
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

}  // namespace

SubjectRecord LoadSubjectFile(const std::string& path) {
    // Only a regular file is a subject file. Looked at before it is opened: opening a pipe for reading
    // waits for a writer, and reading a device such as /dev/zero never ends.
    const fs::path file = PathFromUtf8(path);
    std::error_code ec;
    const fs::file_status status = fs::status(file, ec);
    if (!fs::exists(status)) Fail("Cannot open", path, ec ? ec.message() : SystemMessage(ENOENT));
    if (!fs::is_regular_file(status)) Fail("Cannot open", path, NotRegularFileReason(status));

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
    try {
        WriteFileAtomically(PathFromUtf8(path),
                            std::string_view(reinterpret_cast<const char*>(&record), sizeof record), now);
    } catch (const FileWriteError& e) {
        Fail("Cannot save", path, e.Reason());
    }
}

void WriteSubjectFile(const std::string& path, const SubjectRecord& record) {
    WriteSubjectFile(path, record, fs::file_time_type::clock::now());
}

void WriteSubjectFile(const std::string& path) {
    WriteSubjectFile(path, CurrentSubjectRecord);
}
