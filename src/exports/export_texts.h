// Texts the exports share: record fields as UTF-8, the background answers' wording, the scale's letters.
#pragma once

#include "core/subject_record.h"

#include <cstdint>
#include <string>
#include <string_view>

// A text field of the record as UTF-8 (Windows-1252 bytes converted; unassigned bytes as the core maps them).
template <std::size_t N>
std::string FieldText(const char (&field)[N]);

// The same, made fit for a FHIR string: Unicode white space around it trimmed, white space inside it
// other than the space, tab, CR and LF (a no-break space) written as a space, and other control
// characters (which FHIR strings may not hold; only a damaged file has them) replaced by U+FFFD.
std::string FhirText(std::string_view utf8);

// The characters of a UTF-8 text; a byte that is not part of well-formed UTF-8 is U+FFFD.
std::u32string Utf8CodePoints(std::string_view utf8);

// The demographics page's wording of the three background answers; a value outside 0..3 (a damaged file)
// is given as its number.
std::string ExperienceText(std::int32_t value);
std::string DailyUseText(std::int32_t value);
std::string DifficultyText(std::int32_t value);

std::string_view FormLetter(const SubjectRecord& record);    // "A" or "B"
std::string_view TestTypeName(const SubjectRecord& record);  // "UnaidedAided" or "AidCompare"

// 'A'..'G' as it is; any other byte (no answer, or damage) is 'N'.
char AnswerLetter(char byte);

// ---- template ----
std::string FieldTextOf(const char* field, std::size_t width);
template <std::size_t N>
std::string FieldText(const char (&field)[N]) {
    return FieldTextOf(field, N);
}
