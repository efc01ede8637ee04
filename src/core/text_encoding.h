// Windows-1252 <-> UTF-8 conversion for the record's texts; every one of the 256 byte values round-trips.
#pragma once

#include <optional>
#include <string>
#include <string_view>

// Each byte becomes its character; the five bytes Windows-1252 leaves unassigned (0x81, 0x8D, 0x8F,
// 0x90, 0x9D) become U+0081 ... U+009D, so that converting back restores them.
std::string Utf8FromWindows1252(std::string_view bytes);

struct EncodeResult {
    std::string Bytes;                 // the Windows-1252 text (valid when Ok)
    bool Ok = true;
    char32_t Unencodable = 0;          // the first character Windows-1252 cannot hold, when not Ok
};
// Converts UTF-8 text; invalid UTF-8 or a character outside Windows-1252 makes the result not Ok.
EncodeResult Windows1252FromUtf8(std::string_view utf8);

// The byte for one character, or nothing when Windows-1252 cannot hold it.
std::optional<unsigned char> Windows1252Byte(char32_t ch);
// The character of one byte.
char32_t CharacterOfWindows1252(unsigned char byte);
