// Windows-1252 <-> UTF-8 conversion for the record's texts, and the one check for well-formed UTF-8.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

// Each byte becomes its character; the five bytes Windows-1252 leaves unassigned (0x81, 0x8D, 0x8F,
// 0x90, 0x9D) become U+0081 ... U+009D, so that converting back restores them.
std::string Utf8FromWindows1252(std::string_view bytes);

struct EncodeResult {
    std::string Bytes;  // the Windows-1252 text (valid when Ok)
    bool Ok = true;
    char32_t Unencodable = 0;  // the first character Windows-1252 cannot hold, when not Ok
};
// Converts UTF-8 text; invalid UTF-8 or a character outside Windows-1252 makes the result not Ok.
EncodeResult Windows1252FromUtf8(std::string_view utf8);

// UTF-8 text as Windows-1252 bytes for a canvas: a character the code page cannot hold, and each byte
// that is not part of well-formed UTF-8, becomes "?"; a byte order mark in front is dropped.
std::string PrintableText(std::string_view utf8);

// The byte for one character, or nothing when Windows-1252 cannot hold it.
std::optional<unsigned char> Windows1252Byte(char32_t ch);
// The character of one byte.
char32_t CharacterOfWindows1252(unsigned char byte);

// Appends the UTF-8 bytes of one character (at most U+10FFFF; not a surrogate).
void AppendUtf8(std::string& out, char32_t c);

// The length (1 to 4) of the well-formed UTF-8 sequence that starts at byte i of s, or 0 where the
// bytes there are not well-formed: a stray continuation byte, an overlong form, a surrogate, a value
// above U+10FFFF, or a sequence cut short. i must lie inside s.
std::size_t Utf8SequenceLength(std::string_view s, std::size_t i);

// The text with every byte that is not part of well-formed UTF-8 replaced by U+FFFD, for showing or
// exporting a name (a path may hold any bytes).
std::string ValidUtf8(std::string_view bytes);
