// Record texts converted for the exports, and the wording of the background answers.
#include "exports/export_texts.h"

#include "content/background_texts.h"
#include "core/questionnaire.h"
#include "core/text_encoding.h"

namespace {

// A background answer's wording; a value outside 0..3 (a damaged file) is given as its number.
std::string AnswerOrNumber(const BackgroundQuestion& question, std::int32_t value) {
    const std::string_view text = AnswerText(question.Answers, value);
    return text.empty() ? std::to_string(value) : std::string(text);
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
    return record.FormA == 1 ? "A" : "B";
}

std::string_view TestTypeName(const SubjectRecord& record) {
    return record.TestType == UnaidedAided ? "UnaidedAided" : "AidCompare";
}

char AnswerLetter(char byte) {
    return byte >= 'A' && byte <= 'G' ? byte : NoAnswer;
}
