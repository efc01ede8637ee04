// kesto-cli chart (placeholder).
#include "cli/commands.h"

const char* const ChartUsage =
    "kesto-cli chart FILE.KSQ --view First|Second|Change [--norms Linear|Elderly|Young|WDRC] [--size WxH] -o OUT.png";
int RunChart(const Args&) { return UsageError(ChartUsage, "not available yet"); }
