// The settings file "KESTO2.INI" in the start folder: [Information] DataPath.
#pragma once

#include "files/ini_file.h"

#include <string>

inline constexpr const char* SettingsFileName = "KESTO2.INI";

// The path of the settings file in a start folder that ends in a separator.
std::string SettingsFilePath(const std::string& startFolder);

// DataPath from the settings file (default the start folder). Throws IniFileError naming the file when
// it exists but cannot be read (or is no regular file); DataPath is then the start folder.
void ReadSettings();
// DataPath into the settings file; throws IniFileError naming it when that fails.
void WriteSettings();
