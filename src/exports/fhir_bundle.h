// FHIR R4 JSON of a subject: one Bundle with its Patient, Questionnaire, QuestionnaireResponse and score
// Observations; and the Questionnaire of a form alone.
#pragma once

#include "core/norms.h"
#include "core/subject_record.h"
#include "exports/fhir_settings.h"

#include <string>

// Where our own definitions live: code systems and the extension. Fixed, so that codes mean the same in
// every clinic's data whatever CanonicalBase it sets for its Questionnaires.
inline constexpr const char* KestoDefinitionsBase = "https://kesto.example.org/fhir";
inline constexpr const char* AnswerScaleSystem = "https://kesto.example.org/fhir/CodeSystem/answer-scale";
inline constexpr const char* ScoreCodeSystem = "https://kesto.example.org/fhir/CodeSystem/scores";
inline constexpr const char* NormSetCodeSystem = "https://kesto.example.org/fhir/CodeSystem/norm-sets";
inline constexpr const char* BirthDateTextExtension =
    "https://kesto.example.org/fhir/StructureDefinition/birth-date-as-typed";
// Raised whenever the Questionnaires' items, wording or answer options change.
inline constexpr const char* QuestionnaireVersion = "1.0";

enum class BundleType {
    Collection,   // the resources as they are
    Transaction,  // for a FHIR server: Patient and Questionnaire created only when missing, the rest posted
};

// The canonical url of a form's Questionnaire: CanonicalBase + "/Questionnaire/kesto-form-a" (or -b).
std::string QuestionnaireUrl(const FhirSettings& settings, bool formA);

// The bundle of one record as indented JSON ending in a line break. The record's Scores are recomputed
// (the stored ones are not trusted); its bytes also give the bundle's uuids, so the same file always
// gives the same bytes. Leaves CurrentSubjectRecord and the norm curve table as they were.
std::string FhirBundleJson(const SubjectRecord& record, NormSet norms, BundleType type,
                           const FhirSettings& settings);

// The Questionnaire resource of Form A or Form B alone, as indented JSON ending in a line break.
std::string FhirQuestionnaireJson(bool formA, const FhirSettings& settings);
