// The completed responses to our Questionnaires on a FHIR server, with their subjects.
#pragma once

#include "exports/fhir_settings.h"
#include "fhir/fhir_client.h"

#include <nlohmann/json.hpp>

#include <functional>
#include <string>

// Checks a --since value: a FHIR dateTime ("2026-12-01", "2026-12-01T08:00:00Z", "...+01:00");
// throws FhirSettingsError naming it otherwise.
std::string CheckedSince(const std::string& since);

// Searches the server once for each form and published version (some servers match a canonical only
// with its version) for completed QuestionnaireResponses, updated after `since` when it is not empty,
// asking for their subjects with _include, and following every result page's next link (at most
// maxPages a search). Hands each response, once, to onResponse with its Patient: the one included, else
// the one its subject reference names, read from the server (nullptr when it has no subject). A response
// whose subject is no Patient of the server goes to onProblem, with a text naming it. Throws FhirError;
// what the callbacks throw ends the search.
void FetchCompletedResponses(
    const FhirClient& client, const FhirSettings& settings, const std::string& since,
    const std::function<void(const nlohmann::json& response, const nlohmann::json* patient)>& onResponse,
    const std::function<void(const std::string& problem)>& onProblem, int maxPages = DefaultMaxResultPages);
