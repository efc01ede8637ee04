// The settings file "KESTO2.INI" in the start folder: the data folder.
#include "shell/settings.h"

#include "core/subject_record.h"

std::string SettingsFilePath(const std::string& startFolder) {
    return startFolder + SettingsFileName;
}

void ReadSettings() {
    DataPath = StartFolder;  // stays when the file cannot be read
    DataPath = ReadIniString(SettingsFilePath(StartFolder), "Information", "DataPath", StartFolder);
}

void WriteSettings() {
    WriteIniString(SettingsFilePath(StartFolder), "Information", "DataPath", DataPath);
}
