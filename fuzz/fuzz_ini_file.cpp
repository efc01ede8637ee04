// Fuzz target: a value written to an INI file of any content reads back the same, and nothing else changes.
//
// The input: section, key and value to write, then the section and key of another entry to watch,
// each ended by a backslash and any other byte (a doubled backslash is one backslash), then the
// file's old content as it stands.
//
// What an INI line cannot hold, which the writer must refuse (and only that): a line break anywhere
// (a line is the unit of the format); an empty section name or key, or one with blanks at either end
// (readers trim them); a "]" in a section name (it ends the name); in a key, an "=" (it ends the key),
// a leading ";" (a comment) or a leading "[" (a section line). Any other value reads back as written,
// blanks at its ends and double quotes around it included.
#include "files/ini_file.h"
#include "fuzz_support.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cctype>
#include <cstdint>
#include <filesystem>
#include <string>

using fuzz::Check;

namespace {

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}
bool HasLineBreak(const std::string& s) {
    return s.find_first_of("\r\n") != std::string::npos;
}
bool IsPlainName(const std::string& s) {
    return !s.empty() && !IsBlank(s.front()) && !IsBlank(s.back()) && !HasLineBreak(s);
}

bool SectionFits(const std::string& s) {
    return IsPlainName(s) && s.find(']') == std::string::npos;
}
bool KeyFits(const std::string& k) {
    return IsPlainName(k) && k.find('=') == std::string::npos && k.front() != ';' && k.front() != '[';
}
bool ValueFits(const std::string& v) {
    return !HasLineBreak(v);
}

bool SameIgnoringCase(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// The same name in other letter case, as another program may spell it.
std::string SwappedCase(std::string s) {
    for (char& c : s) {
        const auto u = static_cast<unsigned char>(c);
        c = static_cast<char>(std::islower(u) ? std::toupper(u) : std::tolower(u));
    }
    return s;
}

// A default no entry can hold: it has a line break.
const std::string Missing = "\n(missing)\n";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider input(data, size);
    const std::string section = input.ConsumeRandomLengthString(200);
    const std::string key = input.ConsumeRandomLengthString(200);
    const std::string value = input.ConsumeRandomLengthString(400);
    const std::string otherSection = input.ConsumeRandomLengthString(200);
    const std::string otherKey = input.ConsumeRandomLengthString(200);
    const std::string oldContent = input.ConsumeRemainingBytesAsString();
    const bool fits = SectionFits(section) && KeyFits(key) && ValueFits(value);

    static const std::string path = fuzz::Scratch().File("KESTO2.INI");
    fuzz::WriteFileBytes(path, oldContent);
    const std::string otherBefore = ReadIniString(path, otherSection, otherKey, Missing);

    try {
        WriteIniString(path, section, key, value);
    } catch (const IniFileError& e) {
        Check(!fits, "the writer refuses a name or value an INI file can hold");
        Check(std::string(e.what()).find(path) != std::string::npos, "the refusal does not name the file");
        Check(fuzz::ReadFileBytes(path) == oldContent, "a refused write changed the file");
        Check(!std::filesystem::exists(path + ".tmp"), "a refused write left a temporary file");
        return 0;
    }
    Check(fits, "the writer accepts a name or value an INI file cannot hold");
    Check(ReadIniString(path, section, key, Missing) == value, "the value written does not read back");
    Check(ReadIniString(path, SwappedCase(section), SwappedCase(key), Missing) == value,
          "the value does not read back under another letter case");
    const bool sameEntry = SameIgnoringCase(otherSection, section) && SameIgnoringCase(otherKey, key);
    if (!sameEntry)
        Check(ReadIniString(path, otherSection, otherKey, Missing) == otherBefore,
              "the write changed another entry");

    // Writing the value again, the names spelt in other letter case, changes no byte: the writer finds
    // the entry it wrote, and the file keeps its own spelling.
    const std::string written = fuzz::ReadFileBytes(path);
    WriteIniString(path, SwappedCase(section), SwappedCase(key), value);
    Check(fuzz::ReadFileBytes(path) == written, "writing the same value again changed the file");
    return 0;
}
