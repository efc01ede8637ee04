// A small INI reader and writer: values are kept byte for byte, so a Windows path like C:\Data\ survives.
#include "files/ini_file.h"

#include "files/atomic_file.h"
#include "files/file_system.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>

#ifdef _WIN32
#include <filesystem>
#include <system_error>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

constexpr std::string_view Blanks = " \t";

std::string_view Trim(std::string_view text) {
    const auto first = text.find_first_not_of(Blanks);
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(Blanks) - first + 1);
}

bool SameIgnoringCase(std::string_view a, std::string_view b) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) { return lower(x) == lower(y); });
}

// The section name of a "[name]" line (anything after the bracket is ignored), or nothing.
std::optional<std::string_view> SectionOf(std::string_view line) {
    const std::string_view trimmed = Trim(line);
    const auto close = trimmed.find(']');
    if (trimmed.empty() || trimmed.front() != '[' || close == std::string_view::npos) return std::nullopt;
    return Trim(trimmed.substr(1, close - 1));
}

struct Entry {
    std::string_view Key, Value;
};

// The key and value of a "key=value" line, or nothing (blank lines, comments, stray text).
std::optional<Entry> EntryOf(std::string_view line) {
    const std::string_view trimmed = Trim(line);
    if (trimmed.empty() || trimmed.front() == ';' || trimmed.front() == '[') return std::nullopt;
    const auto equals = trimmed.find('=');
    if (equals == std::string_view::npos) return std::nullopt;
    std::string_view value = Trim(trimmed.substr(equals + 1));
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
        value = value.substr(1, value.size() - 2);
    return Entry{Trim(trimmed.substr(0, equals)), value};
}

}  // namespace

std::string QuotedSetting(std::string_view value) {
    constexpr std::size_t Longest = 80;
    std::string quoted = "\"";
    std::size_t characters = 0;
    for (std::size_t i = 0; i < value.size(); ++i) {
        const auto byte = static_cast<unsigned char>(value[i]);
        // A UTF-8 continuation byte belongs to the character before it.
        if ((byte & 0xC0) != 0x80 && characters++ == Longest) return quoted + "\"...";
        if (byte == '\t') {
            quoted += "\\t";
        } else if (byte == '\n') {
            quoted += "\\n";
        } else if (byte == '\r') {
            quoted += "\\r";
        } else if (byte < 0x20 || byte == 0x7F) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02x", byte);
            quoted += escaped;
        } else {
            quoted += value[i];
        }
    }
    return quoted + "\"";
}

namespace {

[[noreturn]] void Fail(const std::string& what, const std::string& filePath, const std::string& reason) {
    throw IniFileError(what + " the settings file \"" + filePath + "\": " + reason + ".");
}

// The whole file's bytes. Only a regular file is read: a FIFO or a device could block or never end,
// so it is refused by name. A missing file reads as empty.
std::string ReadWholeFile(const std::string& filePath) {
    std::string text;
    char buffer[16 * 1024];
#ifdef _WIN32
    // The name is UTF-8, as the writer takes it: widened, not read in the ANSI code page.
    const std::filesystem::path path = PathFromUtf8(filePath);
    std::error_code ec;
    const std::filesystem::file_status status = std::filesystem::status(path, ec);
    if (!std::filesystem::exists(status)) return text;
    if (!std::filesystem::is_regular_file(status)) Fail("Cannot read", filePath, "it is not a regular file");
    std::FILE* file = _wfopen(path.c_str(), L"rb");
    if (file == nullptr) Fail("Cannot read", filePath, std::strerror(errno));
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, file)) > 0;) text.append(buffer, n);
    const bool failed = std::ferror(file) != 0;
    const int error = errno;
    std::fclose(file);
    if (failed) Fail("Cannot read", filePath, std::strerror(error));
#else
    // Opened without waiting (a FIFO would wait for a writer), then looked at before any read.
    const int fd = open(filePath.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT) return text;
        Fail("Cannot read", filePath, std::strerror(errno));
    }
    struct stat status {};
    if (fstat(fd, &status) != 0) {
        const int error = errno;
        close(fd);
        Fail("Cannot read", filePath, std::strerror(error));
    }
    if (!S_ISREG(status.st_mode)) {
        close(fd);
        Fail("Cannot read", filePath, "it is not a regular file");
    }
    ssize_t n;
    while ((n = read(fd, buffer, sizeof buffer)) > 0 || (n < 0 && errno == EINTR))
        if (n > 0) text.append(buffer, static_cast<std::size_t>(n));
    const int error = errno;
    close(fd);
    if (n < 0) Fail("Cannot read", filePath, std::strerror(error));
#endif
    return text;
}

constexpr std::string_view ByteOrderMark = "\xEF\xBB\xBF";

// The whole file as lines without their ends (LF or CR LF), a UTF-8 byte order mark taken off and told.
std::vector<std::string> ReadLines(const std::string& filePath, bool& byteOrderMark) {
    const std::string text = ReadWholeFile(filePath);
    std::vector<std::string> lines;
    byteOrderMark = text.starts_with(ByteOrderMark);
    std::size_t start = byteOrderMark ? ByteOrderMark.size() : 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::size_t cut = end;
        if (cut > start && text[cut - 1] == '\r') --cut;
        lines.emplace_back(text, start, cut - start);
        start = end + 1;
    }
    return lines;
}

// A value as the reader will give it back: quoted when blanks at its ends or quotes around it would
// otherwise be taken off.
std::string Encoded(const std::string& value) {
    const bool blankEnd = !value.empty() && (Blanks.find(value.front()) != std::string_view::npos ||
                                             Blanks.find(value.back()) != std::string_view::npos);
    const bool quoted = value.size() >= 2 && value.front() == '"' && value.back() == '"';
    return blankEnd || quoted ? "\"" + value + "\"" : value;
}

void CheckWritable(const std::string& filePath, const std::string& section, const std::string& key,
                   const std::string& value) {
    const auto breaks = [](const std::string& s) { return s.find_first_of("\r\n") != std::string::npos; };
    const auto spaced = [](const std::string& s) { return s.empty() || Trim(s).size() != s.size(); };
    if (breaks(section) || spaced(section) || section.find(']') != std::string::npos)
        Fail("Cannot write", filePath, "the section name \"" + section + "\" cannot be held in an INI file");
    if (breaks(key) || spaced(key) || key.find('=') != std::string::npos || key.front() == ';' ||
        key.front() == '[')
        Fail("Cannot write", filePath, "the key \"" + key + "\" cannot be held in an INI file");
    if (breaks(value)) Fail("Cannot write", filePath, "the value of \"" + key + "\" holds a line break");
}

}  // namespace

IniFile IniFile::Read(const std::string& filePath) {
    IniFile file;
    file.lines_ = ReadLines(filePath, file.byteOrderMark_);
    return file;
}

std::string IniFile::String(std::string_view section, std::string_view key,
                            const std::string& defaultValue) const {
    bool inSection = false;
    for (const std::string& line : lines_) {
        if (const auto name = SectionOf(line)) {
            inSection = SameIgnoringCase(*name, section);
        } else if (const auto entry = EntryOf(line);
                   inSection && entry && SameIgnoringCase(entry->Key, key)) {
            return std::string(entry->Value);
        }
    }
    return defaultValue;
}

std::string ReadIniString(const std::string& filePath, const std::string& section, const std::string& key,
                          const std::string& defaultValue) {
    return IniFile::Read(filePath).String(section, key, defaultValue);
}

void WriteIniString(const std::string& filePath, const std::string& section, const std::string& key,
                    const std::string& value) {
    CheckWritable(filePath, section, key, value);
    const IniFile old = IniFile::Read(filePath);
    std::vector<std::string> lines = old.lines_;
    bool inSection = false, written = false, sectionFound = false;
    std::size_t sectionEnd = lines.size();  // where to add the key when the section lacks it
    for (std::size_t i = 0; i < lines.size() && !written; ++i) {
        if (const auto name = SectionOf(lines[i])) {
            if (inSection) {
                sectionEnd = i;
                break;
            }
            inSection = SameIgnoringCase(*name, section);
            sectionFound = sectionFound || inSection;
        } else if (const auto entry = EntryOf(lines[i]);
                   inSection && entry && SameIgnoringCase(entry->Key, key)) {
            lines[i] = std::string(entry->Key) + "=" + Encoded(value);  // the key keeps the file's spelling
            written = true;
        }
    }
    if (!written) {
        const std::string entry = key + "=" + Encoded(value);
        if (sectionFound) {
            // Before the blank lines that end the section.
            while (sectionEnd > 0 && Trim(lines[sectionEnd - 1]).empty()) --sectionEnd;
            lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(sectionEnd), entry);
        } else {
            if (!lines.empty() && !Trim(lines.back()).empty()) lines.emplace_back();
            lines.push_back("[" + section + "]");
            lines.push_back(entry);
        }
    }
    // The mark stays: the file is still the UTF-8 text it was, and a second write changes no byte.
    std::string text = old.byteOrderMark_ ? std::string(ByteOrderMark) : std::string();
    for (const std::string& line : lines) text += line + "\r\n";

    try {
        WriteFileAtomically(PathFromUtf8(filePath), text);
    } catch (const FileWriteError& e) {
        Fail("Cannot write", filePath, e.Reason());
    }
}
