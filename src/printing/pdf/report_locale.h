// What the score report takes from the system: today's date in the locale's month names, the decimal
// separator, and a file name made printable.
#pragma once

#include "core/norms.h"
#include "core/text_encoding.h"  // PrintableText, which the report's callers use for every text
#include "printing/scrrept.h"

#include <string>

// The report's inputs for a file name (UTF-8, as the file system gives it) printed today.
ReportInputs SystemReportInputs(NormSet norms, const std::string& fileNameUtf8);
