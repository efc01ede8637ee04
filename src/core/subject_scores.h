// The one scoring entry for any record: its score table, global scores and percentile placements.
#pragma once

#include "core/norms.h"
#include "core/subject_record.h"

#include <array>

// Everything a report of one record needs, computed from the record and the norm set alone.
struct SubjectScores {
    SubjectRecord Record;  // as given, with Scores recomputed from the answers
    NormSet Norms;
    double Global[3];                   // First, Second, Change (GlobalScore of each row)
    PercentileResult Placements[2][4];  // [condition][subscale]
    std::array<std::array<PercentileTextPair, 4>, 2> Texts;  // [condition][subscale]: fewer / more problems
};

// Scores a record as the graph page shows it: the answers first, then each condition among the norm
// curves of the record's test type. Reads no process-wide state, so other files can be scored while a
// subject is on screen.
SubjectScores ScoreRecord(const SubjectRecord& record, NormSet norms, char decimalSeparator = '.');
