// The Reports menu's exports: the current subject as a FHIR bundle, chosen subject files as a CSV table.
#pragma once

#include "core/norms.h"
#include "files/prompts.h"

#include <functional>
#include <string>

enum class ExportCommand {
    CurrentSubjectFhir,  // "Export Current Subject as FHIR..."
    SubjectsCsv,         // "Export Subjects as CSV..."
};

inline constexpr const char* ExportFhirTitle = "Export Current Subject as FHIR";
inline constexpr const char* ChooseCsvSubjectsTitle = "Choose Subjects to Export as CSV";
inline constexpr const char* ExportCsvTitle = "Export Subjects as CSV";

// Runs one export. The dialogs come first; nothing is stored or written when one is cancelled. Then
// refreshRecord stores the visible page into the record and rescores, as before printing. The FHIR
// settings come from `settingsFile`, the percentiles are placed against `displayNorms`. Subject files
// that cannot be read are named in one error after the table is written without them; a failed write
// is thrown for the main window's handler to show, and leaves no file behind.
void RunExportCommand(ExportCommand command, Prompts& prompts, NormSet displayNorms,
                      const std::string& settingsFile, const std::function<void()>& refreshRecord);
