// The tablet's answers against the patient entry page: the same record, byte for byte, and the page's
// view of a subject.
#include "tablet/tablet_answers.h"

#include "core/questionnaire.h"
#include "core/scoring.h"
#include "core/subject_record.h"
#include "support/process_state.h"
#include "tablet/patient_page_driver.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>

namespace {

// Checks that answers given through ApplyTabletAnswer leave the same record as clicks on the
// patient entry page, and that the tablet's helpers refuse, count and serialise answers as they
// should. The page works on the global CurrentSubjectRecord while the tablet functions take a
// record of their own, so each test resets the process state first and then copies the global. The
// letters are a fixed pattern over A to G: seed 0 starts condition 0 with A, D, G, C and condition
// 1 with F.
std::array<std::string, 2> Letters(int seed) {
    std::array<std::string, 2> rows;
    for (int c = 0; c < 2; ++c)
        for (int p = 0; p < ItemCount; ++p) rows[c] += static_cast<char>('A' + (p * 3 + c * 5 + seed) % 7);
    return rows;
}

struct SubjectCase {
    const char* Name;
    int FormA, TestType, FirstEnabled, SecondEnabled;
};

class TabletMatchesPatientPage : public ::testing::TestWithParam<SubjectCase> {};

// Whatever the form, test type and enabled conditions, answering on the tablet leaves exactly the
// record that answering on the patient page leaves: positions, letters, the untouched row, scores.
TEST_P(TabletMatchesPatientPage, SameRecordBytes) {
    const SubjectCase& subject = GetParam();
    ResetProcessState({2024, 5, 6});
    CurrentSubjectRecord.FormA = subject.FormA;
    CurrentSubjectRecord.TestType = subject.TestType;
    CurrentSubjectRecord.FirstEnabled = subject.FirstEnabled;
    CurrentSubjectRecord.SecondEnabled = subject.SecondEnabled;
    // A stored answer in a condition that is not tested must survive both ways.
    CurrentSubjectRecord.Responses[0][3] = 'C';
    // This one matters when only the first condition is tested; with both enabled, the two planted
    // letters are simply answered over.
    CurrentSubjectRecord.Responses[1][5] = 'F';
    const SubjectRecord start = CurrentSubjectRecord;
    // The seed varies with the case: FormABoth gives 1 + 0 = 1 and FormBAidCompare 0 + 2 = 2.
    const std::array<std::string, 2> letters = Letters(subject.FormA + 2 * subject.TestType);

    SubjectRecord tablet = start;
    for (int p = 0; p < ItemCount; ++p)
        for (int c = 0; c < 2; ++c) {
            // Answers for a disabled condition are sent as well, although the page driver skips
            // them, to show that they are refused.
            const AnswerOutcome outcome = ApplyTabletAnswer(tablet, {p, c, letters[c][p]});
            const bool enabled = (c == 0 ? subject.FirstEnabled : subject.SecondEnabled) == 1;
            if (!enabled) {
                EXPECT_EQ(outcome, AnswerOutcome::Refused) << "position " << p << " condition " << c;
            }
        }

    // The loop above changed only the copy, so the page still begins from the bytes in start.
    TfmClientEdit page;
    AnswerOnPatientPage(page, letters);
    // Compares the whole object, so a change to a field that neither way should touch fails too.
    EXPECT_EQ(std::memcmp(&tablet, &CurrentSubjectRecord, sizeof tablet), 0);
    // The 48 characters are both rows of 24, so a mismatch is printed as letters and not just as a
    // failed memcmp.
    EXPECT_EQ(std::string(tablet.Responses[0], 48), std::string(CurrentSubjectRecord.Responses[0], 48));
    // Without this, the two ways could agree merely because neither of them computed the scores.
    EXPECT_NE(std::memcmp(&tablet.Scores, &start.Scores, sizeof start.Scores), 0) << "rescored";
}

INSTANTIATE_TEST_SUITE_P(Subjects, TabletMatchesPatientPage,
                         ::testing::Values(SubjectCase{"FormABoth", 1, 0, 1, 1},
                                           SubjectCase{"FormBAidCompare", 0, 1, 1, 1},
                                           SubjectCase{"FormAFirstOnly", 1, 0, 1, 0},
                                           SubjectCase{"FormBSecondOnly", 0, 0, 0, 1}),
                         [](const auto& tested) { return std::string(tested.param.Name); });

TEST(TabletAnswer, RefusesWhatThePatientPageCannotStore) {
    ResetProcessState({2024, 5, 6});
    CurrentSubjectRecord.SecondEnabled = 0;
    const SubjectRecord start = CurrentSubjectRecord;
    // In order: position below and above its range, condition above and below its range, the
    // disabled second condition, then four characters outside 'A' to 'G'.
    const TabletAnswer refused[] = {{-1, 0, 'A'}, {24, 0, 'A'}, {0, 2, 'A'}, {0, -1, 'A'}, {0, 1, 'A'},
                                    {0, 0, 'N'},  {0, 0, 'a'},  {0, 0, 'H'}, {0, 0, '\0'}};
    for (const TabletAnswer& answer : refused) {
        SubjectRecord record = start;
        EXPECT_EQ(ApplyTabletAnswer(record, answer), AnswerOutcome::Refused)
            << answer.Position << "/" << answer.Condition << "/" << int(answer.Letter);
        EXPECT_EQ(std::memcmp(&record, &start, sizeof record), 0);
    }
    // The upper ends of the ranges, position 23 and letter G, must still be accepted.
    SubjectRecord record = start;
    EXPECT_EQ(ApplyTabletAnswer(record, {23, 0, 'G'}), AnswerOutcome::Changed);
    EXPECT_EQ(record.Responses[0][23], 'G');
    // Scores computed afresh must equal the stored ones, so a single answer is enough to bring
    // them up to date.
    const ScoreTable rescored = ComputeScores(record);
    EXPECT_EQ(std::memcmp(&record.Scores, &rescored, sizeof rescored), 0);
    // Sent again after a dropped connection: nothing changes.
    EXPECT_EQ(ApplyTabletAnswer(record, {23, 0, 'G'}), AnswerOutcome::Unchanged);
}

TEST(TabletAnswer, EnabledConditionsAndAnsweredPositions) {
    ResetProcessState({2024, 5, 6});
    SubjectRecord record = CurrentSubjectRecord;
    EXPECT_TRUE(HasEnabledCondition(record));
    EXPECT_FALSE(IsPositionAnswered(record, 0));
    record.Responses[0][0] = 'A';
    // A position needs a letter for each enabled condition: the first row alone is not enough
    // until the second condition is switched off.
    EXPECT_FALSE(IsPositionAnswered(record, 0));
    record.SecondEnabled = 0;
    EXPECT_TRUE(IsPositionAnswered(record, 0));
    EXPECT_FALSE(IsEveryPositionAnswered(record));
    for (int p = 0; p < ItemCount; ++p) record.Responses[0][p] = 'D';
    EXPECT_TRUE(IsEveryPositionAnswered(record));
    record.FirstEnabled = 0;
    EXPECT_FALSE(HasEnabledCondition(record));
}

TEST(TabletState, FormOrderEnabledConditionsAndEscapedFirstName) {
    ResetProcessState({2024, 5, 6});
    SubjectRecord record = CurrentSubjectRecord;
    record.FormA = 0;
    record.TestType = AidCompare;
    record.FirstEnabled = 0;
    record.Responses[1][0] = 'B';
    WriteTextField(record.FirstName, "<script>x&'\"");
    WriteTextField(record.LastName, "Surname");
    const std::string json = TabletStateJson(record, 5, true);
    EXPECT_NE(json.find(R"("firstName":"\u003cscript\u003ex\u0026\u0027\"")"), std::string::npos) << json;
    EXPECT_EQ(json.find('<'), std::string::npos);
    EXPECT_EQ(json.find("Surname"), std::string::npos) << "no name but the first";
    // The second condition keeps index 1 even when it is the only one listed, the same number
    // ApplyTabletAnswer takes.
    EXPECT_NE(json.find(R"("conditions":[{"index":1,"label":"With Hearing Aid 2"}])"), std::string::npos)
        << json;
    // Form B position 0 is table entry 0; its stored answers are [null, "B"].
    const std::string first = R"({"number":1,"wording":)" +
                              TabletJsonString(std::string(ItemTable()[0].Wording)) +
                              R"(,"answers":[null,"B"]})";
    EXPECT_NE(json.find(first), std::string::npos) << json;
    EXPECT_NE(json.find(R"("position":5})"), std::string::npos);
    // With false as the last argument the first name comes out empty, though the record still
    // holds one.
    EXPECT_NE(TabletStateJson(record, 0, false).find(R"("firstName":"")"), std::string::npos);
}

}  // namespace
