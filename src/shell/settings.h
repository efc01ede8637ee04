// The settings file "KESTO2.INI" in the start folder: [Information] DataPath.
#pragma once

#include <string>

inline constexpr const char* SettingsFileName = "KESTO2.INI";

// The path of the settings file in a start folder that ends in a separator.
std::string SettingsFilePath(const std::string& startFolder);

// Reads one value; section and key match without regard to case, as INI files do. The value is taken
// as it stands (backslashes included); a missing file, section or key gives the default.
std::string ReadIniString(const std::string& filePath, const std::string& section, const std::string& key,
                          const std::string& defaultValue);
// Writes one value, keeping every other line of the file; creates the file and the section when they
// are missing. Writes a temporary file beside it and renames it over the old one; throws
// std::runtime_error naming the file when that fails.
void WriteIniString(const std::string& filePath, const std::string& section, const std::string& key,
                    const std::string& value);

// DataPath from the settings file (default the start folder).
void ReadSettings();
// DataPath into the settings file.
void WriteSettings();
