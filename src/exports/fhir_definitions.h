// Our FHIR definitions: the two Questionnaires, the CodeSystems and ValueSets of every code the exports
// send, and the score codes, which name the condition a score was measured in.
#pragma once

#include "exports/fhir_settings.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Where our own definitions live: code systems, value sets and the extension. Fixed, so that codes mean
// the same in every clinic's data whatever CanonicalBase it sets for its Questionnaires.
inline constexpr const char* KestoDefinitionsBase = "https://kesto.example.org/fhir";
inline constexpr const char* AnswerScaleSystem = "https://kesto.example.org/fhir/CodeSystem/answer-scale";
inline constexpr const char* ScoreCodeSystem = "https://kesto.example.org/fhir/CodeSystem/scores";
inline constexpr const char* NormSetCodeSystem = "https://kesto.example.org/fhir/CodeSystem/norm-sets";
inline constexpr const char* TestTypeSystem = "https://kesto.example.org/fhir/CodeSystem/test-types";
inline constexpr const char* ExperienceSystem =
    "https://kesto.example.org/fhir/CodeSystem/hearing-aid-experience";
inline constexpr const char* DailyUseSystem = "https://kesto.example.org/fhir/CodeSystem/daily-use";
inline constexpr const char* DifficultySystem =
    "https://kesto.example.org/fhir/CodeSystem/hearing-difficulty";
inline constexpr const char* BirthDateTextExtension =
    "https://kesto.example.org/fhir/StructureDefinition/birth-date-as-typed";
// The version of the Questionnaires, CodeSystems and ValueSets; raised whenever an item, a wording, an
// answer option or a code changes.
inline constexpr const char* DefinitionsVersion = "2.0";
inline constexpr const char* QuestionnaireVersion = DefinitionsVersion;

enum class BundleType {
    Collection,   // the resources as they are, for files
    Transaction,  // for a FHIR server: created or replaced as the entries' requests say
};

// What a score was measured in: a row of the score table read with the record's test type.
enum class ScoreCondition { Unaided, Aided, HearingAid1, HearingAid2, Benefit, AidDifference };
// Row 0 (First), 1 (Second) or 2 (Change) of a record whose TestType is testType (0 UnaidedAided, any
// other value AidCompare, as the labels read it).
ScoreCondition ScoreConditionOf(int row, std::int32_t testType);
// "unaided", "aided", "aid1", "aid2", "benefit", "aid-difference".
std::string_view ScoreConditionCode(ScoreCondition condition);

// What a score code stands for within its condition.
inline constexpr int GlobalScoreIndex = 4;  // after the subscales 0..3
inline constexpr int PanelIndex = 5;
// "unaided-ec" ... "unaided-av", "unaided-global", "unaided-panel" and so on for each condition.
std::string ScoreCode(ScoreCondition condition, int what);
std::string ScoreDisplay(ScoreCondition condition, int what);

// The canonical url of a form's Questionnaire: CanonicalBase + "/Questionnaire/kesto-form-a" (or -b).
std::string QuestionnaireUrl(const FhirSettings& settings, bool formA);

// The Questionnaire resource of Form A or Form B alone, as indented JSON ending in a line break.
std::string FhirQuestionnaireJson(bool formA, const FhirSettings& settings);

// One of our definitions, as a server finds it: resource type, canonical url and version.
struct FhirDefinition {
    std::string ResourceType, Url, Version;
};
// Both Questionnaires, then the CodeSystems, then the ValueSets, in the order of the definitions bundle.
std::vector<FhirDefinition> FhirDefinitions(const FhirSettings& settings);
// The search that finds a definition on a server, "url=...&version=..." (the definitions bundle's
// ifNoneExist, and what a sender asks before posting the bundle).
std::string DefinitionSearch(const FhirDefinition& definition);

// A Bundle of all our definitions as indented JSON ending in a line break. A transaction creates each
// only when the server has none of its url and version, so posting it again changes nothing.
std::string FhirDefinitionsJson(const FhirSettings& settings, BundleType type);
