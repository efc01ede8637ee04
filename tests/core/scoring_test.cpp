// Scoring of the answers into the score table.
#include "core/scoring.h"
#include "core/questionnaire.h"
#include "support/process_state.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// Checks how answer letters become counts, sums and means per subscale, then a global score. The
// fixture tests share one process-wide record: they fill its responses, run ScoreSubject, and read
// the cells it wrote back into that same record. Row 0 holds the first condition, row 1 the second
// and row 2 first minus second. Set FormA before calling Answer, which uses it to pick the
// response position. The global score test works on a local table instead.
class ScoringTest : public ::testing::Test {
  protected:
    void SetUp() override { ResetProcessState({2024, 1, 1}); }
    void Fill(int condition, char letter) {
        // Writes all 24 positions, so the outcome does not depend on which form maps items to
        // positions.
        std::memset(CurrentSubjectRecord.Responses[condition], letter, 24);
    }
    // Answers the item of a table entry, at its position in the record's form.
    void Answer(int condition, int entry, char letter) {
        const ItemDefinition& item = ItemTable()[static_cast<std::size_t>(entry)];
        CurrentSubjectRecord
            .Responses[condition][CurrentSubjectRecord.FormA == 1 ? item.FormAIndex : item.FormBIndex] =
            letter;
    }
    // Refers to the live record, so a later ScoreSubject changes what an earlier reference shows.
    const ScoreCell& Cell(int row, int s) const { return CurrentSubjectRecord.Scores(row, s); }
};

TEST_F(ScoringTest, NewSubjectScoresAllZero) {
    std::memset(&CurrentSubjectRecord.Scores, 0x7F, sizeof CurrentSubjectRecord.Scores);  // stale scores
    ScoreSubject();
    const unsigned char* b = reinterpret_cast<const unsigned char*>(&CurrentSubjectRecord.Scores);
    // Comparing bytes is stricter than comparing values: a mean of -0.0f would equal zero but fail
    // here.
    for (std::size_t i = 0; i < sizeof(ScoreTable); ++i) EXPECT_EQ(b[i], 0) << i;
}

TEST_F(ScoringTest, FirstAllAWithSecondUnanswered) {
    for (int formA : {1, 0}) {
        CurrentSubjectRecord.FormA = formA;
        Fill(0, 'A');
        Fill(1, 'N');
        ScoreSubject();
        for (int s : {EC, AV}) {
            EXPECT_EQ(Cell(0, s).Count, 6);
            EXPECT_EQ(Cell(0, s).Sum, 594);
            EXPECT_EQ(Cell(0, s).Mean, 99.0f);
        }
        for (int s : {RV, BN}) {  // three normal items at 99 and three reversed ones at 1
            EXPECT_EQ(Cell(0, s).Count, 6);
            EXPECT_EQ(Cell(0, s).Sum, 300);
            EXPECT_EQ(Cell(0, s).Mean, 50.0f);
        }
        // Without second answers there are no pairs either, so both rows stay at zero and the mean
        // must not become 0/0.
        for (int row : {1, 2})
            for (int s = 0; s < 4; ++s) {
                EXPECT_EQ(Cell(row, s).Count, 0);
                EXPECT_EQ(Cell(row, s).Sum, 0);
                EXPECT_EQ(Cell(row, s).Mean, 0.0f);
            }
    }
}

TEST_F(ScoringTest, ChangeOfAllAAgainstAllG) {
    Fill(0, 'A');
    Fill(1, 'G');
    ScoreSubject();
    // Six items at 99 - 1 = 98 each.
    EXPECT_EQ(Cell(ScoreChange, EC).Sum, 588);
    EXPECT_EQ(Cell(ScoreChange, EC).Count, 6);
    EXPECT_EQ(Cell(ScoreChange, EC).Mean, 98.0f);
    EXPECT_EQ(Cell(ScoreChange, AV).Mean, 98.0f);
    // Three normal items give +98 and three reversed ones 1 - 99 = -98, so they cancel. The count
    // of 6 tells this zero from an unanswered subscale.
    for (int s : {RV, BN}) {
        EXPECT_EQ(Cell(ScoreChange, s).Count, 6);
        EXPECT_EQ(Cell(ScoreChange, s).Sum, 0);
        EXPECT_EQ(Cell(ScoreChange, s).Mean, 0.0f);
    }
    // Running again changes nothing: no accumulation across runs.
    const ScoreTable first = CurrentSubjectRecord.Scores;
    ScoreSubject();
    EXPECT_EQ(std::memcmp(&first, &CurrentSubjectRecord.Scores, sizeof first), 0);
}

TEST_F(ScoringTest, ChangeCountsOnlyItemsAnsweredInBothConditionsAndMayBeNegative) {
    CurrentSubjectRecord.FormA = 0;
    Answer(0, 1, 'E');  // EC, normal: 25
    Answer(1, 1, 'A');  // 99
    Answer(0, 5, 'A');  // EC, First only
    Answer(1, 8, 'B');  // EC, Second only
    ScoreSubject();
    EXPECT_EQ(Cell(ScoreFirst, EC).Count, 2);
    EXPECT_EQ(Cell(ScoreFirst, EC).Sum, 124);
    EXPECT_EQ(Cell(ScoreSecond, EC).Count, 2);
    EXPECT_EQ(Cell(ScoreSecond, EC).Sum, 186);
    // Only entry 1 has both answers: 25 - 99 = -74. Subtracting the row sums instead would give
    // 124 - 186 = -62.
    EXPECT_EQ(Cell(ScoreChange, EC).Count, 1);
    EXPECT_EQ(Cell(ScoreChange, EC).Sum, -74);
    EXPECT_EQ(Cell(ScoreChange, EC).Mean, -74.0f);
}

TEST_F(ScoringTest, MeansAreFloatingPointDivisions) {
    struct Case {
        const char* Letters;  // answers to EC entries 1, 5, 8 (all normal items)
        int Sum;
        float Mean;
    };
    // CD gives (75 + 50) / 2 = 62.5, which an integer division would cut to 62.
    const Case cases[] = {{"ABF", 198, 66.0f}, {"AAB", 285, 95.0f}, {"CD", 125, 62.5f},
                          {"AB", 186, 93.0f},  {"ABC", 261, 87.0f}, {"BBG", 175, 175.0f / 3}};
    for (const Case& c : cases) {
        // Clears the previous case's letters; otherwise CD would still count the B that AAB left
        // at entry 8.
        ResetSubjectRecord({2024, 1, 1});
        const int entries[] = {1, 5, 8};
        const std::size_t n = std::strlen(c.Letters);
        for (std::size_t k = 0; k < n; ++k) Answer(0, entries[k], c.Letters[k]);
        ScoreSubject();
        EXPECT_EQ(Cell(0, EC).Count, static_cast<int>(n)) << c.Letters;
        EXPECT_EQ(Cell(0, EC).Sum, c.Sum) << c.Letters;
        EXPECT_EQ(Cell(0, EC).Mean, c.Mean) << c.Letters;
    }
}

TEST_F(ScoringTest, TheSameLettersScoreDifferentlyInTheTwoForms) {
    // Position 0 holds a reversed BN item in Form A and a normal AV item in Form B.
    CurrentSubjectRecord.Responses[0][0] = 'A';
    CurrentSubjectRecord.FormA = 1;
    ScoreSubject();
    // A reversed item turns A into 1 instead of 99.
    EXPECT_EQ(Cell(0, BN).Sum, 1);
    EXPECT_EQ(Cell(0, AV).Count, 0);
    CurrentSubjectRecord.FormA = 0;
    ScoreSubject();
    EXPECT_EQ(Cell(0, BN).Count, 0);
    EXPECT_EQ(Cell(0, AV).Sum, 99);
    // Any FormA other than 1 is Form B.
    CurrentSubjectRecord.FormA = 2;
    ScoreSubject();
    EXPECT_EQ(Cell(0, AV).Sum, 99);
}

TEST_F(ScoringTest, EnabledFlagsPlayNoPartAndJunkBytesAreNoAnswer) {
    Fill(0, 'A');
    Fill(1, 'A');
    CurrentSubjectRecord.FirstEnabled = 0;
    CurrentSubjectRecord.SecondEnabled = 0;
    CurrentSubjectRecord.Responses[1][3] = 'a';
    CurrentSubjectRecord.Responses[1][4] = '\0';
    CurrentSubjectRecord.Responses[1][5] = ' ';
    ScoreSubject();
    int first = 0, second = 0;
    for (int s = 0; s < 4; ++s) {
        first += Cell(0, s).Count;
        second += Cell(1, s).Count;
    }
    EXPECT_EQ(first, 24);
    // The three junk bytes drop out of the 24 positions, leaving 21.
    EXPECT_EQ(second, 21);
}

TEST(GlobalScore, AveragesEcRvBnInDouble) {
    ScoreTable t{};
    t(0, EC).Mean = 99;
    t(0, RV).Mean = 50;
    t(0, BN).Mean = 50;
    // AV must stay out: including it would give 200 / 4 = 50 rather than 199 / 3.
    t(0, AV).Mean = 1;
    EXPECT_DOUBLE_EQ(GlobalScore(t, 0), 199.0 / 3);
    t(2, EC).Mean = 49.666668f;
    // The float mean is widened before dividing, and the divisor stays 3 though the other two
    // means are zero.
    EXPECT_EQ(GlobalScore(t, 2), static_cast<double>(49.666668f) / 3);
}

}  // namespace
