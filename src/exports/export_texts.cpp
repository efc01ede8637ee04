// Record texts converted for the exports, and the wording of the background answers.
#include "exports/export_texts.h"

#include "core/questionnaire.h"
#include "core/text_encoding.h"

#include <array>

namespace {

constexpr std::array<std::string_view, 4> ExperienceTexts = {"Less than 6 weeks", "6 weeks to 11 months",
                                                             "1 to 10 years", "Over 10 years"};
constexpr std::array<std::string_view, 4> DailyUseTexts = {"Less than 1 hour per day", "1 to 4 hours per day",
                                                           "4 to 8 hours per day", "8 to 16 hours per day"};
constexpr std::array<std::string_view, 4> DifficultyTexts = {"Mild", "Moderate", "Moderately-Severe",
                                                             "Severe"};

std::string ClassText(const std::array<std::string_view, 4>& texts, std::int32_t value) {
    if (value >= 0 && value < 4) return std::string(texts[static_cast<std::size_t>(value)]);
    return std::to_string(value);
}

// The length of the well-formed UTF-8 sequence at i, or 0.
std::size_t Utf8Length(std::string_view s, std::size_t i) {
    const auto b0 = static_cast<unsigned char>(s[i]);
    if (b0 < 0x80) return 1;
    std::size_t n;
    std::uint32_t c;
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        n = 2, c = b0 & 0x1Fu;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        n = 3, c = b0 & 0x0Fu;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        n = 4, c = b0 & 0x07u;
    } else {
        return 0;
    }
    if (i + n > s.size()) return 0;
    for (std::size_t k = 1; k < n; ++k) {
        const auto b = static_cast<unsigned char>(s[i + k]);
        if ((b & 0xC0) != 0x80) return 0;
        c = (c << 6) | (b & 0x3Fu);
    }
    if ((n == 3 && c < 0x800) || (n == 4 && (c < 0x10000 || c > 0x10FFFF)) || (c >= 0xD800 && c <= 0xDFFF))
        return 0;
    return n;
}

constexpr std::string_view ReplacementCharacter = "\xEF\xBF\xBD";

}  // namespace

std::string FieldTextOf(const char* field, std::size_t width) {
    return Utf8FromWindows1252(ReadTextField(field, width));
}

std::string FhirText(std::string_view utf8) {
    const auto first = utf8.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos) return {};
    utf8 = utf8.substr(first, utf8.find_last_not_of(" \t\r\n") - first + 1);
    std::string out;
    for (const char ch : utf8) {
        const auto b = static_cast<unsigned char>(ch);
        if (b < 0x20 && b != '\t' && b != '\r' && b != '\n')
            out += ReplacementCharacter;
        else
            out += ch;
    }
    return out;
}

std::string ValidUtf8(std::string_view bytes) {
    std::string out;
    for (std::size_t i = 0; i < bytes.size();) {
        if (const std::size_t n = Utf8Length(bytes, i); n > 0) {
            out.append(bytes.substr(i, n));
            i += n;
        } else {
            out += ReplacementCharacter;
            ++i;
        }
    }
    return out;
}

std::string ExperienceText(std::int32_t value) {
    return ClassText(ExperienceTexts, value);
}
std::string DailyUseText(std::int32_t value) {
    return ClassText(DailyUseTexts, value);
}
std::string DifficultyText(std::int32_t value) {
    return ClassText(DifficultyTexts, value);
}

std::string_view FormLetter(const SubjectRecord& record) {
    return record.FormA == 1 ? "A" : "B";
}

std::string_view TestTypeName(const SubjectRecord& record) {
    return record.TestType == UnaidedAided ? "UnaidedAided" : "AidCompare";
}

char AnswerLetter(char byte) {
    return byte >= 'A' && byte <= 'G' ? byte : NoAnswer;
}
