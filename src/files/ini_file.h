// INI files as Windows writes them: sections in brackets, one key=value per line.
#pragma once

#include <string>

// Reads one value; section and key match without regard to case, as INI files do. The value is taken
// as it stands (backslashes included); a missing file, section or key gives the default.
std::string ReadIniString(const std::string& filePath, const std::string& section, const std::string& key,
                          const std::string& defaultValue);
// Writes one value, keeping every other line of the file; creates the file and the section when they
// are missing. Writes a temporary file beside it and renames it over the old one; throws
// std::runtime_error naming the file when that fails.
void WriteIniString(const std::string& filePath, const std::string& section, const std::string& key,
                    const std::string& value);
