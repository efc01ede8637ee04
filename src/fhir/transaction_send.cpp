// A transaction bundle posted, and the transaction-response read back entry by entry.
#include "fhir/transaction_send.h"

#include "exports/fhir_definitions.h"

using Json = nlohmann::json;

namespace {

// The status is matched by its leading code, so "201 Created" and a bare "201" read alike. Only
// 200 needs the method, as the same code answers a POST that created nothing and a PUT that wrote.
// Other codes come back as the server's own text: "204 No Content" stays that.
std::string Outcome(const std::string& method, const std::string& status) {
    if (status.rfind("201", 0) == 0) return "created";
    if (status.rfind("304", 0) == 0) return "unchanged";
    if (status.rfind("200", 0) == 0) return method == "POST" ? "unchanged" : "updated";
    return status;
}

// "Observation/12" of a location such as "Observation/12/_history/1" (or an absolute URL of it).
std::string ResourceId(std::string location) {
    // The version goes first, so the last two segments are type and id:
    // "base/Patient/7/_history/2" becomes "base/Patient/7", then "Patient/7".
    if (const std::size_t history = location.find("/_history/"); history != std::string::npos)
        location.resize(history);
    const std::size_t slash = location.rfind('/');
    // With a slash at 0, slash - 1 below would wrap around to the largest size and search the
    // whole string again.
    if (slash == std::string::npos || slash == 0) return location;
    const std::size_t typeStart = location.rfind('/', slash - 1);
    return typeStart == std::string::npos ? location : location.substr(typeStart + 1);
}

}  // namespace

std::string SendTransaction(const FhirClient& client, const std::string& bundleJson) {
    // Parsed only to pair entries with their answers; the text posted is bundleJson itself. It
    // must hold an entry array whose items each have a resource and a request, as a const
    // operator[] does not add missing keys.
    const Json sent = Json::parse(bundleJson);
    const Json answer = client.Post("", bundleJson);
    const Json& sentEntries = sent["entry"];
    const auto entries = answer.find("entry");
    // Answers are matched to sent entries by index alone, so the counts must agree before the
    // loop. The end() test comes before entries is dereferenced.
    if (answer.value("resourceType", "") != "Bundle" || answer.value("type", "") != "transaction-response" ||
        entries == answer.end() || !entries->is_array() || entries->size() != sentEntries.size())
        throw FhirError("the FHIR server at " + client.ServerUrl() +
                        " did not answer with a transaction-response of " +
                        std::to_string(sentEntries.size()) + " entries");
    std::string line;
    for (std::size_t i = 0; i < entries->size(); ++i) {
        const Json& e = (*entries)[i];
        // An entry that is no object gets an empty response, so its missing status fails the check
        // below.
        const Json response = e.is_object() ? e.value("response", Json::object()) : Json::object();
        const std::string type = sentEntries[i]["resource"].value("resourceType", "");
        std::string id = ResourceId(response.value("location", ""));
        // Without a location the id comes from the returned resource, and failing that the line
        // shows just the type.
        if (id.empty() && e.contains("resource") && e["resource"].is_object())
            id = type + "/" + e["resource"].value("id", "?");
        if (id.empty()) id = type;
        // A transaction is whole or not at all; a server that answers one entry with a failure has not
        // taken the bundle as it was meant.
        const std::string status = response.value("status", "");
        // The empty test guards status[0]. 304 is the one code outside 2xx that passes; "412
        // Precondition Failed" throws.
        if (status.empty() || (status[0] != '2' && status.rfind("304", 0) != 0)) {
            const std::string outcome =
                response.contains("outcome") ? OperationOutcomeText(response["outcome"]) : std::string();
            throw FhirError("the FHIR server at " + client.ServerUrl() + " answered entry " +
                                std::to_string(i + 1) + " (" + type + ") with \"" + status + "\"" +
                                (outcome.empty() ? "" : ": " + outcome),
                            200, outcome);
        }
        if (!line.empty()) line += ", ";
        line +=
            id + " " + Outcome(sentEntries[i]["request"].value("method", ""), response.value("status", ""));
    }
    return line;
}

std::string EnsureDefinitions(const FhirClient& client, const FhirSettings& settings) {
    bool missing = false;
    for (const FhirDefinition& definition : FhirDefinitions(settings)) {
        const Json found = client.Get(definition.ResourceType + "?" + DefinitionSearch(definition));
        const auto entries = found.find("entry");
        // A search without matches may omit entry or send it empty; both count as missing, as does
        // an answer that is no Bundle.
        if (found.value("resourceType", "") != "Bundle" || entries == found.end() || !entries->is_array() ||
            entries->empty()) {
            missing = true;
            // One gap is enough to stop asking, since the post below carries the whole set.
            break;
        }
    }
    if (!missing) return {};
    return SendTransaction(client, FhirDefinitionsJson(settings, BundleType::Transaction));
}
