// Scoring: subscale means per condition and the per-item change between the conditions.
#pragma once

#include "core/subject_record.h"

// The score table of a record (reads FormA and Responses only).
ScoreTable ComputeScores(const SubjectRecord& record);

// Recomputes CurrentSubjectRecord.Scores.
void ScoreSubject();

// (mean EC + mean RV + mean BN) / 3 of one row, in double from the three float means; AV is not in it.
double GlobalScore(const ScoreTable& table, int row);
