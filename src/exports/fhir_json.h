// The JSON pieces the FHIR definitions and bundles share (inside the exports library only).
#pragma once

#include "exports/fhir_definitions.h"
#include "exports/name_uuid.h"

#include <nlohmann/json.hpp>

#include <string>
#include <string_view>

using FhirJson = nlohmann::ordered_json;

// The namespace of every uuid the exports derive.
inline constexpr Uuid ExportNamespace = {0x77, 0xd9, 0x82, 0x78, 0xd5, 0xa5, 0x47, 0x48,
                                         0xb5, 0x23, 0x93, 0x67, 0xee, 0x56, 0xb0, 0x7d};

// "urn:uuid:..." of a name in our namespace.
std::string ExportUrn(std::string_view name);

FhirJson Coding(std::string_view system, std::string_view code, std::string_view display);

// The linkIds and texts of the Questionnaire's items that a response repeats.
inline constexpr const char* TestTypeLinkId = "test-type";
inline constexpr const char* ExperienceLinkId = "experience";
inline constexpr const char* DailyUseLinkId = "daily-use";
inline constexpr const char* DifficultyLinkId = "difficulty";
inline constexpr const char* ClinicianLinkId = "clinician";
inline constexpr const char* CommentsLinkId = "comments";
std::string_view ItemText(std::string_view linkId);  // of the items above and the groups "1" and "2"
std::string ConditionItemLinkId(int condition, int position);  // "1.1" .. "2.24"

// The coding of a test type, or of a background answer (0..3; nothing for another value).
FhirJson TestTypeCoding(std::int32_t testType);
FhirJson ExperienceCoding(std::int32_t value);
FhirJson DailyUseCoding(std::int32_t value);
FhirJson DifficultyCoding(std::int32_t value);
FhirJson AnswerCoding(char letter);

FhirJson QuestionnaireResource(bool formA, const FhirSettings& settings);

// The whole text written: indented, a line break at the end.
std::string DumpJson(const FhirJson& json);
