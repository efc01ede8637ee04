// A record scored for export: the score table and, for both conditions, the percentile placements.
#pragma once

#include "core/norms.h"
#include "core/subject_record.h"

struct ExportScores {
    SubjectRecord Record;  // as given, with Scores recomputed
    NormSet Norms;
    PercentileResult Placements[2][4];  // [condition][subscale]
    PercentileTextPair Texts[2][4];     // fewer / more problems, "." as the decimal separator
};

// Scores a record as `kesto-cli score` and the graph page do: scoring first, then for each condition
// the norm curves of the subject's test type. The core works on the process-wide record and norm curve
// table; both are put back as they were, so exporting other files leaves the subject on screen alone.
ExportScores ScoreForExport(const SubjectRecord& record, NormSet norms);
