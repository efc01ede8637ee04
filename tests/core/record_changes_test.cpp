// The changes text between two records and the fields it names, over a table of edits.
#include "core/record_changes.h"

#include "core/questionnaire.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <ostream>
#include <string>

namespace {

// A filled Form A subject with different answers at every position, so that a moved answer shows.
SubjectRecord Filled() {
    SubjectRecord r{};
    WriteTextField(r.Signature, "KESTO2");
    WriteTextField(r.LastName, "Nieminen");
    WriteTextField(r.FirstName, "Eino");
    WriteTextField(r.MiddleInitial, "K");
    WriteTextField(r.BirthDate, "01/02/1950");
    WriteTextField(r.SubjectId, "EX-7");
    WriteTextField(r.Clinician, "Dr. Imaginary");
    WriteTextField(r.TestDate, "03/14/2024");
    WriteTextField(r.Comments, "Line one\r\nLine two");
    r.Experience = 2;
    r.DailyUse = 3;
    r.Difficulty = 1;
    r.FirstEnabled = r.SecondEnabled = r.FormA = 1;
    for (int c = 0; c < 2; ++c)
        for (int p = 0; p < ItemCount; ++p) r.Responses[c][p] = static_cast<char>('A' + (p + c * 3) % 7);
    r.Responses[1][5] = NoAnswer;
    return r;
}

// Moves every answer to the position its item holds in the other form, so the answers stay the same.
void SwitchFormKeepingAnswers(SubjectRecord& r) {
    const SubjectRecord before = r;
    r.FormA = before.FormA == 1 ? 0 : 1;
    for (int c = 0; c < 2; ++c)
        for (const ItemDefinition& item : ItemTable())
            r.Responses[c][r.FormA == 1 ? item.FormAIndex : item.FormBIndex] =
                before.Responses[c][before.FormA == 1 ? item.FormAIndex : item.FormBIndex];
}

struct ChangeCase {
    const char* Name;
    std::function<void(SubjectRecord&)> Edit;
    std::string Expected;
};

void PrintTo(const ChangeCase& c, std::ostream* out) {
    *out << c.Name;
}

class ChangesTextTest : public ::testing::TestWithParam<ChangeCase> {};

TEST_P(ChangesTextTest, NamesWhatTheEditChanged) {
    const SubjectRecord older = Filled();
    SubjectRecord newer = older;
    GetParam().Edit(newer);
    EXPECT_EQ(ChangesText(older, newer), GetParam().Expected);
}

const ChangeCase Cases[] = {
    {"Nothing", [](SubjectRecord&) {}, ""},
    {"LastName", [](SubjectRecord& r) { WriteTextField(r.LastName, "Virtanen"); }, "Last Name"},
    {"TwoFieldsInPageOrder",
     [](SubjectRecord& r) {
         WriteTextField(r.BirthDate, "01/03/1950");
         WriteTextField(r.LastName, "Virtanen");
     },
     "Last Name, Birth Date"},
    {"EveryText",
     [](SubjectRecord& r) {
         for (char* field : {r.LastName, r.FirstName, r.MiddleInitial, r.SubjectId, r.BirthDate, r.Clinician,
                             r.TestDate, r.Comments})
             field[0] = 'Z';
     },
     "Last Name, First Name, MI, ID#, Birth Date, Clinician, Test Date, Comments"},
    {"BackgroundAnswers",
     [](SubjectRecord& r) {
         r.Experience = 0;
         r.DailyUse = 0;
         r.Difficulty = 3;
     },
     "Hearing Aid Experience, Daily Hearing Aid Use, Degree of Hearing Difficulty"},
    {"DamagedBackgroundValue", [](SubjectRecord& r) { r.Experience = 7; }, "Hearing Aid Experience"},
    {"TestSettingsAfterTheDemographics",
     [](SubjectRecord& r) {
         r.TestType = 1;
         r.SecondEnabled = 0;
         WriteTextField(r.Clinician, "Dr. Other");
     },
     "Clinician; Type of Test, Conditions to Test"},
    {"Answers",
     [](SubjectRecord& r) {
         r.Responses[0][6] = NoAnswer;
         r.Responses[0][2] = 'G';
         r.Responses[1][11] = NoAnswer;
     },
     "First 3, 7; Second 12"},
    {"EverythingAtOnce",
     [](SubjectRecord& r) {
         WriteTextField(r.Comments, "Line one\r\nLine 2");
         r.FirstEnabled = 0;
         r.Responses[0][0] = 'G';
         r.Responses[1][23] = NoAnswer;
     },
     "Comments; Conditions to Test; First 1; Second 24"},
    // Items are compared by question: the same answers in the other form's order are no change.
    {"FormSwitchedAnswersKept", SwitchFormKeepingAnswers, "Form"},
    // Left at their positions, the answers now answer other items, numbered in Form B: every item but
    // Form B 16 and 22, whose Form A items (2 and 22) held the same letter at their positions.
    {"FormSwitchedAnswersLeft", [](SubjectRecord& r) { r.FormA = 0; },
     "Form; First 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 17, 18, 19, 20, 21, 23, 24; "
     "Second 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 17, 18, 19, 20, 21, 23, 24"},
    {"ItemNumbersOfFormB",
     [](SubjectRecord& r) {
         SwitchFormKeepingAnswers(r);
         r.Responses[0][4] = r.Responses[0][4] == 'A' ? 'B' : 'A';  // position 5 of Form B
     },
     "Form; First 5"},
    // Bytes no field shows: after a text's NUL, an answer byte that is no answer either way.
    {"BytesAfterATextsEnd", [](SubjectRecord& r) { r.LastName[15] = 'x'; }, "Hidden bytes"},
    {"NoAnswerWrittenAnotherWay", [](SubjectRecord& r) { r.Responses[1][5] = '\0'; }, "Hidden bytes"},
    {"StoredScoresOnly", [](SubjectRecord& r) { r.Scores(0, 0).Count = 6; }, "Scores"},
    {"ScoresBesideAnswersAreNotNamed",
     [](SubjectRecord& r) {
         r.Responses[0][0] = 'G';
         r.Scores(0, 0).Count = 6;
     },
     "First 1"},
};

INSTANTIATE_TEST_SUITE_P(Edits, ChangesTextTest, ::testing::ValuesIn(Cases),
                         [](const ::testing::TestParamInfo<ChangeCase>& edit) { return edit.param.Name; });

TEST(ChangesText, WithoutAnOlderRecordItIsTheFirstVersion) {
    EXPECT_EQ(ChangesText(std::nullopt, Filled()), "First version");
}

TEST(ChangesText, NamesNoValueSoItHoldsNoPatientData) {
    SubjectRecord newer = Filled();
    WriteTextField(newer.LastName, "Secretname");
    WriteTextField(newer.Comments, "Secret comment");
    const std::string text = ChangesText(Filled(), newer);
    EXPECT_EQ(text.find("Secret"), std::string::npos) << text;
    EXPECT_EQ(text.find("Nieminen"), std::string::npos) << text;
}

TEST(RecordFields, GivesEachFieldAsThePageShowsIt) {
    SubjectRecord r = Filled();
    WriteTextField(r.LastName, "\xC4ij\xE4l\xE4");  // Windows-1252
    r.TestType = 1;
    r.FirstEnabled = 0;
    r.FormA = 0;
    std::string shown;
    for (const RecordField& f : RecordFields(r)) shown += std::string(f.Label) + "=" + f.Value + "|";
    EXPECT_EQ(shown,
              "Last Name=Äijälä|First Name=Eino|MI=K|ID#=EX-7|Birth Date=01/02/1950|Clinician=Dr. Imaginary|"
              "Test Date=03/14/2024|Comments=Line one\r\nLine two|Hearing Aid Experience=1 to 10 years|"
              "Daily Hearing Aid Use=8 to 16 hours per day|Degree of Hearing Difficulty=Moderate|"
              "Type of Test=Hearing Aid 1/Hearing Aid 2|Conditions to Test=Aided|Form=Form B|");
}

TEST(DifferingAnswers, NumbersTheItemsInTheFormAsked) {
    const SubjectRecord formA = Filled();
    SubjectRecord formB = formA;
    SwitchFormKeepingAnswers(formB);
    // Form A item 1 is the item at some Form B position: changing it is item 1 in A's numbering and
    // that position + 1 in B's.
    const ItemDefinition& first = ItemAtPosition(true, 0);
    formB.Responses[1][first.FormBIndex] = 'N';
    EXPECT_EQ(DifferingAnswers(formA, formB, formA).Items[1], std::vector<int>{1});
    EXPECT_EQ(DifferingAnswers(formA, formB, formB).Items[1], std::vector<int>{first.FormBIndex + 1});
    EXPECT_TRUE(DifferingAnswers(formA, formB, formB).Items[0].empty());
    EXPECT_EQ(AnswerToItem(formB, 1, first), 'N');
    EXPECT_EQ(AnswerToItem(formA, 1, first), formA.Responses[1][0]);
}

}  // namespace
