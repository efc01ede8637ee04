// Tests of the patient entry page, driven through its real radio and push buttons on the offscreen platform.
#include "pages/clntedit.h"

#include "content/item_texts.h"
#include "core/questionnaire.h"
#include "core/scoring.h"
#include "core/subject_record.h"
#include "pages/entry_page_fixture.h"

#include <gtest/gtest.h>

#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include <cstring>
#include <memory>
#include <string>

namespace {

QString QStringOf(std::string_view s) {
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

class ClientEditTest : public EntryPageFixture<TfmClientEdit> {
  protected:
    // Clicks on the round indicator, which is inside the button's hit area whatever the caption's length.
    void Choose(int condition, char letter) {
        QTest::mouseClick(page->AnswerButton(condition, letter - 'A'), Qt::LeftButton, {}, QPoint(8, 8));
    }
    void Next() { QTest::mouseClick(page->NextButton, Qt::LeftButton); }
    void Prev() { QTest::mouseClick(page->PrevButton, Qt::LeftButton); }
    char Checked(int condition) const {
        char found = 'N';
        for (int j = 0; j < 7; ++j)
            if (page->AnswerButton(condition, j)->isChecked()) found = static_cast<char>('A' + j);
        return found;
    }
    std::string Row(int condition) const {
        return std::string(CurrentSubjectRecord.Responses[condition], 24);
    }
    void SetRow(int condition, const char* letters) {
        std::memcpy(CurrentSubjectRecord.Responses[condition], letters, 24);
    }
    // Answers both groups and presses Next, up to the item at the given position.
    void AnswerUpTo(int position) {
        while (page->CurrentPosition < position) {
            Choose(First, 'B');
            Choose(Second, 'E');
            Next();
        }
    }
};

TEST_F(ClientEditTest, ShowStartsAtItemOneWithTitleCaptionsAndInstruction) {
    ShowPage();
    EXPECT_EQ(page->CurrentPosition, 0);
    EXPECT_EQ(page->QuestionnaireNameLabel->text(), "VORANEL - FORM A");
    EXPECT_EQ(page->QuestionnaireInstructionsLabel->text(), QStringOf(PatientInstruction()));
    EXPECT_EQ(page->QuestionNumberLabel->text(), "1.");
    EXPECT_EQ(page->Label1->text(), QStringOf(ItemTable()[19].Wording));  // Form A item 1
    EXPECT_EQ(page->WithoutHearingAid->title(), "Without Hearing Aid(s)");
    EXPECT_EQ(page->WithHearingAid->title(), "With Hearing Aid(s)");
    EXPECT_FALSE(page->PrevButton->isEnabled());
    EXPECT_TRUE(page->NextButton->isEnabled());
    EXPECT_EQ(page->PrevButton->text(), "&Previous");
    EXPECT_EQ(page->NextButton->text(), "&Next");
    for (int j = 0; j < 7; ++j)
        EXPECT_EQ(page->AnswerButton(Second, j)->text(), QStringOf(ResponseCaptions[j]));

    // Every visit starts again at item 1, whatever item was on show.
    AnswerUpTo(4);
    EXPECT_EQ(page->QuestionNumberLabel->text(), "5.");
    page->FormHide();
    for (int32_t testType : {1, 2}) {  // any value other than 0 compares two aids
        CurrentSubjectRecord.TestType = testType;
        ShowPage();
        EXPECT_EQ(page->CurrentPosition, 0);
        EXPECT_EQ(page->QuestionNumberLabel->text(), "1.");
        EXPECT_EQ(Checked(First), 'B');
        EXPECT_EQ(page->WithoutHearingAid->title(), "With Hearing Aid 1");
        EXPECT_EQ(page->WithHearingAid->title(), "With Hearing Aid 2");
        page->FormHide();
    }
}

TEST_F(ClientEditTest, NextWaitsForEveryEnabledGroupAndStores) {
    ShowPage();
    Next();
    EXPECT_EQ(page->CurrentPosition, 0);
    EXPECT_TRUE(page->PrevButton->isEnabled());  // any Next enables Previous, even a blocked one
    Choose(First, 'C');
    Next();
    EXPECT_EQ(page->CurrentPosition, 0);
    Choose(Second, 'F');
    Next();
    EXPECT_EQ(page->CurrentPosition, 1);
    EXPECT_EQ(page->QuestionNumberLabel->text(), "2.");
    EXPECT_EQ(CurrentSubjectRecord.Responses[First][0], 'C');
    EXPECT_EQ(CurrentSubjectRecord.Responses[Second][0], 'F');
    EXPECT_EQ(Checked(First), 'N');  // item 2 has no stored answer
}

TEST_F(ClientEditTest, PreviousOnItemOneStoresAndDisablesPrevious) {
    ShowPage();
    Choose(First, 'A');
    Prev();  // disabled on show: nothing happens
    EXPECT_EQ(CurrentSubjectRecord.Responses[First][0], 'N');
    Next();  // blocked (Second unanswered) but enables Previous
    EXPECT_EQ(page->CurrentPosition, 0);
    ASSERT_TRUE(page->PrevButton->isEnabled());
    Prev();  // stores item 1 unanswered or not, and disables itself
    EXPECT_EQ(page->CurrentPosition, 0);
    EXPECT_FALSE(page->PrevButton->isEnabled());
    EXPECT_EQ(CurrentSubjectRecord.Responses[First][0], 'A');
    EXPECT_EQ(CurrentSubjectRecord.Responses[Second][0], 'N');
    Next();
    EXPECT_TRUE(page->PrevButton->isEnabled());
}

TEST_F(ClientEditTest, LastItemsFollowTheNextAndPreviousRules) {
    ShowPage();
    AnswerUpTo(22);
    EXPECT_EQ(page->QuestionNumberLabel->text(), "23.");
    Choose(First, 'D');
    Choose(Second, 'G');
    Next();
    EXPECT_EQ(page->CurrentPosition, 23);
    EXPECT_TRUE(page->NextButton->isEnabled());
    EXPECT_EQ(CurrentSubjectRecord.Responses[Second][22], 'G');

    Choose(First, 'A');
    Choose(Second, 'C');
    Next();  // on item 24: disables Next and stores nothing
    EXPECT_EQ(page->CurrentPosition, 23);
    EXPECT_FALSE(page->NextButton->isEnabled());
    EXPECT_EQ(CurrentSubjectRecord.Responses[First][23], 'N');

    Prev();  // re-enables Next, stores item 24 and shows item 23 with its answers
    EXPECT_TRUE(page->NextButton->isEnabled());
    EXPECT_EQ(CurrentSubjectRecord.Responses[First][23], 'A');
    EXPECT_EQ(CurrentSubjectRecord.Responses[Second][23], 'C');
    EXPECT_EQ(page->CurrentPosition, 22);
    EXPECT_EQ(Checked(First), 'D');
    EXPECT_EQ(Checked(Second), 'G');
}

TEST_F(ClientEditTest, HidingStoresTheItemOnShowAndRescores) {
    ShowPage();
    AnswerUpTo(23);
    Choose(First, 'G');
    Choose(Second, 'A');
    Next();
    EXPECT_EQ(CurrentSubjectRecord.Responses[First][23], 'N');
    page->FormHide();
    EXPECT_EQ(Row(First), "BBBBBBBBBBBBBBBBBBBBBBBG");
    EXPECT_EQ(Row(Second), "EEEEEEEEEEEEEEEEEEEEEEEA");

    SubjectRecord expected{};
    expected.FormA = 1;
    std::memcpy(expected.Responses[First], "BBBBBBBBBBBBBBBBBBBBBBBG", 24);
    std::memcpy(expected.Responses[Second], "EEEEEEEEEEEEEEEEEEEEEEEA", 24);
    const ScoreTable scores = ComputeScores(expected);
    EXPECT_EQ(std::memcmp(&CurrentSubjectRecord.Scores, &scores, sizeof scores), 0);
    EXPECT_EQ(CurrentSubjectRecord.Scores(ScoreFirst, EC).Count, 6);
}

TEST_F(ClientEditTest, BothConditionsDisabledWalksAllItemsStoringWhatIsThere) {
    CurrentSubjectRecord.FirstEnabled = 0;
    CurrentSubjectRecord.SecondEnabled = 0;
    SetRow(First, "ABCDEFGxNABCDEFGNNNNNNNN");
    SetRow(Second, "\0NNNNNNNNNNNNNNNNNNNNNNG");
    ShowPage();
    EXPECT_FALSE(page->WithoutHearingAid->isEnabled());
    EXPECT_FALSE(page->WithHearingAid->isEnabled());
    EXPECT_FALSE(page->AnswerButton(First, 0)->isEnabled());
    EXPECT_EQ(Checked(First), 'A');  // shown, greyed
    for (int i = 0; i < 23; ++i) Next();
    EXPECT_EQ(page->CurrentPosition, 23);
    EXPECT_EQ(Checked(Second), 'G');
    Next();
    EXPECT_FALSE(page->NextButton->isEnabled());
    page->FormHide();
    EXPECT_EQ(Row(First), "ABCDEFGNNABCDEFGNNNNNNNN");  // the 'x' is replaced by 'N'
    EXPECT_EQ(Row(Second), "NNNNNNNNNNNNNNNNNNNNNNNG");
    EXPECT_FALSE(Modified);
}

TEST_F(ClientEditTest, OnlySecondEnabledGreysTheLeftGroupAndKeepsItsAnswers) {
    CurrentSubjectRecord.FirstEnabled = 0;
    SetRow(First, "EEEEEEEEEEEEEEEEEEEEEEEE");
    ShowPage();
    EXPECT_FALSE(page->WithoutHearingAid->isEnabled());
    EXPECT_TRUE(page->WithHearingAid->isEnabled());
    Next();
    EXPECT_EQ(page->CurrentPosition, 0);  // the right group still needs an answer
    Choose(First, 'A');                   // greyed: takes no click
    EXPECT_EQ(Checked(First), 'E');
    EXPECT_FALSE(Modified);
    Choose(Second, 'B');
    Next();
    EXPECT_EQ(page->CurrentPosition, 1);
    EXPECT_EQ(Checked(First), 'E');
    page->FormHide();
    EXPECT_EQ(Row(First), "EEEEEEEEEEEEEEEEEEEEEEEE");
    EXPECT_EQ(Row(Second), "BNNNNNNNNNNNNNNNNNNNNNNN");
}

TEST_F(ClientEditTest, FormBShowsEntryZeroFirstAndStoresAtFormBPositions) {
    CurrentSubjectRecord.FormA = 0;
    ShowPage();
    EXPECT_EQ(page->QuestionnaireNameLabel->text(), "VORANEL - FORM B");
    EXPECT_EQ(page->Label1->text(), QStringOf(ItemTable()[0].Wording));
    Choose(First, 'F');
    Choose(Second, 'B');
    Next();
    EXPECT_EQ(page->Label1->text(), QStringOf(ItemTable()[1].Wording));
    EXPECT_EQ(CurrentSubjectRecord.Responses[First][0], 'F');
    EXPECT_EQ(CurrentSubjectRecord.Responses[Second][0], 'B');
    EXPECT_EQ(CurrentSubjectRecord.Responses[First][19], 'N');  // not the item's Form A position
}

TEST_F(ClientEditTest, StoredNoAnswerShowsNothingChecked) {
    SetRow(First, "CNCNCNCNCNCNCNCNCNCNCNCN");
    ShowPage();
    EXPECT_EQ(Checked(First), 'C');
    Choose(First, 'C');
    Choose(Second, 'D');
    Next();
    EXPECT_EQ(Checked(First), 'N');
    EXPECT_EQ(Checked(Second), 'N');
    // Choosing within a group unchecks only that group's other buttons.
    Choose(First, 'A');
    Choose(Second, 'G');
    Choose(First, 'E');
    EXPECT_EQ(Checked(First), 'E');
    EXPECT_EQ(Checked(Second), 'G');
}

TEST_F(ClientEditTest, MouseChoiceMarksModifiedOnce) {
    ShowPage();
    Choose(First, 'B');
    EXPECT_TRUE(Modified);
    EXPECT_EQ(notices, 1);
    Choose(Second, 'C');
    Choose(First, 'B');
    EXPECT_EQ(notices, 1);
    // A click on the button already checked changes nothing but still marks.
    Modified = false;
    Choose(First, 'B');
    EXPECT_EQ(Checked(First), 'B');
    EXPECT_EQ(notices, 2);
    // Navigation is no change.
    Modified = false;
    Next();
    Prev();
    EXPECT_FALSE(Modified);
}

TEST_F(ClientEditTest, KeyboardChoiceMarksModified) {
    ShowPage();
    page->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(page.get()));
    QRadioButton* always = page->AnswerButton(Second, 0);
    always->setFocus();
    QTest::keyClick(always, Qt::Key_Space);
    EXPECT_TRUE(always->isChecked());
    EXPECT_TRUE(Modified);
    EXPECT_EQ(notices, 1);

    // The arrow keys move the choice within the group, and that marks too.
    Modified = false;
    QTest::keyClick(always, Qt::Key_Down);
    EXPECT_EQ(Checked(Second), 'B');
    EXPECT_TRUE(Modified);
    EXPECT_EQ(notices, 2);
    EXPECT_EQ(Checked(First), 'N');
}

}  // namespace
