// Scoring of the record's answers into the score table.
#include "core/scoring.h"

#include "core/questionnaire.h"

ScoreTable ComputeScores(const SubjectRecord& record) {
    ScoreTable t{};
    for (const ItemDefinition& item : ItemTable()) {
        const int position = record.FormA == 1 ? item.FormAIndex : item.FormBIndex;
        const int s = SubscaleIndex(item);
        // 0 means no usable answer in that condition; the change below is counted only when both
        // entries are above 0.
        int points[2] = {0, 0};
        for (int c = 0; c < 2; ++c) {
            const int value = ResponseValue(record.Responses[c][position], item.Reversed);
            // A skipped item adds to neither Sum nor Count, so the mean runs over the answered
            // items only.
            if (value < 1 || value > 7) continue;
            points[c] = ResponsePoints(value);
            t(c, s).Sum += points[c];
            t(c, s).Count += 1;
        }
        // Only items answered in both conditions count, so the change need not equal the
        // difference of the means: points 50 and 30 against 20 and no answer give means 40 and 20,
        // but a change of 30.
        if (points[0] > 0 && points[1] > 0) {
            t(ScoreChange, s).Sum += points[0] - points[1];
            t(ScoreChange, s).Count += 1;
        }
    }
    for (auto& row : t.Cells)
        for (ScoreCell& cell : row)
            cell.Mean =
                cell.Count == 0 ? 0.0f : static_cast<float>(static_cast<double>(cell.Sum) / cell.Count);
    return t;
}

void ScoreSubject() {
    CurrentSubjectRecord.Scores = ComputeScores(CurrentSubjectRecord);
}

double GlobalScore(const ScoreTable& table, int row) {
    return (static_cast<double>(table(row, EC).Mean) + static_cast<double>(table(row, RV).Mean) +
            static_cast<double>(table(row, BN).Mean)) /
           3.0;
}
