// Tests of the patient entry page, driven through its real radio and push buttons on the offscreen platform.
#include "pages/clntedit.h"

#include "content/item_texts.h"
#include "content/page_style.h"
#include "core/questionnaire.h"
#include "core/scoring.h"
#include "core/subject_record.h"
#include "pages/entry_page_fixture.h"
#include "pages/page_fonts.h"

#include <gtest/gtest.h>

#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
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

namespace {

// Relative luminance and contrast ratio as WCAG 2.1 defines them.
double Luminance(QRgb rgb) {
    const auto channel = [](int value) {
        const double c = value / 255.0;
        return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(qRed(rgb)) + 0.7152 * channel(qGreen(rgb)) + 0.0722 * channel(qBlue(rgb));
}
double Contrast(QRgb a, QRgb b) {
    const double la = Luminance(a), lb = Luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The most frequent colour in a rectangle of the image: a band's fill or the page behind a caption.
QRgb Commonest(const QImage& image, QRect area) {
    std::map<QRgb, int> counts;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) ++counts[image.pixel(x, y) & 0xFFFFFF];
    return std::max_element(counts.begin(), counts.end(), [](auto a, auto b) { return a.second < b.second; })
        ->first;
}

// The colour in the area that stands out most from `against`: a caption's letters.
QRgb Strongest(const QImage& image, QRect area, QRgb against) {
    QRgb best = against;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (Contrast(image.pixel(x, y), against) > Contrast(best, against))
                best = image.pixel(x, y) & 0xFFFFFF;
    return best;
}

}  // namespace

// The chosen answer is plain to see: its whole caption on a band that stands out from the page, the
// letters on it at 4.5:1, a round mark as tall as the letters, inside the button's rectangle; greyed
// choices, chosen or not, keep 3:1.
TEST_F(ClientEditTest, TheChosenAnswerStandsOutInColoursOlderEyesRead) {
    CurrentSubjectRecord.Responses[First][0] = 'C';
    CurrentSubjectRecord.Responses[Second][0] = 'F';
    CurrentSubjectRecord.SecondEnabled = 0;  // the right group greyed, its stored answer shown
    ShowPage();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(page.get()));
    const QImage shot = page->grab().toImage();
    ASSERT_TRUE(shot.save(QString(KESTO_BINARY_DIR) + "/patient-page.png"));

    struct Case {
        int Condition, Letter;
        bool Chosen;
        double TextContrast;
    } cases[] = {
        {First, 2, true, 4.5}, {First, 3, false, 4.5}, {Second, 5, true, 3.0}, {Second, 1, false, 3.0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(1, char('A' + c.Letter)) + (c.Condition == First ? " first" : " second"));
        QRadioButton* button = page->AnswerButton(c.Condition, c.Letter);
        const QRect area(button->mapTo(page.get(), QPoint(0, 0)), button->size());
        // What surrounds the choices: the group's face right of them.
        const QRgb pageColour = Commonest(shot, QRect(area.right() + 3, area.top(), 8, area.height()));
        // The caption's right end: past the letters, the band (or the page) alone.
        const QRgb behind = Commonest(shot, area.adjusted(area.width() - 12, 2, -2, -2));
        const QRgb letters = Strongest(shot, area.adjusted(24, 0, -12, 0), behind);
        EXPECT_GE(Contrast(letters, behind), c.TextContrast);
        if (c.Chosen) {
            EXPECT_NE(behind, pageColour);
            EXPECT_GE(Contrast(behind, pageColour), 3.0);
            // The band runs under the whole caption: the same fill before the letters.
            EXPECT_EQ(Commonest(shot, QRect(area.left() + 18, area.top() + 2, 4, area.height() - 4)), behind);
        } else {
            EXPECT_EQ(behind, pageColour);
        }
        // The mark: the column through its middle differs from what is behind it over the caption's
        // pixel size (16), and within the button's 17 rows.
        const int middle = area.left() + 8;
        int first = -1, last = -1;
        for (int y = area.top() - 4; y <= area.bottom() + 4; ++y)
            if ((shot.pixel(middle, y) & 0xFFFFFF) != behind &&
                (shot.pixel(middle, y) & 0xFFFFFF) != pageColour) {
                if (first < 0) first = y;
                last = y;
            }
        EXPECT_GE(last - first + 1, 15);  // the ring's edges are half-covered pixels
        EXPECT_GE(first, area.top());
        EXPECT_LE(last, area.bottom());
    }
}

// A focused answer shows a mark on the teal page, chosen or not.
TEST_F(ClientEditTest, TheFocusedAnswerShowsAnOutline) {
    ShowPage();
    ASSERT_TRUE(QTest::qWaitForWindowActive(page.get()));
    QRadioButton* button = page->AnswerButton(First, 4);
    const QImage before = button->grab().toImage();
    button->setFocus(Qt::TabFocusReason);
    const QImage focused = button->grab().toImage();
    ASSERT_TRUE(button->hasFocus());
    // The outline along the top edge, away from the caption.
    int changed = 0;
    for (int x = 30; x < button->width() - 2; ++x)
        if (before.pixel(x, 1) != focused.pixel(x, 1)) ++changed;
    EXPECT_GT(changed, button->width() / 2);
    const QRgb outline = focused.pixel(button->width() / 2, 1);
    EXPECT_GE(Contrast(outline, PageColor(PatientEntryBackground).rgb()), 3.0);
}
