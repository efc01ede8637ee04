// Fuzz target: JSON string literals of any bytes parse as exactly one JSON string holding the text; the
// text made valid UTF-8 is the same text.
#include "core/text_encoding.h"
#include "exports/json_string.h"
#include "fuzz_support.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

using fuzz::Check;

namespace {

// The length of the well-formed UTF-8 sequence at i (the byte ranges of the Unicode standard's table
// of well-formed sequences), or 0.
size_t WellFormedLength(std::string_view s, size_t i) {
    const auto at = [&](size_t k) {
        return i + k < s.size() ? static_cast<unsigned char>(s[i + k]) : 0x100u;
    };
    const auto in = [](unsigned b, unsigned lo, unsigned hi) { return b >= lo && b <= hi; };
    const unsigned b0 = at(0);
    if (b0 <= 0x7F) return 1;
    if (in(b0, 0xC2, 0xDF)) return in(at(1), 0x80, 0xBF) ? 2 : 0;
    unsigned lo = 0x80, hi = 0xBF;
    if (b0 == 0xE0) lo = 0xA0;
    if (b0 == 0xED) hi = 0x9F;
    if (in(b0, 0xE0, 0xEF)) return in(at(1), lo, hi) && in(at(2), 0x80, 0xBF) ? 3 : 0;
    if (b0 == 0xF0) lo = 0x90;
    if (b0 == 0xF4) hi = 0x8F;
    if (in(b0, 0xF0, 0xF4))
        return in(at(1), lo, hi) && in(at(2), 0x80, 0xBF) && in(at(3), 0x80, 0xBF) ? 4 : 0;
    return 0;
}

// What the literal must hold: the text with every byte outside well-formed UTF-8 as U+FFFD.
std::string Expected(std::string_view s) {
    std::string out;
    for (size_t i = 0; i < s.size();) {
        if (const size_t n = WellFormedLength(s, i); n > 0) {
            out.append(s.substr(i, n));
            i += n;
        } else {
            out += "\xEF\xBF\xBD";
            ++i;
        }
    }
    return out;
}

std::optional<uint32_t> Hex4(std::string_view s, size_t i) {
    if (i + 4 > s.size()) return std::nullopt;
    uint32_t v = 0;
    for (size_t k = 0; k < 4; ++k) {
        const char h = s[i + k];
        v <<= 4;
        if (h >= '0' && h <= '9')
            v |= static_cast<uint32_t>(h - '0');
        else if (h >= 'a' && h <= 'f')
            v |= static_cast<uint32_t>(h - 'a' + 10);
        else if (h >= 'A' && h <= 'F')
            v |= static_cast<uint32_t>(h - 'A' + 10);
        else
            return std::nullopt;
    }
    return v;
}

// A strict reader of one JSON string literal that must span the whole text: the quotes, only the
// escapes JSON defines, no raw control character, well-formed UTF-8, surrogates only in pairs.
// Returns the decoded UTF-8 text, or nothing when the literal is not valid.
std::optional<std::string> ParseJsonString(std::string_view s) {
    if (s.size() < 2 || s.front() != '"') return std::nullopt;
    std::string out;
    size_t i = 1;
    while (i < s.size()) {
        const auto b = static_cast<unsigned char>(s[i]);
        if (b == '"') return i + 1 == s.size() ? std::optional(out) : std::nullopt;
        if (b < 0x20) return std::nullopt;
        if (b != '\\') {
            const size_t n = WellFormedLength(s, i);
            if (n == 0) return std::nullopt;
            out.append(s.substr(i, n));
            i += n;
            continue;
        }
        if (i + 1 >= s.size()) return std::nullopt;
        const char e = s[i + 1];
        i += 2;
        switch (e) {
            case '"':
                out += '"';
                break;
            case '\\':
                out += '\\';
                break;
            case '/':
                out += '/';
                break;
            case 'b':
                out += '\b';
                break;
            case 'f':
                out += '\f';
                break;
            case 'n':
                out += '\n';
                break;
            case 'r':
                out += '\r';
                break;
            case 't':
                out += '\t';
                break;
            case 'u': {
                const auto high = Hex4(s, i);
                if (!high) return std::nullopt;
                i += 4;
                uint32_t c = *high;
                if (c >= 0xDC00 && c <= 0xDFFF) return std::nullopt;
                if (c >= 0xD800 && c <= 0xDBFF) {
                    if (i + 6 > s.size() || s[i] != '\\' || s[i + 1] != 'u') return std::nullopt;
                    const auto low = Hex4(s, i + 2);
                    if (!low || *low < 0xDC00 || *low > 0xDFFF) return std::nullopt;
                    i += 6;
                    c = 0x10000 + ((c - 0xD800) << 10) + (*low - 0xDC00);
                }
                AppendUtf8(out, c);
                break;
            }
            default:
                return std::nullopt;
        }
    }
    return std::nullopt;
}

// The reader itself must tell good literals from bad, or the target would prove nothing.
void CheckTheReader() {
    using namespace std::string_view_literals;
    for (const std::string_view bad :
         {""sv, "\""sv, "\"a"sv, "a\"\""sv, "\"a\"b"sv, "\"\x01\""sv, "\"\\x\""sv, "\"\\u12G4\""sv,
          "\"\\ud800\""sv, "\"\\udc00\\ud800\""sv, "\"\xFF\""sv, "\"\xC0\xAF\""sv, "\"\xED\xA0\x80\""sv,
          "\"\xF4\x90\x80\x80\""sv, "\"\\\""sv})
        Check(!ParseJsonString(bad).has_value(), "the strict reader accepts a bad literal");
    Check(ParseJsonString("\"a\\\"\\\\\\/\\n\\u00e9\\ud83d\\ude00\xE2\x82\xAC\"") ==
              std::optional<std::string>("a\"\\/\n\xC3\xA9\xF0\x9F\x98\x80\xE2\x82\xAC"),
          "the strict reader misreads a good literal");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    CheckTheReader();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const std::string literal = JsonString(text);
    const std::optional<std::string> parsed = ParseJsonString(literal);
    Check(parsed.has_value(), "the output is not one valid JSON string");
    Check(*parsed == Expected(text), "the JSON string does not hold the text (bad bytes as U+FFFD)");
    Check(ValidUtf8(text) == Expected(text),
          "the text made valid UTF-8 is not the text with bad bytes as U+FFFD");
    return 0;
}
