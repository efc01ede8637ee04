// The section "Fhir" of the settings file, read with the same INI reader as the rest of it and checked.
#include "exports/fhir_settings.h"

#include "files/ini_file.h"

namespace {

// Reads the FHIR identifier systems and the canonical base from the settings file and refuses
// values that cannot serve as URIs. ReadFhirSettings starts from the defaults in FhirSettings and
// replaces one only when its key has a value, passing that value through Checked first. Checked
// picks IsAbsoluteUri or IsHttpUrl and throws on a failure, so the first bad value ends the
// reading and no partly filled settings come back.
bool IsAsciiLetter(char ch) {
    return (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z');
}

// White space, control characters and the bytes of non-ASCII characters: a URI holds none of them
// (a server would read such a system or url differently from the one we wrote).
bool HasNoUriBreakers(std::string_view text) {
    for (const char ch : text) {
        const auto b = static_cast<unsigned char>(ch);
        if (b <= 0x20 || b >= 0x7F) return false;
    }
    return true;
}

std::string Checked(const std::string& iniPath, const char* key, const std::string& value, bool url) {
    if (url ? IsHttpUrl(value) : IsAbsoluteUri(value)) return value;
    throw FhirSettingsError(iniPath + ": [Fhir] " + key + " " + QuotedSetting(value) + " is not " +
                            (url ? "an http or https URL" : "an absolute URI (such as urn:oid:1.2.3)") +
                            "; correct or remove it.");
}

}  // namespace

bool IsAbsoluteUri(std::string_view text) {
    const auto colon = text.find(':');
    // Both sides of the first colon must hold something, so "urn:" and ":visit" fail.
    if (colon == std::string_view::npos || colon == 0 || colon + 1 == text.size()) return false;
    if (!IsAsciiLetter(text[0]) || !HasNoUriBreakers(text)) return false;
    for (const char ch : text.substr(0, colon))
        if (!IsAsciiLetter(ch) && !(ch >= '0' && ch <= '9') && ch != '+' && ch != '-' && ch != '.')
            return false;
    return true;
}

bool IsHttpUrl(std::string_view text) {
    if (!HasNoUriBreakers(text)) return false;
    std::string lower(text.substr(0, 8));
    for (char& ch : lower)
        if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
    const std::size_t schemeLength = lower.rfind("https://", 0) == 0  ? 8
                                     : lower.rfind("http://", 0) == 0 ? 7
                                                                      : 0;
    if (schemeLength == 0) return false;
    const std::string_view rest = text.substr(schemeLength);
    const std::string_view host = rest.substr(0, rest.find_first_of("/?#"));
    return !host.empty() && host.find('@') == std::string_view::npos;
}

FhirSettings ReadFhirSettings(const std::string& iniPath) {
    const IniFile ini = IniFile::Read(iniPath);
    FhirSettings settings;
    if (const std::string system = ini.String("Fhir", "IdentifierSystem", ""); !system.empty())
        settings.IdentifierSystem = Checked(iniPath, "IdentifierSystem", system, false);
    if (const std::string system = ini.String("Fhir", "VisitIdentifierSystem", ""); !system.empty())
        settings.VisitIdentifierSystem = Checked(iniPath, "VisitIdentifierSystem", system, false);
    std::string base = ini.String("Fhir", "CanonicalBase", "");
    while (!base.empty() && base.back() == '/') base.pop_back();
    if (!base.empty()) settings.CanonicalBase = Checked(iniPath, "CanonicalBase", base, true);
    return settings;
}
