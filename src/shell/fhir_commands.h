// The FHIR server's menu entries: a response imported as a new subject, the current subject sent.
#pragma once

#include "core/norms.h"
#include "files/file_commands.h"
#include "files/prompts.h"

#include <functional>
#include <string>

inline constexpr const char* ImportFhirTitle = "Import FHIR Response";
inline constexpr const char* SendFhirTitle = "Send Current Subject to FHIR Server";

// File menu "Import FHIR Response...": asks for a QuestionnaireResponse file (or a Bundle holding one)
// and opens it as a new subject, marked modified and not saved. A refused response is thrown, naming
// the item, and changes nothing.
void ImportFhirResponse(FileCommands& commands, Prompts& prompts, const std::string& settingsFile);

// Whether the settings name a FHIR server ([Fhir] ServerUrl): the Reports menu offers Send only then.
bool FhirServerIsSet(const std::string& settingsFile);

// Reports menu "Send Current Subject to FHIR Server": stores the page and rescores (refreshRecord),
// posts the subject's transaction bundle with a wait cursor, and names the server's outcome in a
// message. A subject without an ID#, a bad setting or a failed post is thrown for the main window to show.
void SendCurrentSubject(Prompts& prompts, NormSet norms, const std::string& settingsFile,
                        const std::function<void()>& refreshRecord);
