// The kesto-cli commands; each takes its own arguments (after the command name) and returns the exit code.
#pragma once

#include "cli/options.h"

#include <functional>
#include <string>

int RunScore(const Args& args);          // cmd_score.cpp
int RunRescore(const Args& args);        // cmd_score.cpp
int RunChart(const Args& args);          // cmd_chart.cpp
int RunReport(const Args& args);         // cmd_print.cpp
int RunQuestionnaire(const Args& args);  // cmd_print.cpp
int RunIndex(const Args& args);          // cmd_index.cpp
int RunSearch(const Args& args);         // cmd_index.cpp
int RunHistory(const Args& args);        // cmd_history.cpp
int RunExport(const Args& args);         // cmd_export.cpp
int RunVersions(const Args& args);       // cmd_versions.cpp
int RunRestore(const Args& args);        // cmd_versions.cpp
int RunForget(const Args& args);         // cmd_versions.cpp
int RunSend(const Args& args);           // cmd_send.cpp
int RunImport(const Args& args);         // cmd_import.cpp
int RunTablet(const Args& args);         // cmd_tablet.cpp

// Usage lines of each command, for --help and usage errors.
extern const char* const ScoreUsage;
extern const char* const RescoreUsage;
extern const char* const ChartUsage;
extern const char* const ReportUsage;
extern const char* const QuestionnaireUsage;
extern const char* const IndexUsage;
extern const char* const SearchUsage;
extern const char* const HistoryUsage;
extern const char* const ExportUsage;
extern const char* const VersionsUsage;
extern const char* const RestoreUsage;
extern const char* const ForgetUsage;
extern const char* const SendUsage;
extern const char* const ImportUsage;
extern const char* const TabletUsage;

// Runs `body` under the application object a command needs: a QGuiApplication on the offscreen
// platform when it draws text (the fonts need one), else a QCoreApplication (the index's database
// drivers do). main starts it for the commands listed as drawing; a command that draws only with some
// options (history) starts its own, since the drawing one costs more to start than the lookup it serves.
int RunWithApplication(bool draws, const std::function<int()>& body);
// Prints "kesto-cli: TEXT" on stderr, any stray bytes of a name in it shown as U+FFFD: every message of
// every command goes through here (a TEXT of several lines goes on with its own indented lines).
void PrintProblem(const std::string& text);
// Prints the problem and "usage: ..." on stderr and returns 2: how main reports a UsageProblem.
int UsageError(const char* usage, const std::string& problem = {});
