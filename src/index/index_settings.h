// Where the patient index lives: the section "Database" of the settings file.
#pragma once

#include <string>

// Where the index lives, as "KESTO2.INI" names it in its section "Database".
struct IndexSettings {
    enum class Kind { Sqlite, Postgres };
    Kind Driver = Kind::Sqlite;
    std::string SqliteFile;  // Sqlite: "KESTO2.sqlite" beside the INI file
    std::string Host;        // Postgres: server, port, database and user; the password comes from libpq
    int Port = 5432;
    std::string Name;
    std::string User;
};

// Reads the section "Database" of an INI file (a missing file or section means SQLite beside it).
// Section and key names may be spelled in any case and values quoted, as in any INI file. Throws
// std::runtime_error naming the file and key when Driver or Port holds something unusable, and
// IniFileError (a runtime_error too) naming the file when it exists but cannot be read.
IndexSettings ReadIndexSettings(const std::string& iniPath);
// The INI file of an installation: "KESTO2.INI" in the start folder.
std::string IniPathInFolder(const std::string& startFolder);
