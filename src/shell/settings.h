// The settings file "KESTO2.INI" in the start folder: [Information] DataPath.
#pragma once

#include "files/ini_file.h"

#include <string>

inline constexpr const char* SettingsFileName = "KESTO2.INI";

// The path of the settings file in a start folder that ends in a separator.
std::string SettingsFilePath(const std::string& startFolder);

// DataPath from the settings file (default the start folder).
void ReadSettings();
// DataPath into the settings file.
void WriteSettings();
