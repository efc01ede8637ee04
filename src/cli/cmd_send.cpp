// kesto-cli send: each subject's transaction bundle posted to the FHIR server, its outcome per entry.
#include "cli/commands.h"
#include "cli/input_files.h"
#include "cli/json_string.h"

#include "exports/fhir_bundle.h"
#include "exports/fhir_settings.h"
#include "fhir/fhir_client.h"
#include "files/subject_file.h"

#include <nlohmann/json.hpp>

#include <iostream>

const char* const SendUsage =
    "kesto-cli send [--server URL] [--norms Linear|Elderly|Young|WDRC] [--ini FILE] (FILE | FOLDER)... "
    "[--files-from LIST]";

using Json = nlohmann::json;

namespace {

// "created", "updated" or "unchanged" of one entry: a conditional create that found its resource
// answers 200 and leaves it as it was.
std::string Outcome(const std::string& method, const std::string& status) {
    if (status.rfind("201", 0) == 0) return "created";
    if (status.rfind("304", 0) == 0) return "unchanged";
    if (status.rfind("200", 0) == 0) return method == "POST" ? "unchanged" : "updated";
    return "answered " + status;
}

// "Observation/12" of a location such as "Observation/12/_history/1" (or an absolute URL of it).
std::string ResourceId(std::string location) {
    if (const std::size_t history = location.find("/_history/"); history != std::string::npos)
        location.resize(history);
    const std::size_t slash = location.rfind('/');
    if (slash == std::string::npos || slash == 0) return location;
    const std::size_t typeStart = location.rfind('/', slash - 1);
    return typeStart == std::string::npos ? location : location.substr(typeStart + 1);
}

// One line of the server's outcome for each entry of the bundle sent; throws FhirError when the answer
// is no transaction-response to it.
std::string OutcomeLine(const Json& sent, const Json& answer, const std::string& server) {
    const auto& sentEntries = sent["entry"];
    const auto entries = answer.find("entry");
    if (answer.value("resourceType", "") != "Bundle" || answer.value("type", "") != "transaction-response" ||
        entries == answer.end() || !entries->is_array() || entries->size() != sentEntries.size())
        throw FhirError("the FHIR server at " + server + " did not answer with a transaction-response of " +
                        std::to_string(sentEntries.size()) + " entries");
    std::string line;
    for (std::size_t i = 0; i < entries->size(); ++i) {
        const Json& e = (*entries)[i];
        const Json response = e.value("response", Json::object());
        const std::string type = sentEntries[i]["resource"].value("resourceType", "");
        std::string id = ResourceId(response.value("location", ""));
        if (id.empty() && e.contains("resource") && e["resource"].is_object())
            id = type + "/" + e["resource"].value("id", "?");
        if (id.empty()) id = type;
        if (!line.empty()) line += ", ";
        line +=
            id + " " + Outcome(sentEntries[i]["request"].value("method", ""), response.value("status", ""));
    }
    return line;
}

}  // namespace

int RunSend(const Args& args) {
    static const CommandSyntax syntax{{{"--server", "a URL"},
                                       {NormsOption, "a norm set"},
                                       {"--ini", "a file name"},
                                       {"--files-from", "a list"}}};
    const ParsedArgs parsed = ParseArgs(args, syntax);
    const NormSet norms = NormsChosen(parsed);
    const InputSources inputs{parsed.Operands, parsed.Values("--files-from")};
    if (inputs.Operands.empty() && inputs.Lists.empty()) throw UsageProblem("no subject file given");
    const std::string ini = parsed.Value("--ini").value_or("KESTO2.INI");
    FhirSettings settings;
    std::optional<FhirClient> client;
    try {
        settings = ReadFhirSettings(ini);
        client.emplace(ReadFhirConnection(ini, parsed.Value("--server").value_or("")));
    } catch (const std::exception& e) {
        PrintProblem(e.what());
        return 1;
    }
    bool failed = false, stopped = false;
    int sent = 0;
    VisitInputFiles(
        inputs,
        [&](const std::filesystem::path& path) {
            if (stopped) return;
            const std::string file = path.string();
            try {
                const SubjectRecord record = LoadSubjectFile(file);
                if (ReadTextField(record.SubjectId).find_first_not_of(" \t") == std::string::npos) {
                    PrintProblem("\"" + ValidUtf8(file) +
                                 "\" has no ID#: a server could not tell which patient it is; not sent");
                    failed = true;
                    return;
                }
                const std::string bundle = FhirBundleJson(record, norms, BundleType::Transaction, settings);
                const Json answer = client->Post("", bundle);
                std::cout << ValidUtf8(file) << ": "
                          << OutcomeLine(Json::parse(bundle), answer, client->ServerUrl()) << "\n"
                          << std::flush;
                ++sent;
            } catch (const SubjectFileError& e) {
                PrintProblem(e.what());
                failed = true;
            } catch (const FhirError& e) {
                PrintProblem("\"" + ValidUtf8(file) + "\" not sent: " + e.what());
                failed = true;
                // A refused bundle concerns that file alone; a server that is down, busy or refusing
                // the token would refuse every other file too.
                stopped = e.Status == 0 || e.Status == 401 || e.Status == 403 || e.Status == 429 ||
                          e.Status == 503 || e.Status >= 500;
            }
        },
        [&](const InputProblem& problem) {
            PrintProblem(problem);
            failed = true;
        });
    if (stopped)
        PrintProblem("stopped after " + std::to_string(sent) + " file(s) sent; the rest were not sent");
    return failed ? 1 : 0;
}
