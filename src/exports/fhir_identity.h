// What names a visit on a FHIR server: the identifiers of its QuestionnaireResponse and Observations,
// and the search texts of the conditional entries that match them.
#pragma once

#include "core/subject_record.h"
#include "exports/fhir_settings.h"

#include <string>
#include <string_view>

// The subject ID folded as the patient index folds it (Unicode simple case folding; the record's texts
// are Windows-1252, so the characters it can hold are all there is to fold).
std::string FoldedSubjectId(std::string_view utf8);

// The visit's identifier value: the folded subject ID, the test date (ISO when it is a real date, else as
// typed), the form and the test type, joined by "/", e.g. "ex-0001/2024-03-14/A/unaided-aided". Each part
// has "%", "/" and the characters FHIR's search syntax escapes ("\", "|", ",", "$") percent-encoded, so
// two visits never share a value and every server can match it. The file's other bytes (names, answers,
// stored scores) play no part: rescoring or mending a name keeps the identifiers.
std::string VisitIdentifierValue(const SubjectRecord& record);
// The identifier value of one of the visit's score Observations: the visit's value, "/" and its code.
std::string ObservationIdentifierValue(const SubjectRecord& record, std::string_view code);

// The text of a token search on system and value ("identifier=SYSTEM|VALUE"), with FHIR's escapes
// ("\" before "\", "|", ",", "$") and then percent-encoding for a URL's query.
std::string IdentifierSearch(std::string_view system, std::string_view value);
// A search parameter's plain value percent-encoded for a URL's query (no FHIR escapes).
std::string QueryText(std::string_view text);
