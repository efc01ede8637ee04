// The section "Fhir"'s connection settings, read with the settings file's reader and checked when read.
#include "fhir/fhir_connection.h"

#include "files/ini_file.h"

#include <charconv>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace {

// Gathers the connection values from the settings file, a command's override and the environment
// into one FhirConnection, checking each before it is stored. ReadFhirConnection drives the rest:
// a helper either returns the value to store or throws FhirSettingsError, so the first bad value
// ends the reading and no half-filled connection gets out. A setting that is empty skips its check
// and leaves the field at its default. CheckedServerUrl and CheckedToken stand outside the unnamed
// namespace, so other code can apply the same rules.
bool Blank(char ch) {
    return ch == ' ' || ch == '\t' || ch == '\r' || ch == '\n';
}

// Narrows a half-open range from both ends: " ab\n" gives begin 1 and end 3, so "ab". Text of
// blanks alone ends with begin equal to end and gives an empty string.
std::string Trimmed(const std::string& text) {
    std::size_t begin = 0, end = text.size();
    while (begin < end && Blank(text[begin])) ++begin;
    while (end > begin && Blank(text[end - 1])) --end;
    return text.substr(begin, end - begin);
}

bool LowerStartsWith(const std::string& text, std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        char ch = text[i];
        if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
        if (ch != prefix[i]) return false;
    }
    return true;
}

int CheckedTimeout(const std::string& text) {
    int seconds = 0;
    // from_chars skips no white space and reports overflow in ec; comparing `end` refuses trailing
    // text, so "30s" fails although 30 was read.
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), seconds);
    if (ec != std::errc() || end != text.data() + text.size() || seconds < 1 || seconds > 3600)
        throw FhirSettingsError("[Fhir] Timeout " + QuotedSetting(text) +
                                " is not a number of seconds from 1 to 3600");
    return seconds;
}

// The status of a settings file, refused (naming the key) when it is missing or no regular file.
std::filesystem::file_status CheckedFile(const std::string& path, const std::string& key) {
    std::error_code ec;
    const std::filesystem::file_status status = std::filesystem::status(path, ec);
    if (ec) throw FhirSettingsError("[Fhir] " + key + " \"" + path + "\" cannot be read: " + ec.message());
    if (!std::filesystem::is_regular_file(status))
        throw FhirSettingsError("[Fhir] " + key + " \"" + path + "\" is not a file");
    return status;
}

std::string CheckedCaFile(const std::string& path) {
    CheckedFile(path, "CaFile");
    // Opening the file is the whole test: its contents are not looked at here, and the temporary
    // stream closes again at once.
    if (!std::ifstream(path, std::ios::binary))
        throw FhirSettingsError("[Fhir] CaFile \"" + path + "\" cannot be read");
    return path;
}

// A token file must be the owner's alone: anyone else who can read it could act as the clinic.
std::string TokenFromFile(const std::string& path) {
    [[maybe_unused]] const std::filesystem::file_status status = CheckedFile(path, "TokenFile");
#ifndef _WIN32
    // (On Windows the file's access list decides, which these permissions do not show.)
    using std::filesystem::perms;
    // Any bit for group or others refuses the file, not the read bit alone: 0640 fails, 0600 and
    // 0400 pass.
    if ((status.permissions() & (perms::group_all | perms::others_all)) != perms::none)
        throw FhirSettingsError("[Fhir] TokenFile \"" + path +
                                "\" may be read by others; allow its owner alone (chmod 600)");
#endif
    std::ifstream in(path, std::ios::binary);
    if (!in) throw FhirSettingsError("[Fhir] TokenFile \"" + path + "\" cannot be read");
    std::string raw;
    // A token is short; a large file is not one, and is not read whole.
    raw.resize(16384);
    // A file shorter than the buffer sets eof, and gcount says how much arrived. One of exactly
    // 16384 bytes fills the buffer without reaching eof and is refused, so 16383 bytes is the most
    // accepted.
    in.read(raw.data(), static_cast<std::streamsize>(raw.size()));
    raw.resize(static_cast<std::size_t>(in.gcount()));
    if (!in.eof()) throw FhirSettingsError("[Fhir] TokenFile \"" + path + "\" is too large for a token");
    return CheckedToken(raw, "[Fhir] TokenFile \"" + path + "\"");
}

}  // namespace

std::string CheckedServerUrl(const std::string& url, const std::string& name) {
    const bool https = LowerStartsWith(url, "https://");
    if (!https && !LowerStartsWith(url, "http://"))
        throw FhirSettingsError(name + " " + QuotedSetting(url) + " is not an http or https URL");
    for (const char ch : url) {
        const auto b = static_cast<unsigned char>(ch);
        // Leaves '!' (0x21) to '~' (0x7e); the space (0x20) and DEL (0x7f) fall just outside.
        if (b <= 0x20 || b >= 0x7f)
            throw FhirSettingsError(name + " " + QuotedSetting(url) +
                                    " holds white space or a character a URL cannot hold as it is");
        if (ch == '?' || ch == '#')
            throw FhirSettingsError(name + " " + QuotedSetting(url) +
                                    " must be a base URL, without '?' or '#'");
    }
    const std::size_t hostStart = url.find("://") + 3;
    if (hostStart >= url.size() || url[hostStart] == '/' || url[hostStart] == ':' || url[hostStart] == '@')
        throw FhirSettingsError(name + " " + QuotedSetting(url) + " names no server");
    // An '@' is refused anywhere after the scheme, in the path too.
    if (url.find('@', hostStart) != std::string::npos)
        throw FhirSettingsError(
            name + " holds a user name (not shown, it may hold a password); give the token in TokenFile or " +
            FhirTokenVariable);
    std::string base = url;
    while (base.back() == '/') base.pop_back();
    return base;
}

std::string CheckedToken(const std::string& raw, const std::string& source) {
    // Trimming comes first so that the line end closing a token file does no harm; white space
    // inside the token remains and is refused below.
    const std::string token = Trimmed(raw);
    if (token.empty()) throw FhirSettingsError(source + " holds no token");
    // Visible ASCII only: anything else could end the Authorization header or add another.
    for (const char ch : token) {
        const auto b = static_cast<unsigned char>(ch);
        if (b <= 0x20 || b >= 0x7f)
            throw FhirSettingsError(source +
                                    " holds a token with white space or characters other than "
                                    "visible ASCII");
    }
    return token;
}

FhirConnection ReadFhirConnection(const std::string& iniPath, const std::string& serverOverride) {
    const IniFile ini = IniFile::Read(iniPath);
    FhirConnection c;
    // With an override the file's ServerUrl is not even looked up, so a bad one there does not
    // matter.
    if (!serverOverride.empty()) {
        c.ServerUrl = CheckedServerUrl(serverOverride, "--server");
    } else {
        const std::string url = ini.String("Fhir", "ServerUrl", "");
        if (!url.empty()) c.ServerUrl = CheckedServerUrl(url, "[Fhir] ServerUrl");
    }
    const std::string timeout = ini.String("Fhir", "Timeout", "");
    if (!timeout.empty()) c.TimeoutSeconds = CheckedTimeout(timeout);
    const std::string ca = ini.String("Fhir", "CaFile", "");
    if (!ca.empty()) c.CaFile = CheckedCaFile(ca);
    const char* fromEnvironment = std::getenv(FhirTokenVariable);
    const std::string tokenFile = ini.String("Fhir", "TokenFile", "");
    // The null test must precede the dereference. When the variable wins, TokenFile is neither
    // opened nor checked; with neither given, Token stays empty.
    if (fromEnvironment != nullptr && *fromEnvironment != '\0')
        c.Token = CheckedToken(fromEnvironment, std::string("The environment variable ") + FhirTokenVariable);
    else if (!tokenFile.empty())
        c.Token = TokenFromFile(tokenFile);
    return c;
}
