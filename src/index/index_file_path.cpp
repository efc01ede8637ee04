// Escaping of file paths for the index's "FilePath" column, decoding, and display with replacement
// characters.
#include "index/index_file_path.h"

#include "files/file_system.h"

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <optional>
#include <system_error>

#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace {

bool InRange(unsigned char c, unsigned char low, unsigned char high) {
    return c >= low && c <= high;
}

// The length of the well-formed UTF-8 sequence at pos (the Unicode table: no overlong forms, no
// surrogates, nothing above U+10FFFF), or 0 when the byte there does not start one. NUL counts as
// not valid, since PostgreSQL's text refuses it.
std::size_t ValidSequenceAt(std::string_view s, std::size_t pos) {
    const auto at = [&](std::size_t i) { return static_cast<unsigned char>(s[pos + i]); };
    const std::size_t left = s.size() - pos;
    const unsigned char c = at(0);
    if (c == 0) return 0;
    if (c < 0x80) return 1;
    if (InRange(c, 0xC2, 0xDF)) return left >= 2 && InRange(at(1), 0x80, 0xBF) ? 2 : 0;
    if (InRange(c, 0xE0, 0xEF)) {
        if (left < 3) return 0;
        const unsigned char low = c == 0xE0 ? 0xA0 : 0x80;
        const unsigned char high = c == 0xED ? 0x9F : 0xBF;
        return InRange(at(1), low, high) && InRange(at(2), 0x80, 0xBF) ? 3 : 0;
    }
    if (InRange(c, 0xF0, 0xF4)) {
        if (left < 4) return 0;
        const unsigned char low = c == 0xF0 ? 0x90 : 0x80;
        const unsigned char high = c == 0xF4 ? 0x8F : 0xBF;
        return InRange(at(1), low, high) && InRange(at(2), 0x80, 0xBF) && InRange(at(3), 0x80, 0xBF) ? 4 : 0;
    }
    return 0;
}

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// Every %XX (two hex digits) as its byte; any other "%" stays as it is.
std::string Unescaped(std::string_view text) {
    std::string bytes;
    bytes.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size()) {
            const int high = HexValue(text[i + 1]);
            const int low = HexValue(text[i + 2]);
            if (high >= 0 && low >= 0) {
                bytes += static_cast<char>(high * 16 + low);
                i += 2;
                continue;
            }
        }
        bytes += text[i];
    }
    return bytes;
}

#ifndef _WIN32
// Whether cleaning would give the path back unchanged: it begins with one "/", and no part between
// separators is empty (no "//", no "/" at the end), "." or "..".
bool IsAbsoluteAndClean(std::string_view path) {
    if (path.size() < 2 || path[0] != '/') return false;
    for (std::size_t start = 1; start <= path.size();) {
        const std::size_t end = std::min(path.find('/', start), path.size());
        const std::string_view part = path.substr(start, end - start);
        if (part.empty() || part == "." || part == "..") return false;
        start = end + 1;
    }
    return true;
}
#endif

}  // namespace

std::string IndexTextOfPath(std::string_view pathBytes) {
    static constexpr char Hex[] = "0123456789ABCDEF";
    std::string text;
    text.reserve(pathBytes.size());
    for (std::size_t i = 0; i < pathBytes.size();) {
        const std::size_t length = ValidSequenceAt(pathBytes, i);
        if (length == 0 || pathBytes[i] == '%') {
            const auto byte = static_cast<unsigned char>(pathBytes[i]);
            text += '%';
            text += Hex[byte >> 4];
            text += Hex[byte & 0xF];
            ++i;
        } else {
            text.append(pathBytes.substr(i, length));
            i += length;
        }
    }
    return text;
}

std::string PathOfIndexText(std::string_view text) {
    if (text.find('%') == std::string_view::npos) return std::string(text);
    std::string bytes = Unescaped(text);
    if (IndexTextOfPath(bytes) == text) return bytes;
    return std::string(text);
}

std::string PathForDisplay(std::string_view pathBytes) {
    std::string shown;
    shown.reserve(pathBytes.size());
    for (std::size_t i = 0; i < pathBytes.size();) {
        const std::size_t length = ValidSequenceAt(pathBytes, i);
        if (length == 0) {
            shown += "\xEF\xBF\xBD";
            ++i;
        } else {
            shown.append(pathBytes.substr(i, length));
            i += length;
        }
    }
    return shown;
}

std::string AbsoluteCleanPath(const std::string& pathBytes) {
#ifndef _WIN32
    // The usual case, a path that a folder's listing gave: already absolute and clean, which a scan
    // tells at a fraction of what cleaning costs (a run over many files cleans every path).
    if (IsAbsoluteAndClean(pathBytes)) return pathBytes;
#endif
    std::error_code error;  // no working folder: the path is kept relative
    std::filesystem::path path = std::filesystem::absolute(PathFromUtf8(pathBytes), error);
    if (error) path = PathFromUtf8(pathBytes);
    path = path.lexically_normal();
    // "dir/.." cleans to "dir/": a file's path never ends in a separator.
    if (path.has_parent_path() && !path.has_filename()) path = path.parent_path();
    return Utf8FromPath(path);
}

namespace {

#ifndef _WIN32
// The system's resolution of a path, none when some part of it does not exist or cannot be reached.
std::optional<std::string> Resolved(const std::string& path) {
    const std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(path.c_str(), nullptr), &std::free);
    if (!resolved) return std::nullopt;
    return std::string(resolved.get());
}
#endif

}  // namespace

std::string CanonicalPath(const std::string& pathBytes) {
    std::string clean = AbsoluteCleanPath(pathBytes);
#ifndef _WIN32
    const std::size_t slash = clean.rfind('/');
    if (slash == std::string::npos || clean.size() < 2) return clean;
    const std::string folder = slash == 0 ? std::string("/") : clean.substr(0, slash);
    const std::string name = clean.substr(slash + 1);
    struct stat st {};
    if (::lstat(clean.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
        if (const std::optional<std::string> whole = Resolved(clean)) return *whole;
    }
    // A run over a folder's files resolves the same folder again and again: the last one is kept
    // while its name still leads to the same folder (one stat instead of a look at every part).
    thread_local std::string lastFolder, lastResolved;
    thread_local dev_t lastDevice = 0;
    thread_local ino_t lastInode = 0;
    struct stat folderStat {};
    if (::stat(folder.c_str(), &folderStat) != 0) return clean;
    if (folder != lastFolder || folderStat.st_dev != lastDevice || folderStat.st_ino != lastInode) {
        const std::optional<std::string> resolved = Resolved(folder);
        if (!resolved) return clean;
        lastFolder = folder;
        lastResolved = *resolved;
        lastDevice = folderStat.st_dev;
        lastInode = folderStat.st_ino;
    }
    return lastResolved == "/" ? "/" + name : lastResolved + "/" + name;
#else
    return clean;
#endif
}
