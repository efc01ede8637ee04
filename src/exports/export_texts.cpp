// Record texts converted for the exports, and the wording of the background answers.
#include "exports/export_texts.h"

#include "content/background_texts.h"
#include "core/questionnaire.h"
#include "core/text_encoding.h"

namespace {

// A background answer's wording; a value outside 0..3 (a damaged file) is given as its number.
std::string AnswerOrNumber(const BackgroundQuestion& question, std::int32_t value) {
    // Relies on AnswerText giving an empty text for a value without an answer; a stored 7 then
    // comes out as "7".
    const std::string_view text = AnswerText(question.Answers, value);
    return text.empty() ? std::to_string(value) : std::string(text);
}

constexpr std::string_view ReplacementCharacter = "\xEF\xBF\xBD";

// Unicode's White_Space characters.
bool IsUnicodeSpace(char32_t c) {
    // The range from U+2000 stops at U+200A, so the zero-width space U+200B does not count as
    // white space.
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
           c == 0x3000;
}

}  // namespace

// FieldText passes the whole array's size as width, so the field must be a real array there, not a
// pointer.
std::string FieldTextOf(const char* field, std::size_t width) {
    return Utf8FromWindows1252(ReadTextField(field, width));
}

std::u32string Utf8CodePoints(std::string_view utf8) {
    std::u32string out;
    for (std::size_t i = 0; i < utf8.size();) {
        const std::size_t length = Utf8SequenceLength(utf8, i);
        // Steps over one byte only, so a valid sequence right after a bad byte is still read; two
        // bad bytes give two U+FFFD.
        if (length == 0) {
            out += U'\uFFFD';
            ++i;
            continue;
        }
        const auto byte = [&](std::size_t k) {
            // Goes through unsigned char because a signed char would widen 0xC3 to 0xFFFFFFC3.
            return static_cast<char32_t>(static_cast<unsigned char>(utf8[i + k]));
        };
        // The shift leaves the lead byte's payload bits: 0x1F for length 2, 0x0F for 3, 0x07 for
        // 4. For C3 A9 that gives 3, then (3 << 6) | 0x29 = U+00E9.
        char32_t c = length == 1 ? byte(0) : byte(0) & (0x7F >> length);
        for (std::size_t k = 1; k < length; ++k) c = (c << 6) | (byte(k) & 0x3F);
        out += c;
        i += length;
    }
    return out;
}

std::string FhirText(std::string_view utf8) {
    const std::u32string text = Utf8CodePoints(utf8);
    // Text of white space alone ends with first equal to end and gives an empty string, which the
    // bundle code takes as a missing value.
    std::size_t first = 0, end = text.size();
    while (first < end && IsUnicodeSpace(text[first])) ++first;
    while (end > first && IsUnicodeSpace(text[end - 1])) --end;
    std::string out;
    for (std::size_t i = first; i < end; ++i) {
        const char32_t c = text[i];
        // Tab, CR and LF are also white space and below 0x20, so they are exempted from both
        // replacements. A form feed becomes a space, 0x01 becomes U+FFFD.
        const bool kept = c == U'\t' || c == U'\r' || c == U'\n';
        if (!kept && IsUnicodeSpace(c))
            out += ' ';
        else if (!kept && c < 0x20)
            out += ReplacementCharacter;
        else
            AppendUtf8(out, c);
    }
    return out;
}

std::string ExperienceText(std::int32_t value) {
    return AnswerOrNumber(ExperienceQuestion(), value);
}
std::string DailyUseText(std::int32_t value) {
    return AnswerOrNumber(DailyUseQuestion(), value);
}
std::string DifficultyText(std::int32_t value) {
    return AnswerOrNumber(DifficultyQuestion(), value);
}

std::string_view FormLetter(const SubjectRecord& record) {
    // Any value but 1 counts as Form B, the same test CsvRow uses to place the answers.
    return record.FormA == 1 ? "A" : "B";
}

std::string_view TestTypeName(const SubjectRecord& record) {
    return record.TestType == UnaidedAided ? "UnaidedAided" : "AidCompare";
}

char AnswerLetter(char byte) {
    return byte >= 'A' && byte <= 'G' ? byte : NoAnswer;
}
