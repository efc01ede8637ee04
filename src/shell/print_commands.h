// The Reports menu's commands: print dialog, record refresh, one job per copy, PDF export, print preview.
#pragma once

#include "core/norms.h"
#include "files/prompts.h"

#include <functional>

class QWidget;

enum class ReportCommand {
    BlankQuestionnaireA,     // "Print Blank Questionnaire (Form A)"
    BlankQuestionnaireB,     // "Print Blank Questionnaire (Form B)"
    CurrentQuestionnaire,    // "Print Current Subject Questionnaire"
    CurrentScores,           // "Print Current Subject Scores" and the toolbar's print button
    ExportScoresPdf,         // "Export Current Subject Scores as PDF..."
    ExportQuestionnairePdf,  // "Export Current Subject Questionnaire as PDF..."
    PreviewScores,           // "Print Preview Current Subject Scores..."
    PreviewQuestionnaire,    // "Print Preview Current Subject Questionnaire..."
};

// Runs one command. refreshRecord stores the visible page into the record (and rescores) and is called
// only for the commands that print the current subject: after the dialog was confirmed, or before the
// preview opens. The preview is a window over dialogParent; its Print button asks for the printer and
// runs the jobs of the matching Print command. Errors are thrown for the main window's handler to show.
void RunReportCommand(ReportCommand command, Prompts& prompts, NormSet displayNorms,
                      const std::function<void()>& refreshRecord, QWidget* dialogParent = nullptr);
