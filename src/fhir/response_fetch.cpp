// Searching a FHIR server for our completed responses and the patients they are about.
#include "fhir/response_fetch.h"

#include "exports/fhir_bundle.h"
#include "fhir/response_reader.h"

#include <map>
#include <set>

using Json = nlohmann::json;

namespace {

// Searches the server for each combination of form and published version and hands what it finds
// to the caller's callbacks. Each result page is read in two passes: the first sorts its entries
// into patients and responses, the second pairs every new response with its patient, fetching one
// that the page lacks. PatientPath gives the key used both for the page's map and for that fetch.
// The set of ids seen spans all the searches, and the callbacks run inside client.Search.
// CheckedSince is for the caller to use beforehand, as the fetch puts `since` into the query
// unchecked.
bool IdCharacter(char ch) {
    return (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z') || (ch >= '0' && ch <= '9') || ch == '-' ||
           ch == '.';
}

// "Patient/ID" of a reference, when it is one in FHIR's own syntax (so it can go into a URL as it is).
std::string PatientPath(const std::string& reference, const std::string& server) {
    std::string path = reference;
    if (path.rfind(server + "/", 0) == 0) path = path.substr(server.size() + 1);
    if (path.rfind("Patient/", 0) != 0) return {};
    // 8 is the length of "Patient/". A '/' is no id character, so "Patient/12/_history/3" is
    // refused below.
    const std::string id = path.substr(8);
    if (id.empty() || id.size() > 64) return {};
    for (const char ch : id)
        if (!IdCharacter(ch)) return {};
    return path;
}

}  // namespace

std::string CheckedSince(const std::string& since) {
    bool ok = since.size() >= 4;
    for (std::size_t i = 0; i < since.size() && ok; ++i) {
        const char ch = since[i];
        // Four digits for the year, then digits and the punctuation of a dateTime; the first
        // character that does not fit ends the loop.
        ok = i < 4 ? (ch >= '0' && ch <= '9')
                   : ((ch >= '0' && ch <= '9') || ch == '-' || ch == ':' || ch == 'T' || ch == 'Z' ||
                      ch == '+' || ch == '.');
    }
    if (!ok)
        throw FhirSettingsError("--since \"" + since +
                                "\" is not a date and time such as 2026-12-01 or 2026-12-01T08:00:00Z");
    return since;
}

void FetchCompletedResponses(const FhirClient& client, const FhirSettings& settings, const std::string& since,
                             const std::function<void(const Json&, const Json*)>& onResponse,
                             const std::function<void(const std::string&)>& onProblem, int maxPages) {
    std::set<std::string> seen;  // a server that ignores the version finds a response in every search
    for (const bool formA : {true, false}) {
        for (const std::string& version : PublishedQuestionnaireVersions()) {
            std::string query = "QuestionnaireResponse?questionnaire=" +
                                QueryValue(QuestionnaireUrl(settings, formA) + "|" + version) +
                                "&status=completed&_include=" + QueryValue("QuestionnaireResponse:subject");
            // FHIR's prefix "gt" means strictly later than the given moment.
            if (!since.empty()) query += "&_lastUpdated=" + QueryValue("gt" + since);
            client.Search(
                query,
                [&](const Json& page) {
                    // Both containers point into `page`, so they hold only for this call.
                    std::map<std::string, const Json*> patients;  // "Patient/ID" -> the resource included
                    // Responses are collected first and handled after the loop, because an
                    // included Patient may stand behind the response that names it.
                    std::vector<const Json*> responses;
                    const auto entries = page.find("entry");
                    if (entries == page.end() || !entries->is_array()) return;
                    for (const Json& entry : *entries) {
                        const auto resource = entry.find("resource");
                        if (resource == entry.end() || !resource->is_object()) continue;
                        const std::string type = resource->value("resourceType", "");
                        if (type == "Patient") patients["Patient/" + resource->value("id", "")] = &*resource;
                        if (type == "QuestionnaireResponse") responses.push_back(&*resource);
                    }
                    for (const Json* response : responses) {
                        const std::string id = response->value("id", "");
                        // An empty id is not put into the set, so responses without one do not
                        // count as duplicates of each other. Marking the id here also keeps a
                        // problem below from being reported again by a later search.
                        if (!id.empty() && !seen.insert(id).second) continue;
                        const std::string reference =
                            response->value("subject", Json::object()).value("reference", "");
                        if (reference.empty()) {
                            onResponse(*response, nullptr);
                            continue;
                        }
                        const std::string path = PatientPath(reference, client.ServerUrl());
                        if (path.empty()) {
                            onProblem("QuestionnaireResponse/" + id + " refers to its subject as \"" +
                                      reference + "\", which is no Patient on the server; not imported");
                            continue;
                        }
                        if (const auto included = patients.find(path); included != patients.end()) {
                            onResponse(*response, included->second);
                        } else {
                            // `patient` lives only until onResponse returns, as does an included
                            // one's page: a callback that wants to keep it must copy it.
                            const Json patient = client.Get(path);
                            onResponse(*response, &patient);
                        }
                    }
                },
                maxPages);
        }
    }
}
