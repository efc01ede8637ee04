// kesto-cli score and rescore (placeholder).
#include "cli/commands.h"

const char* const ScoreUsage = "kesto-cli score [--json] [--norms Linear|Elderly|Young|WDRC] FILE...";
const char* const RescoreUsage = "kesto-cli rescore IN.KSQ -o OUT.KSQ";
int RunScore(const Args&) { return UsageError(ScoreUsage, "not available yet"); }
int RunRescore(const Args&) { return UsageError(RescoreUsage, "not available yet"); }
