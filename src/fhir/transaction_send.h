// Posting a transaction bundle and saying what the server did with each of its entries.
#pragma once

#include "exports/fhir_settings.h"
#include "fhir/fhir_client.h"

#include <string>

// Posts the bundle (its JSON text) to the server's base URL and returns one line of the server's
// outcome for each entry, in order: "Patient/1 created, Questionnaire/2 unchanged, ...". An entry
// answered 201 was created; 200 to a POST (a conditional create that found its resource) or 304 left
// it unchanged; 200 to a PUT updated it. Throws FhirError when the post fails, the answer is no
// transaction-response to it, or an entry's status is no success.
std::string SendTransaction(const FhirClient& client, const std::string& bundleJson);

// Makes sure the server holds our definitions (Questionnaires, CodeSystems, ValueSets), which a visit's
// bundle refers to by canonical url: asks for each by url and version and, when any is missing, posts
// the definitions bundle (conditional creates, so nothing the server has is made twice). Returns the
// outcome line of that post, or empty when the server had them all. Throws FhirError.
std::string EnsureDefinitions(const FhirClient& client, const FhirSettings& settings);
