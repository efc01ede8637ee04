// A small INI reader and writer: values are kept byte for byte, so a Windows path like C:\Data\ survives.
#include "files/ini_file.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <vector>

namespace {

std::string Trim(const std::string& text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return "";
    const auto last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last - first + 1);
}

bool SameIgnoringCase(const std::string& a, const std::string& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

// The section name of a "[name]" line, or nothing.
bool SectionOf(const std::string& line, std::string& name) {
    const std::string trimmed = Trim(line);
    if (trimmed.size() < 2 || trimmed.front() != '[' || trimmed.back() != ']') return false;
    name = Trim(trimmed.substr(1, trimmed.size() - 2));
    return true;
}

// The key and value of a "key=value" line, or nothing.
bool EntryOf(const std::string& line, std::string& key, std::string& value) {
    const std::string trimmed = Trim(line);
    if (trimmed.empty() || trimmed.front() == ';') return false;
    const auto equals = trimmed.find('=');
    if (equals == std::string::npos) return false;
    key = Trim(trimmed.substr(0, equals));
    value = Trim(trimmed.substr(equals + 1));
    return true;
}

std::vector<std::string> ReadLines(const std::string& filePath) {
    std::vector<std::string> lines;
    std::ifstream in(filePath, std::ios::binary);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

}  // namespace

std::string ReadIniString(const std::string& filePath, const std::string& section, const std::string& key,
                          const std::string& defaultValue) {
    bool inSection = false;
    for (const std::string& line : ReadLines(filePath)) {
        std::string name, value;
        if (SectionOf(line, name)) {
            inSection = SameIgnoringCase(name, section);
        } else if (inSection && EntryOf(line, name, value) && SameIgnoringCase(name, key)) {
            return value;
        }
    }
    return defaultValue;
}

void WriteIniString(const std::string& filePath, const std::string& section, const std::string& key,
                    const std::string& value) {
    std::vector<std::string> lines = ReadLines(filePath);
    const std::string entry = key + "=" + value;
    bool inSection = false, written = false;
    std::size_t sectionEnd = lines.size();  // where to add the key when the section lacks it
    bool sectionFound = false;
    for (std::size_t i = 0; i < lines.size() && !written; ++i) {
        std::string name, old;
        if (SectionOf(lines[i], name)) {
            if (inSection) {
                sectionEnd = i;
                break;
            }
            inSection = SameIgnoringCase(name, section);
            if (inSection) sectionFound = true;
        } else if (inSection && EntryOf(lines[i], name, old) && SameIgnoringCase(name, key)) {
            lines[i] = name + "=" + value;  // the key keeps the spelling the file gave it
            written = true;
        }
    }
    if (!written) {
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
    std::ostringstream text;
    for (const std::string& line : lines) text << line << "\r\n";

    const std::string temporary = filePath + ".tmp";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out << text.str();
        out.flush();
        if (!out) {
            const std::string reason = std::strerror(errno);
            std::remove(temporary.c_str());
            throw std::runtime_error("Cannot write the settings file \"" + filePath + "\": " + reason);
        }
    }
    if (std::rename(temporary.c_str(), filePath.c_str()) != 0) {
        const std::string reason = std::strerror(errno);
        std::remove(temporary.c_str());
        throw std::runtime_error("Cannot write the settings file \"" + filePath + "\": " + reason);
    }
}
