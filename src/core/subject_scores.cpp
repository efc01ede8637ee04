// The scoring entry over the score table and the percentile lookup.
#include "core/subject_scores.h"

#include "core/scoring.h"

SubjectScores ScoreRecord(const SubjectRecord& record, NormSet norms, char decimalSeparator) {
    SubjectScores out{record, norms, {}, {}, {}};
    // The copy is rescored before anything reads it, so scores stored in the given record never
    // reach the results.
    out.Record.Scores = ComputeScores(record);
    for (int row = 0; row < 3; ++row) out.Global[row] = GlobalScore(out.Record.Scores, row);
    // Only First and Second are placed among the norms; the Change row has just its global score.
    for (int c = 0; c < 2; ++c) {
        float means[4];
        for (int s = 0; s < 4; ++s) means[s] = out.Record.Scores(c, s).Mean;
        // The curves depend on all four means of the condition together.
        const NormCurves curves = NormCurvesOf(means, norms, c, record.TestType);
        for (int s = 0; s < 4; ++s) {
            out.Placements[c][s] = PlaceAmongNorms(curves.Rows, s);
            out.Texts[c][s] = PercentileTexts(out.Placements[c][s], decimalSeparator);
        }
    }
    return out;
}
