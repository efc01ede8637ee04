// Reads the patient index's settings from the settings file, through the one INI reader.
#include "index/index_settings.h"

#include "files/ini_file.h"

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <stdexcept>

namespace fs = std::filesystem;

namespace {

// Changes only the ASCII letters a to z, whatever the locale, so the bytes of other UTF-8
// characters pass through unaltered.
std::string Upper(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; });
    return text;
}

}  // namespace

std::string IniPathInFolder(const std::string& startFolder) {
    return (fs::path(startFolder) / "KESTO2.INI").string();
}

IndexSettings ReadIndexSettings(const std::string& iniPath) {
    IndexSettings settings;
    std::error_code ec;
    // Made absolute first, since a bare "KESTO2.INI" has no parent folder to put the database in.
    // Set before the file is read, so the early return below already carries it.
    settings.SqliteFile =
        (fs::absolute(fs::path(iniPath), ec).parent_path() / "KESTO2.sqlite").lexically_normal().string();
    const IniFile file = IniFile::Read(iniPath);
    const auto value = [&file](const char* key) { return file.String("Database", key, ""); };

    const std::string driver = Upper(value("Driver"));
    // Returns before the server keys are read, so an unusable Port goes unnoticed while SQLite is
    // chosen.
    if (driver.empty() || driver == "SQLITE" || driver == "QSQLITE") return settings;
    if (driver != "PSQL" && driver != "QPSQL" && driver != "POSTGRESQL")
        throw std::runtime_error("The settings file \"" + iniPath +
                                 "\" names an unknown database in [Database] Driver: " +
                                 QuotedSetting(driver) + " (use SQLITE or PSQL).");
    settings.Driver = IndexSettings::Kind::Postgres;
    // An empty Host is kept as it is; PatientIndex then sets no host name on the connection.
    settings.Host = value("Host");
    settings.Name = value("Name");
    settings.User = value("User");
    if (const std::string port = value("Port"); !port.empty()) {
        int number = 0;
        const auto [end, error] = std::from_chars(port.data(), port.data() + port.size(), number);
        // Parsing stops at the first character that is no digit, so "5432x" yields 5432 and only
        // the end check refuses it; "70000" parses whole and fails the range.
        if (error != std::errc() || end != port.data() + port.size() || number < 1 || number > 65535)
            throw std::runtime_error("The settings file \"" + iniPath +
                                     "\" holds an unusable [Database] Port: " + QuotedSetting(port) + ".");
        settings.Port = number;
    }
    return settings;
}
