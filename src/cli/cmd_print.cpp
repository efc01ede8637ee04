// kesto-cli report and questionnaire (placeholder).
#include "cli/commands.h"

const char* const ReportUsage = "kesto-cli report FILE.KSQ [--norms Linear|Elderly|Young|WDRC] -o OUT.pdf";
const char* const QuestionnaireUsage = "kesto-cli questionnaire (--form A | --form B | --subject FILE.KSQ) -o OUT.pdf";
int RunReport(const Args&) { return UsageError(ReportUsage, "not available yet"); }
int RunQuestionnaire(const Args&) { return UsageError(QuestionnaireUsage, "not available yet"); }
