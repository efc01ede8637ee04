// A visit's scores from the scoring entry.
#include "core/patient_visit.h"

#include "core/subject_scores.h"

VisitScores VisitScoresOf(const SubjectRecord& record) {
    // The norm set places the scores, which a visit does not keep.
    const SubjectScores scored = ScoreRecord(record, NormSet::Linear);
    VisitScores scores;
    for (int row = 0; row < 3; ++row) {
        for (int subscale = 0; subscale < 4; ++subscale) {
            scores.Count[row][subscale] = scored.Record.Scores(row, subscale).Count;
            scores.Mean[row][subscale] = static_cast<double>(scored.Record.Scores(row, subscale).Mean);
        }
        scores.Global[row] = scored.Global[row];
    }
    return scores;
}
