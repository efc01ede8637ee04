// The Reports menu's commands (placeholder until printing lands).
#include "shell/print_commands.h"

void RunReportCommand(ReportCommand, Prompts& prompts, NormSet, const std::function<void()>&) {
    prompts.ShowInformation("Printing is not available yet.");
}
