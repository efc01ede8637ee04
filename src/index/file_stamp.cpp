// Stamps of subject files from the file system, and reading a file together with its stamp.
#include "index/file_stamp.h"

#include "files/file_system.h"
#include "files/subject_file.h"

#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <system_error>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#endif

#ifndef _WIN32
FileStamp StampOfStat(const struct stat& st) {
    FileStamp stamp;
    stamp.ModifiedNs = static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
    stamp.Size = static_cast<long long>(st.st_size);
    stamp.Device = static_cast<long long>(st.st_dev);
    stamp.Inode = static_cast<long long>(st.st_ino);
    return stamp;
}
#endif

std::optional<FileStamp> StampOfPath(const std::string& path) {
#ifndef _WIN32
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return std::nullopt;
    return StampOfStat(st);
#else
    std::error_code error;
    const std::filesystem::path file = PathFromUtf8(path);
    const auto modified = std::filesystem::last_write_time(file, error);
    if (error) return std::nullopt;
    const auto size = std::filesystem::file_size(file, error);
    FileStamp stamp;
    stamp.ModifiedNs = std::chrono::duration_cast<std::chrono::nanoseconds>(
                           std::chrono::file_clock::to_sys(modified).time_since_epoch())
                           .count();
    stamp.Size = error ? -1 : static_cast<long long>(size);
    return stamp;
#endif
}

SubjectRecord LoadSubjectWithStamp(const std::string& path, FileStamp& stamp) {
#ifndef _WIN32
    // A few tries: what is wrong with the file is told by LoadSubjectFile, which reads it anew, so a file
    // that is right again by then is read once more here.
    for (int attempt = 0; attempt < 3; ++attempt) {
        // Non-blocking: a pipe put where a subject file was must not hang the read.
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
        if (fd >= 0) {
            struct stat st {};
            unsigned char buffer[SubjectRecordSize + 1];
            std::size_t total = 0;
            bool fine = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
            while (fine && total < sizeof buffer) {
                const ssize_t n = ::read(fd, buffer + total, sizeof buffer - total);
                if (n < 0 && errno == EINTR) continue;
                if (n < 0) fine = false;
                if (n <= 0) break;
                total += static_cast<std::size_t>(n);
            }
            ::close(fd);
            if (fine && total == SubjectRecordSize) {
                stamp = StampOfStat(st);
                SubjectRecord record;
                std::memcpy(&record, buffer, sizeof record);
                return record;
            }
        }
        (void)LoadSubjectFile(path);  // throws the reason, naming the file
    }
    throw SubjectFileError("\"" + path + "\" kept changing while it was being read.");
#else
    SubjectRecord record = LoadSubjectFile(path);
    stamp = StampOfPath(path).value_or(FileStamp{});
    return record;
#endif
}

std::string UtcText(std::chrono::system_clock::time_point when) {
    const std::time_t seconds =
        std::chrono::system_clock::to_time_t(std::chrono::time_point_cast<std::chrono::seconds>(when));
    std::tm utc{};
#ifdef _WIN32
    gmtime_s(&utc, &seconds);
#else
    gmtime_r(&seconds, &utc);
#endif
    char text[80];  // room for any int the fields could hold
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02dZ", utc.tm_year + 1900, utc.tm_mon + 1,
                  utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec);
    return text;
}

std::string ModifiedAtText(const FileStamp& stamp) {
    // Cut toward zero, as the whole-second times of older rows were.
    return UtcText(
        std::chrono::system_clock::from_time_t(static_cast<std::time_t>(stamp.ModifiedNs / 1000000000LL)));
}
