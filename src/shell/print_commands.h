// The Reports menu's commands: print dialog, record refresh, one job per copy, and PDF export.
#pragma once

#include "core/norms.h"
#include "files/prompts.h"

#include <functional>

enum class ReportCommand {
    BlankQuestionnaireA,     // "Print Blank Questionnaire (Form A)"
    BlankQuestionnaireB,     // "Print Blank Questionnaire (Form B)"
    CurrentQuestionnaire,    // "Print Current Subject Questionnaire"
    CurrentScores,           // "Print Current Subject Scores" and the toolbar's print button
    ExportScoresPdf,         // "Export Current Subject Scores as PDF..."
    ExportQuestionnairePdf,  // "Export Current Subject Questionnaire as PDF..."
};

// Runs one command. refreshRecord stores the visible page into the record (and rescores) and is called
// only for the commands that print the current subject, after the dialog was confirmed. Errors are
// thrown for the main window's handler to show.
void RunReportCommand(ReportCommand command, Prompts& prompts, NormSet displayNorms,
                      const std::function<void()>& refreshRecord);
