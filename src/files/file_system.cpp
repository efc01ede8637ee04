// UTF-8 names as paths and back, and the reasons a file cannot be used, in words.
#include "files/file_system.h"

#include <cstring>
#include <mutex>

namespace fs = std::filesystem;

fs::path PathFromUtf8(const std::string& utf8) {
#ifdef _WIN32
    return fs::path(std::u8string(utf8.begin(), utf8.end()));
#else
    return fs::path(utf8);
#endif
}

std::string Utf8FromPath(const fs::path& path) {
#ifdef _WIN32
    const std::u8string utf8 = path.u8string();
    return std::string(utf8.begin(), utf8.end());
#else
    return path.native();
#endif
}

std::string SystemMessage(int error) {
    if (error == 0) return "unknown error";
    // strerror may hand every caller one buffer; files are read on several threads at once.
    static std::mutex guard;
    const std::lock_guard<std::mutex> lock(guard);
    return std::string(std::strerror(error));
}

std::string NotRegularFileReason(const fs::file_status& status) {
    switch (status.type()) {
        case fs::file_type::directory:
            return "it is a folder, not a regular file";
        case fs::file_type::fifo:
            return "it is a named pipe, not a regular file";
        case fs::file_type::block:
        case fs::file_type::character:
            return "it is a device, not a regular file";
        case fs::file_type::socket:
            return "it is a socket, not a regular file";
        default:
            return "it is not a regular file";
    }
}
