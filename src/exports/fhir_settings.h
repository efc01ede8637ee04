// The FHIR export's settings: the section "Fhir" of the settings file.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

// Our own defaults, for a clinic that has set nothing.
inline constexpr const char* DefaultIdentifierSystem = "urn:kesto:subject-id";
inline constexpr const char* DefaultVisitIdentifierSystem = "urn:kesto:visit";
inline constexpr const char* DefaultCanonicalBase = "https://kesto.example.org/fhir";

struct FhirSettings {
    std::string IdentifierSystem = DefaultIdentifierSystem;  // the system of the Patient's identifier
    // The system of the identifiers that name a visit's QuestionnaireResponse and Observations.
    std::string VisitIdentifierSystem = DefaultVisitIdentifierSystem;
    std::string CanonicalBase = DefaultCanonicalBase;  // the Questionnaires' urls start with it
};

// A value of the section that cannot be used; the text names the file and the key.
class FhirSettingsError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// Reads "IdentifierSystem", "VisitIdentifierSystem" and "CanonicalBase" of the section "Fhir" (a missing
// file, section or key, or an empty value, gives the default); a slash at the end of the base is dropped.
// Throws FhirSettingsError when a system is no absolute URI or the base no http or https URL.
FhirSettings ReadFhirSettings(const std::string& iniPath);

// The checks ReadFhirSettings makes: an absolute URI ("scheme:rest"), and an http or https URL with a
// host, neither holding white space or control characters.
bool IsAbsoluteUri(std::string_view text);
bool IsHttpUrl(std::string_view text);
