// A QuestionnaireResponse for one of our Questionnaires read back into a subject record.
#pragma once

#include "core/subject_record.h"
#include "exports/fhir_settings.h"

#include <nlohmann/json.hpp>

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

// A response that cannot become a subject record; the text names the item (its linkId) or the field.
class ResponseImportError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

struct ImportedResponse {
    SubjectRecord Record;    // scored as rescore scores
    std::string ResponseId;  // the response's id and meta.versionId, when it has them
    std::string VersionId;
};

// Builds a record from a QuestionnaireResponse (and its Patient, when given):
// - the form from the response's questionnaire, a canonical of Form A's or Form B's Questionnaire
//   (settings' CanonicalBase or our default one) in a version we published;
// - each answer by its linkId ("C.P": condition C, position P of the form) as a coding of our answer
//   scale; the background, test type and comment items by theirs; the clinician from author.display;
//   the test date from authored;
// - without `base`: a new subject, a condition tested when the response answers its group, and the
//   names, birth date and ID from the Patient (the ID from the identifier of settings' system);
// - with `base`: that record with only the answers replaced, its conditions as it has them; a Patient
//   whose ID (of settings' system) is not the record's ID# is refused.
// The scores are computed from the answers. Throws ResponseImportError, naming the item, for another
// Questionnaire, an unknown linkId or code, an item answered twice, an answer for a condition not
// tested, or text a subject file cannot hold (a character outside Windows-1252, or too long).
// The text of a response file; throws std::runtime_error naming the file when it cannot be read, is no
// regular file, or is larger than any response of ours (it is then not read at all).
std::string ReadResponseFile(const std::string& path);

ImportedResponse RecordFromResponse(const nlohmann::json& response, const nlohmann::json* patient,
                                    const FhirSettings& settings, const SubjectRecord* base);

// The same for a JSON file's text: a QuestionnaireResponse, or a Bundle holding one with its Patient
// (found by the response's subject reference).
ImportedResponse RecordFromResponseJson(const std::string& text, const FhirSettings& settings,
                                        const SubjectRecord* base);

// Every version of our Questionnaires a response may name, oldest first.
const std::vector<std::string>& PublishedQuestionnaireVersions();

// The Patient a response's subject reference names among a Bundle's entries, or nothing.
const nlohmann::json* SubjectOfResponse(const nlohmann::json& response, const nlohmann::json& bundle);
