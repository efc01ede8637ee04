// kesto-cli index and search (placeholder).
#include "cli/commands.h"

const char* const IndexUsage = "kesto-cli index [--ini FILE] FOLDER...";
const char* const SearchUsage = "kesto-cli search [--ini FILE] [--id TEXT] [--name TEXT] [--date TEXT]";
int RunIndex(const Args&) { return UsageError(IndexUsage, "not available yet"); }
int RunSearch(const Args&) { return UsageError(SearchUsage, "not available yet"); }
