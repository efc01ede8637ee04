// Windows-1252 <-> UTF-8, and well-formed UTF-8.
#include "core/text_encoding.h"

#include <array>
#include <utility>

namespace {

// Characters of the bytes 0x80..0x9F; the five unassigned bytes stand for themselves (U+0081 ...).
constexpr std::array<char32_t, 32> High = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                           0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                           0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                           0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// Decodes one UTF-8 sequence at i; returns U+FFFFFFFF for malformed input.
char32_t DecodeUtf8(std::string_view s, std::size_t& i) {
    // This call does all the checking, so the code below can read n bytes without testing bounds
    // or continuation bits.
    const std::size_t n = Utf8SequenceLength(s, i);
    if (n == 0) {
        // Stepping over one byte keeps the callers' loops moving and lets decoding resume at the
        // next byte.
        ++i;
        return 0xFFFFFFFF;
    }
    const auto b0 = static_cast<unsigned char>(s[i]);
    // For E2 82 AC, n is 3 and the mask 0x0F, so c starts as 2, becomes 0x82 and ends as 0x20AC,
    // the euro sign.
    char32_t c = n == 1 ? b0 : b0 & (0x7Fu >> n);  // the lead byte's payload: 5, 4 or 3 bits
    for (std::size_t k = 1; k < n; ++k) c = (c << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3Fu);
    i += n;
    return c;
}

// U+FFFD and U+FEFF, written out as their UTF-8 bytes.
constexpr std::string_view ReplacementCharacter = "\xEF\xBF\xBD";
constexpr std::string_view ByteOrderMark = "\xEF\xBB\xBF";

}  // namespace

// The size of c picks one to four bytes: U+00E9 gives C3 A9. Surrogates and values above 0x10FFFF
// are not filtered here, so the caller must pass a real character.
void AppendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

char32_t CharacterOfWindows1252(unsigned char byte) {
    if (byte >= 0x80 && byte <= 0x9F) return High[byte - 0x80];
    return byte;
}

std::optional<unsigned char> Windows1252Byte(char32_t ch) {
    // 0x80..0x9F is left to the table search, where only the five unassigned values match
    // themselves: U+0081 gives 0x81, but U+0080 gives nothing because byte 0x80 is the euro sign.
    if (ch < 0x80 || (ch >= 0xA0 && ch <= 0xFF)) return static_cast<unsigned char>(ch);
    for (std::size_t k = 0; k < High.size(); ++k)
        if (High[k] == ch) return static_cast<unsigned char>(0x80 + k);
    return std::nullopt;
}

std::string Utf8FromWindows1252(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (char b : bytes) AppendUtf8(out, CharacterOfWindows1252(static_cast<unsigned char>(b)));
    return out;
}

// All or nothing: the first character without a byte ends the conversion, and the bytes gathered
// so far are dropped.
EncodeResult Windows1252FromUtf8(std::string_view utf8) {
    EncodeResult result;
    result.Bytes.reserve(utf8.size());
    for (std::size_t i = 0; i < utf8.size();) {
        const char32_t c = DecodeUtf8(utf8, i);
        const auto byte = c == 0xFFFFFFFF ? std::nullopt : Windows1252Byte(c);
        if (!byte) {
            result.Ok = false;
            // Malformed input is reported as U+FFFD, the same value a real U+FFFD in the text
            // gives.
            result.Unencodable = c == 0xFFFFFFFF ? 0xFFFD : c;
            result.Bytes.clear();
            return result;
        }
        result.Bytes += static_cast<char>(*byte);
    }
    return result;
}

// The strict conversion is tried first. Only if it fails is the text decoded again from the start,
// with '?' for each character that has no byte and for each malformed byte stepped over.
std::string PrintableText(std::string_view utf8) {
    EncodeResult whole = Windows1252FromUtf8(utf8);
    if (whole.Ok) return std::move(whole.Bytes);
    std::string out;
    out.reserve(utf8.size());
    // U+FEFF has no Windows-1252 byte, so text with a leading mark always fails the strict attempt
    // and comes here, where skipping the mark avoids a '?' at the front.
    for (std::size_t i = utf8.substr(0, 3) == ByteOrderMark ? 3 : 0; i < utf8.size();) {
        const char32_t c = DecodeUtf8(utf8, i);
        const auto byte = c == 0xFFFFFFFF ? std::nullopt : Windows1252Byte(c);
        out += byte ? static_cast<char>(*byte) : '?';
    }
    return out;
}

// Returns 0 for anything malformed. The index must lie inside the text, as the first byte is read
// unchecked.
std::size_t Utf8SequenceLength(std::string_view s, std::size_t i) {
    const auto b0 = static_cast<unsigned char>(s[i]);
    if (b0 < 0x80) return 1;
    std::size_t n;
    char32_t c;
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        n = 2, c = b0 & 0x1Fu;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        n = 3, c = b0 & 0x0Fu;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        n = 4, c = b0 & 0x07u;
    } else {
        return 0;  // a continuation byte, or a lead byte that only overlong or too large values use
    }
    // A sequence cut off by the end of the text is malformed; this test also keeps the loop below
    // in bounds.
    if (i + n > s.size()) return 0;
    for (std::size_t k = 1; k < n; ++k) {
        const auto b = static_cast<unsigned char>(s[i + k]);
        if ((b & 0xC0) != 0x80) return 0;
        c = (c << 6) | (b & 0x3Fu);
    }
    // Some sequences have the right shape but a forbidden value: E0 80 80 decodes to 0, which is
    // overlong, and ED A0 80 to the surrogate 0xD800. Two-byte forms need no overlong test because
    // their lead bytes start at 0xC2.
    if ((n == 3 && c < 0x800) || (n == 4 && (c < 0x10000 || c > 0x10FFFF)) || (c >= 0xD800 && c <= 0xDFFF))
        return 0;
    return n;
}

std::string ValidUtf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (std::size_t i = 0; i < bytes.size();) {
        if (const std::size_t n = Utf8SequenceLength(bytes, i); n > 0) {
            out.append(bytes.substr(i, n));
            i += n;
        } else {
            out += ReplacementCharacter;
            // Only one byte is given up, so a good character right after a broken one survives: E2
            // 41 becomes U+FFFD and "A".
            ++i;
        }
    }
    return out;
}
