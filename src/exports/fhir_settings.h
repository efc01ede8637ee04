// The FHIR export's settings: the section "Fhir" of the settings file.
#pragma once

#include <string>

// Our own defaults, for a clinic that has set nothing.
inline constexpr const char* DefaultIdentifierSystem = "urn:kesto:subject-id";
inline constexpr const char* DefaultCanonicalBase = "https://kesto.example.org/fhir";

struct FhirSettings {
    std::string IdentifierSystem = DefaultIdentifierSystem;  // the system of the Patient's identifier
    std::string CanonicalBase = DefaultCanonicalBase;        // the Questionnaires' urls start with it
};

// Reads "IdentifierSystem" and "CanonicalBase" of the section "Fhir" (a missing file, section or key,
// or an empty value, gives the default); a slash at the end of the base is dropped.
FhirSettings ReadFhirSettings(const std::string& iniPath);
