// CSV (RFC 4180) of subject files for research: one row per file, columns in a fixed order.
#pragma once

#include "core/norms.h"
#include "core/subject_record.h"

#include <string>
#include <vector>

// The column names, in their order (the README lists them).
const std::vector<std::string>& CsvColumns();

// One field quoted when it holds a comma, a quote, CR or LF (quotes doubled), else as it is.
std::string CsvField(const std::string& text);

// Who reads the table. A spreadsheet program runs a cell that begins with "=", "+", "-", "@", a tab or
// a CR as a formula, so for it such a text cell gets a leading apostrophe (the usual way to keep it a
// text); number columns never change. Statistics programs and scripts get every text exactly.
enum class CsvReader { Analysis, Spreadsheet };

// A text cell as `reader` should get it (before CsvField's quoting).
std::string CsvTextCell(const std::string& text, CsvReader reader);

// The header row, with CR LF; a UTF-8 byte order mark before it when `bom` is set (for spreadsheet programs).
std::string CsvHeader(bool bom);
// The row of one record, read from `path` (written as given), with CR LF. Scores are recomputed; the
// percentile texts are placed against `norms`. Leaves CurrentSubjectRecord and the norm curves as they were.
// The texts of the file (its path, names, dates, clinician, comments) are cells for `reader`.
std::string CsvRow(const std::string& path, const SubjectRecord& record, NormSet norms,
                   CsvReader reader = CsvReader::Analysis);
