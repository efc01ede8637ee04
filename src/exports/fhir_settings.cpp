// The section "Fhir" of the settings file, read with the same INI reader as the rest of it.
#include "exports/fhir_settings.h"

#include "files/ini_file.h"

FhirSettings ReadFhirSettings(const std::string& iniPath) {
    FhirSettings settings;
    const std::string system = ReadIniString(iniPath, "Fhir", "IdentifierSystem", "");
    if (!system.empty()) settings.IdentifierSystem = system;
    std::string base = ReadIniString(iniPath, "Fhir", "CanonicalBase", "");
    while (!base.empty() && base.back() == '/') base.pop_back();
    if (!base.empty()) settings.CanonicalBase = base;
    return settings;
}
