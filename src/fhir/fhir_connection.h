// Where the FHIR server is and how to reach it: the connection part of the section "Fhir".
#pragma once

#include "exports/fhir_settings.h"  // FhirSettingsError, which a bad connection setting throws too

#include <string>

inline constexpr int DefaultFhirTimeoutSeconds = 30;
inline constexpr const char* FhirTokenVariable = "KESTO_FHIR_TOKEN";

struct FhirConnection {
    std::string ServerUrl;  // the server's base URL, http or https, no slash at the end; empty: not set
    std::string CaFile;     // certificate authorities to trust instead of the system's; empty: the system's
    int TimeoutSeconds = DefaultFhirTimeoutSeconds;
    // The bearer token, or empty. Never printed, logged or written anywhere.
    std::string Token;
};

// Reads ServerUrl, TokenFile, CaFile and Timeout of the section "Fhir" with the settings file's one
// reader; a missing file, section or key gives the default. Every value is checked here, so a bad one
// is refused before anything is sent: ServerUrl an http or https URL with a host, no white space,
// query or fragment; Timeout whole seconds from 1 to 3600; CaFile a readable file; TokenFile a regular
// file that only its owner may read, holding one token of visible ASCII. The environment variable
// KESTO_FHIR_TOKEN, when set and not empty, is the token instead of TokenFile's. `serverOverride`
// (a command's --server) replaces ServerUrl and is checked alike. Throws FhirSettingsError.
FhirConnection ReadFhirConnection(const std::string& iniPath, const std::string& serverOverride = {});

// Checks one server URL as ReadFhirConnection does and returns it without a slash at the end; `name`
// is what the message calls it ("ServerUrl", "--server").
std::string CheckedServerUrl(const std::string& url, const std::string& name);

// Checks and returns a token as read from a file or the environment (blanks and line ends around it
// dropped); `source` names where it came from for the message, which never quotes the token.
std::string CheckedToken(const std::string& raw, const std::string& source);
