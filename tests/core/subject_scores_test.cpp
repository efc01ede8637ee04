// The scoring entry: results from its arguments alone, equal to what the pages build on the process state.
#include "core/subject_scores.h"

#include "core/questionnaire.h"
#include "core/scoring.h"
#include "support/process_state.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

SubjectRecord Answered(int formA, int testType, char first, char second) {
    ResetProcessState({2024, 1, 1});
    SubjectRecord r = CurrentSubjectRecord;
    r.FormA = formA;
    r.TestType = testType;
    std::memset(r.Responses[0], first, 24);
    std::memset(r.Responses[1], second, 24);
    std::memset(&r.Scores, 0x55, sizeof r.Scores);  // stale: the entry must not keep them
    return r;
}

void ExpectSame(const SubjectScores& a, const SubjectScores& b) {
    EXPECT_EQ(std::memcmp(&a.Record, &b.Record, sizeof a.Record), 0);
    EXPECT_EQ(a.Norms, b.Norms);
    for (int row = 0; row < 3; ++row) EXPECT_EQ(a.Global[row], b.Global[row]) << row;
    for (int c = 0; c < 2; ++c)
        for (int s = 0; s < 4; ++s) {
            EXPECT_EQ(a.Placements[c][s].Kind, b.Placements[c][s].Kind) << c << s;
            EXPECT_EQ(a.Placements[c][s].Fewer, b.Placements[c][s].Fewer) << c << s;
            EXPECT_EQ(a.Texts[c][s].Fewer, b.Texts[c][s].Fewer) << c << s;
            EXPECT_EQ(a.Texts[c][s].More, b.Texts[c][s].More) << c << s;
        }
}

// What the graph page leaves behind once it shows a record: the record on screen, scored, and the
// curves of its second condition in the table.
void ShowOnScreen(const SubjectRecord& record, NormSet norms) {
    CurrentSubjectRecord = record;
    ScoreSubject();
    LoadNormCurves(norms, 1, record.TestType);
}

TEST(SubjectScoresTest, ResultDependsOnItsArgumentsOnlyInEitherOrder) {
    const SubjectRecord a = Answered(1, UnaidedAided, 'C', 'E');
    const SubjectRecord b = Answered(0, AidCompare, 'G', 'B');
    for (NormSet norms : {NormSet::Linear, NormSet::WDRC, NormSet::Elderly}) {
        SubjectScores first[2], second[2];  // [record]: scored first, then after the other one
        for (int order = 0; order < 2; ++order) {
            const SubjectRecord& one = order == 0 ? a : b;
            const SubjectRecord& two = order == 0 ? b : a;
            ResetProcessState({2024, 1, 1});
            first[order] = ScoreRecord(one, norms);
            ShowOnScreen(one, norms);
            const SubjectRecord onScreen = CurrentSubjectRecord;
            float curves[8][4];
            std::memcpy(curves, NormCurveTable, sizeof curves);
            second[1 - order] = ScoreRecord(two, norms);
            // The subject on screen and its curves are left as they were.
            EXPECT_EQ(std::memcmp(&CurrentSubjectRecord, &onScreen, sizeof onScreen), 0);
            EXPECT_EQ(std::memcmp(NormCurveTable, curves, sizeof curves), 0);
        }
        // The two records score differently, so a result that leaked from the one before would show.
        EXPECT_NE(first[0].Texts[0][EC].Fewer, first[1].Texts[0][EC].Fewer);
        EXPECT_NE(first[0].Global[0], first[1].Global[0]);
        ExpectSame(first[0], second[0]);  // a: first, and after b
        ExpectSame(first[1], second[1]);  // b: first, and after a
    }
}

// The pages' path over the process-wide record and curve table gives what the entry gives.
TEST(SubjectScoresTest, AgreesWithTheProcessStateOfThePages) {
    for (const SubjectRecord& record :
         {Answered(1, UnaidedAided, 'C', 'E'), Answered(0, AidCompare, 'G', 'B'),
          Answered(1, UnaidedAided, 'A', 'N')}) {
        for (NormSet norms : {NormSet::Linear, NormSet::Elderly, NormSet::Young, NormSet::WDRC}) {
            const SubjectScores scores = ScoreRecord(record, norms, ',');
            CurrentSubjectRecord = record;
            ScoreSubject();
            EXPECT_EQ(std::memcmp(&scores.Record, &CurrentSubjectRecord, sizeof scores.Record), 0);
            for (int row = 0; row < 3; ++row)
                EXPECT_EQ(scores.Global[row], GlobalScore(CurrentSubjectRecord.Scores, row));
            for (int c = 0; c < 2; ++c) {
                LoadNormCurves(norms, c, record.TestType);
                for (int s = 0; s < 4; ++s) {
                    const PercentileResult placed = FindPercentile(s);
                    EXPECT_EQ(scores.Placements[c][s].Kind, placed.Kind);
                    EXPECT_EQ(scores.Placements[c][s].Fewer, placed.Fewer);
                    EXPECT_EQ(scores.Texts[c][s].Fewer, PercentileTexts(placed, ',').Fewer);
                    EXPECT_EQ(scores.Texts[c][s].More, PercentileTexts(placed, ',').More);
                }
            }
        }
    }
}

}  // namespace
