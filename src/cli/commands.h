// The kesto-cli commands; each takes its own arguments (after the command name) and returns the exit code.
#pragma once

#include "cli/options.h"

#include <string>

int RunScore(const Args& args);          // cmd_score.cpp
int RunRescore(const Args& args);        // cmd_score.cpp
int RunChart(const Args& args);          // cmd_chart.cpp
int RunReport(const Args& args);         // cmd_print.cpp
int RunQuestionnaire(const Args& args);  // cmd_print.cpp
int RunIndex(const Args& args);          // cmd_index.cpp
int RunSearch(const Args& args);         // cmd_index.cpp

// Usage lines of each command, for --help and usage errors.
extern const char* const ScoreUsage;
extern const char* const RescoreUsage;
extern const char* const ChartUsage;
extern const char* const ReportUsage;
extern const char* const QuestionnaireUsage;
extern const char* const IndexUsage;
extern const char* const SearchUsage;

// Prints "usage: ..." on stderr and returns 2: how main reports a command's UsageProblem.
int UsageError(const char* usage, const std::string& problem = {});
