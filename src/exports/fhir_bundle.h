// FHIR R4 JSON of a visit: one Bundle with its Patient, QuestionnaireResponse and score Observations
// (and, in a collection for files, the Questionnaire it answers).
#pragma once

#include "core/norms.h"
#include "core/subject_record.h"
#include "exports/fhir_definitions.h"
#include "exports/fhir_settings.h"

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

// A record that cannot go to a server as it stands; the text says why (the caller names the file).
class FhirBundleRefused : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// Why a record's transaction bundle would be refused, or nothing: a subject without an ID would make a
// new Patient at every post, since a server could not tell which patient it is.
std::optional<std::string> TransactionRefusal(const SubjectRecord& record);

// The bundle of one record as indented JSON ending in a line break. The record's Scores are recomputed
// (the stored ones are not trusted). Its uuids and identifiers come from the visit's identity
// (VisitIdentifierValue), so the same visit always gives the same references. In a transaction the
// Patient is created only when no Patient has its identifier, the response and the Observations replace
// those of the same identifier, and the Questionnaire is left to the definitions bundle. Throws
// FhirBundleRefused for a transaction that TransactionRefusal refuses. Leaves CurrentSubjectRecord and the
// norm curve table as they were.
std::string FhirBundleJson(const SubjectRecord& record, NormSet norms, BundleType type,
                           const FhirSettings& settings);

// A percentile text of the score table as a FHIR Quantity: "< 5" is 5 with the comparator "<", "> 95" is
// 95 with ">", "88.3" is itself; "Err" (or anything else) is no quantity.
struct PercentileQuantity {
    bool Present = false;
    std::string Value;  // the number as written in JSON: "5", "88.3"
    std::string Comparator;
};
PercentileQuantity PercentileQuantityOf(std::string_view text);
