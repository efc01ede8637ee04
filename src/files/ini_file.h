// INI files as Windows writes them: sections in brackets, one key=value per line.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

// A settings file that cannot be read or written; the text names the file.
class IniFileError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// One INI file read whole, the one reader of every setting. Section and key names match in any case;
// blanks around names and values are dropped; a value in double quotes is taken without them (so
// `DataPath = "C:\Data\"` gives C:\Data\); backslashes are kept as they stand. Lines starting with ';'
// are comments; of two equal keys in a section the first counts.
class IniFile {
  public:
    // Reads the file; a missing file reads as an empty one. Throws IniFileError when it exists but
    // cannot be read, or is not a regular file (a FIFO or a device is refused, never waited on).
    static IniFile Read(const std::string& filePath);

    // The value of a key in a section, or the default when either is missing.
    std::string String(std::string_view section, std::string_view key, const std::string& defaultValue) const;

  private:
    friend void WriteIniString(const std::string&, const std::string&, const std::string&,
                               const std::string&);
    std::vector<std::string> lines_;  // without line ends
    bool byteOrderMark_ = false;      // the file began with a UTF-8 byte order mark, which a write keeps
};

// A settings value as a message quotes it: in double quotes, control characters written as \t, \n, \r
// or \xNN (so an escape sequence cannot act on the terminal), and cut after 80 characters with "..."
// (a value of a megabyte is not echoed whole).
std::string QuotedSetting(std::string_view value);

// Reads one value (IniFile::Read and String); a missing file, section or key gives the default.
std::string ReadIniString(const std::string& filePath, const std::string& section, const std::string& key,
                          const std::string& defaultValue);
// Writes one value, keeping every other line of the file; creates the file and the section when they
// are missing. A value that the reader would change (blanks at either end, or double quotes around it)
// is written in quotes, so it reads back as written. The file is written whole by WriteFileAtomically
// (files/atomic_file.h): through a symbolic link, keeping the old file's mode and group, never half
// written. Throws IniFileError naming the file when that fails, and when a name or value cannot be
// held in an INI line (a line break, or a name the reader could not find again).
void WriteIniString(const std::string& filePath, const std::string& section, const std::string& key,
                    const std::string& value);
