// Tests of the clinician entry page, driven through its real buttons and keys on the offscreen platform.
#include "pages/qentry1.h"

#include "content/item_texts.h"
#include "core/questionnaire.h"
#include "core/scoring.h"
#include "core/subject_record.h"
#include "pages/entry_page_fixture.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <cctype>
#include <cstring>
#include <memory>
#include <string>

namespace {

// Drives the clinician entry page by mouse and keyboard and checks what reaches
// CurrentSubjectRecord. The page shows 12 of the 24 items at a time, with seven letter buttons for
// each item and condition. A click or key changes the buttons first; the letters reach the record
// when the visible half is stored, by turning the half, hiding the page or calling StoreEntryPage.
// Tests therefore prepare the record before ShowPage and read it after one of those steps. Click
// and Down work on the buttons, Row and SetRow on the record's bytes.
class BatchEntryTest : public EntryPageFixture<TfmBatchEntry> {
  protected:
    // The row counts from 0 within the visible half, and the letter must be a capital from A to G,
    // since it is turned into a button index: 'C' is button 2. 'N' has no button.
    void Click(int row, int condition, char letter) {
        QTest::mouseClick(page->LetterButton(row, condition, letter - 'A'), Qt::LeftButton);
    }
    // The letter down in a row and condition, or 'N'.
    char Down(int row, int condition) const {
        // Stays 'N' when no button is down, the same letter the record uses for an empty answer.
        char found = 'N';
        int count = 0;
        for (int j = 0; j < 7; ++j) {
            if (page->LetterButton(row, condition, j)->isChecked()) {
                found = static_cast<char>('A' + j);
                ++count;
            }
        }
        // The loop runs over all seven buttons instead of stopping at the first one down, so that
        // a second one is noticed. EXPECT is used because gtest's ASSERT macros cannot be used in
        // a function that returns a value.
        EXPECT_LE(count, 1) << "more than one button down in row " << row << " condition " << condition;
        return found;
    }
    std::string Row(int condition) const {
        // The responses are 24 plain bytes without a terminator and may contain a zero byte, so
        // the length is explicit.
        return std::string(CurrentSubjectRecord.Responses[condition], 24);
    }
    void SetRow(int condition, const char* letters) {
        // Copies 24 bytes whatever they are, so the string must be at least that long, and a zero
        // byte inside it does not end the copy.
        std::memcpy(CurrentSubjectRecord.Responses[condition], letters, 24);
    }
    static QString ExpectedLabel(bool formA, int position) {
        // Goes from the position on the chosen form to the item, and through its FormBIndex to the
        // wording, so both forms share one table of texts.
        const std::string_view s = ItemContent(ItemAtPosition(formA, position).FormBIndex).ShortWording;
        return QString("%1. ").arg(position + 1) +
               QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
    }
    // Sends the key to the page itself and not to a button, so the test does not depend on which
    // child has the focus.
    void Key(Qt::Key key) { QTest::keyClick(page.get(), key); }
};

TEST_F(BatchEntryTest, PageButtonTogglesBetweenTheHalvesAndNamesTheOtherHalf) {
    ShowPage();
    EXPECT_EQ(page->CurrentHalf, 1);
    EXPECT_EQ(page->PageButton->text(), "Next");
    for (int r = 0; r < 12; ++r) EXPECT_EQ(page->ItemLabel(r)->text(), ExpectedLabel(true, r)) << r;

    QTest::mouseClick(page->PageButton, Qt::LeftButton);
    EXPECT_EQ(page->CurrentHalf, 2);
    EXPECT_EQ(page->PageButton->text(), "Previous");
    // Row r of the second half is position 12 + r, which the label numbers from 1: row 0 reads
    // "13. ".
    for (int r = 0; r < 12; ++r) EXPECT_EQ(page->ItemLabel(r)->text(), ExpectedLabel(true, 12 + r)) << r;
    // ExpectedLabel works out its number by the same sum, so a literal is checked as well.
    EXPECT_TRUE(page->ItemLabel(0)->text().startsWith("13. "));

    // Next on the second half stores and stays; Previous on the first half likewise.
    page->NextPageButtonClick();
    EXPECT_EQ(page->CurrentHalf, 2);
    QTest::mouseClick(page->PageButton, Qt::LeftButton);
    EXPECT_EQ(page->CurrentHalf, 1);
    EXPECT_EQ(page->PageButton->text(), "Next");
    page->PrevPageButtonClick();
    EXPECT_EQ(page->CurrentHalf, 1);
    EXPECT_TRUE(page->ItemLabel(11)->text().startsWith("12. "));

    // Every show starts again on the first half.
    page->NextPageButtonClick();
    page->FormHide();
    ShowPage();
    EXPECT_EQ(page->CurrentHalf, 1);
    EXPECT_EQ(page->PageButton->text(), "Next");
}

TEST_F(BatchEntryTest, ShowSetsNameAndConditionHeadings) {
    WriteTextField(CurrentSubjectRecord.LastName, "M\xFCller");  // u-umlaut in Windows-1252
    WriteTextField(CurrentSubjectRecord.FirstName, "Anna");
    WriteTextField(CurrentSubjectRecord.MiddleInitial, "B");
    ShowPage();
    // The umlaut is one byte in the record and two in this UTF-8 literal, so the label must have
    // been decoded from Windows-1252.
    EXPECT_EQ(page->NameLabel->text(), QString::fromUtf8("M\xC3\xBCller, Anna B"));
    EXPECT_EQ(page->Label1->text(), "Without Hearing Aid(s)");
    EXPECT_EQ(page->Label2->text(), "With Hearing Aid(s)");

    // Hiding stores the page, so it comes before the record is altered for the next show.
    page->FormHide();
    WriteTextField(CurrentSubjectRecord.LastName, "");
    CurrentSubjectRecord.TestType = AidCompare;
    ShowPage();
    // Without a last name the comma goes too, and the label does not start with a separator.
    EXPECT_EQ(page->NameLabel->text(), "Anna B");
    EXPECT_EQ(page->Label1->text(), "Hearing Aid 1");
    EXPECT_EQ(page->Label2->text(), "Hearing Aid 2");
}

TEST_F(BatchEntryTest, LoadsStoredLettersAndStoresOnlyTheVisibleHalf) {
    // The literals are split at position 12, where the halves meet. Bytes that are no answer sit
    // at position 8 in the first half and at 22 and 23 in the second.
    SetRow(First,
           "ABCDEFGNxABC"
           "EFGABCDEFGab");
    SetRow(Second,
           "GFEDCBANNN\0N"
           "GGGGGGGGGGGG");
    ShowPage();
    EXPECT_EQ(Down(0, First), 'A');
    EXPECT_EQ(Down(6, First), 'G');
    EXPECT_EQ(Down(7, First), 'N');
    EXPECT_EQ(Down(8, First), 'N');  // 'x' is no answer
    EXPECT_EQ(Down(0, Second), 'G');
    EXPECT_EQ(Down(10, Second), 'N');  // a zero byte is no answer

    // Storing half 1 rewrites 0..11 (bad bytes become 'N') and leaves 12..23 alone.
    page->StoreEntryPage(1);
    // The x at position 8 has become N, while a and b at 22 and 23 stand until their own half is
    // stored.
    EXPECT_EQ(Row(First),
              "ABCDEFGNNABC"
              "EFGABCDEFGab");
    EXPECT_EQ(Row(Second),
              "GFEDCBANNNNN"
              "GGGGGGGGGGGG");

    // The second half shows positions 12..23; lower-case bytes are not answers.
    page->NextPageButtonClick();
    EXPECT_EQ(Down(0, First), 'E');
    // Row 10 of the second half is position 22, which holds the lower-case a.
    EXPECT_EQ(Down(10, First), 'N');
    EXPECT_EQ(Down(11, Second), 'G');
}

TEST_F(BatchEntryTest, ClickingTheDownLetterAgainLeavesTheRowEmptyAndStoresN) {
    SetRow(First, "DDDDDDDDDDDDDDDDDDDDDDDD");
    ShowPage();
    Click(3, First, 'C');
    EXPECT_EQ(Down(3, First), 'C');
    // Plain exclusive buttons could not be released this way. The second click must leave the
    // group with none down, since that is how the mouse takes an answer back.
    Click(3, First, 'C');
    EXPECT_EQ(Down(3, First), 'N');
    // Another letter replaces the one down: one button per row and condition.
    Click(4, First, 'B');
    Click(4, First, 'F');
    EXPECT_EQ(Down(4, First), 'F');
    Click(4, Second, 'A');
    EXPECT_EQ(Down(4, First), 'F');  // the other condition's row is its own group

    EXPECT_EQ(CurrentSubjectRecord.Responses[First][3], 'D');  // not stored before the half turns
    QTest::mouseClick(page->PageButton, Qt::LeftButton);
    // Position 3 was emptied and position 4 ended on F. The other D's went through the buttons and
    // came back unchanged.
    EXPECT_EQ(Row(First), "DDDNFDDDDDDDDDDDDDDDDDDD");
    EXPECT_EQ(Row(Second), "NNNNANNNNNNNNNNNNNNNNNNN");
}

TEST_F(BatchEntryTest, FormBShowsFormBOrderAndStoresByFormBPosition) {
    CurrentSubjectRecord.FormA = 0;
    ShowPage();
    EXPECT_EQ(page->ItemLabel(0)->text(), ExpectedLabel(false, 0));
    // Looks the wording up directly, without ItemAtPosition, which confirms that Form B's first
    // position is entry 0 of the table.
    const std::string_view entry0 = ItemContent(0).ShortWording;
    EXPECT_EQ(page->ItemLabel(0)->text(),
              "1. " + QString::fromUtf8(entry0.data(), static_cast<qsizetype>(entry0.size())));
    Click(0, First, 'B');
    page->NextPageButtonClick();
    for (int r = 0; r < 12; ++r) EXPECT_EQ(page->ItemLabel(r)->text(), ExpectedLabel(false, 12 + r)) << r;
    Click(0, Second, 'E');
    page->FormHide();
    // Answers are kept by position on the form in use, not by item: the B from the first row is at
    // 0, and the E from the first row of the second half is at 12.
    EXPECT_EQ(CurrentSubjectRecord.Responses[First][0], 'B');
    EXPECT_EQ(CurrentSubjectRecord.Responses[Second][12], 'E');
}

TEST_F(BatchEntryTest, DisabledConditionIsGreyedAndItsAnswersWrittenBackUnchanged) {
    CurrentSubjectRecord.FirstEnabled = 0;
    SetRow(First, "ABCDEFGABCDEFGABCDEFGABC");
    ShowPage();
    for (int r = 0; r < 12; ++r)
        for (int j = 0; j < 7; ++j) {
            EXPECT_FALSE(page->LetterButton(r, First, j)->isEnabled());
            EXPECT_TRUE(page->LetterButton(r, Second, j)->isEnabled());
        }
    // The greyed buttons must still carry the stored letters. If they were blank, a store that
    // reads the buttons would replace the row with N.
    EXPECT_EQ(Down(2, First), 'C');  // shown, greyed

    Click(2, First, 'F');  // a disabled button takes no click and marks nothing
    EXPECT_EQ(Down(2, First), 'C');
    EXPECT_FALSE(Modified);

    Click(2, Second, 'A');
    page->NextPageButtonClick();
    // The pattern repeats every seven letters and 12 leaves a remainder of 5, so position 12 holds
    // F.
    EXPECT_EQ(Down(0, First), 'F');  // position 12
    page->FormHide();
    EXPECT_EQ(Row(First), "ABCDEFGABCDEFGABCDEFGABC");
    EXPECT_EQ(CurrentSubjectRecord.Responses[Second][2], 'A');
}

TEST_F(BatchEntryTest, HidingThePageStoresTheVisibleHalfAndRescores) {
    ShowPage();
    page->NextPageButtonClick();
    for (int r = 0; r < 12; ++r) {
        // Cycles through A to G, so rows 7 to 11 start again with A to E.
        Click(r, First, static_cast<char>('A' + r % 7));
        Click(r, Second, 'D');
    }
    // The clicks are still just buttons: neither the second half's answers nor their scores are in
    // the record yet.
    EXPECT_EQ(CurrentSubjectRecord.Scores(ScoreFirst, EC).Count, 0);
    page->FormHide();

    // Copying the record after the hide keeps its other settings. The answers are then replaced by
    // the expected ones, so ComputeScores does not depend on what the page stored.
    SubjectRecord expected = CurrentSubjectRecord;
    std::memset(expected.Responses, 'N', sizeof expected.Responses);
    for (int r = 0; r < 12; ++r) {
        expected.Responses[First][12 + r] = static_cast<char>('A' + r % 7);
        expected.Responses[Second][12 + r] = 'D';
    }
    EXPECT_EQ(Row(First), std::string(expected.Responses[First], 24));
    EXPECT_EQ(Row(Second), std::string(expected.Responses[Second], 24));
    const ScoreTable scores = ComputeScores(expected);
    EXPECT_EQ(std::memcmp(&CurrentSubjectRecord.Scores, &scores, sizeof scores), 0);
    int counted = 0;
    for (int s = 0; s < 4; ++s) counted += CurrentSubjectRecord.Scores(ScoreSecond, s).Count;
    // The twelve D's of the second half are each counted once over the four scores, and the empty
    // first half adds nothing.
    EXPECT_EQ(counted, 12);
}

// A pattern with some cells left empty ('N'); the last First and Second cells of each half are answered.
constexpr char PatternFirst[] =
    "ABCDEFGNAB"
    "CG"
    "gfedNbaAAB"
    "CD";
// Indexed by position like PatternFirst. The last cell of each half, E at 11 and B at 23, has to
// be a letter: the keying test passes an empty Second cell with the arrow keys, which do not turn
// the page.
constexpr char PatternSecond[] =
    "NGFEDCBAGG"
    "AE"
    "ABNDEFGNNG"
    "FB";

TEST_F(BatchEntryTest, KeyingAWholeQuestionnaireGivesTheSameRecordAsClickingIt) {
    ShowPage();
    for (int half = 1; half <= 2; ++half) {
        for (int r = 0; r < 12; ++r)
            for (int c = 0; c < 2; ++c) {
                const char letter = (c == First ? PatternFirst : PatternSecond)[(half - 1) * 12 + r];
                // Empty cells are skipped because N has no button, and the letter is raised to a
                // capital because Click derives the button index from it.
                if (letter != 'N') Click(r, c, static_cast<char>(std::toupper(letter)));
            }
        // On the second pass this stores half 2 and turns back to half 1, so the hide below stores
        // the unchanged first half again.
        page->PageButtonClick();
    }
    page->FormHide();
    const SubjectRecord clicked = CurrentSubjectRecord;
    EXPECT_EQ(Row(First), "ABCDEFGNABCGGFEDNBAAABCD");

    // The records are compared whole at the end, date included, so this date must agree with the
    // one the clicked record was made with.
    ResetSubjectRecord({2024, 5, 6});
    page = std::make_unique<TfmBatchEntry>();
    ShowPage();
    for (int position = 0; position < 24; ++position)
        for (int c = 0; c < 2; ++c) {
            // These are ASSERTs because one misplaced cursor would send the remaining keys to the
            // wrong cells. The order is First, Second, then the next row, with a new half after
            // position 11.
            ASSERT_EQ(page->CurrentHalf, position / 12 + 1);
            ASSERT_EQ(page->CursorRow(), position % 12);
            ASSERT_EQ(page->CursorCondition(), c);
            const char letter = (c == First ? PatternFirst : PatternSecond)[position];
            if (letter != 'N') {
                QTest::keyClick(page.get(), letter);  // lower case in the pattern keys lower case
            } else {
                // Clearing does not advance the cursor, so the arrows do it: Right goes from First
                // to Second, and Down with Left goes from Second to First of the next row.
                QTest::keyClick(page.get(), 'n');
                if (c == First)
                    Key(Qt::Key_Right);
                else {
                    Key(Qt::Key_Down);
                    Key(Qt::Key_Left);
                }
            }
        }
    // After the last cell of item 24 the cursor stays there.
    EXPECT_EQ(page->CurrentHalf, 2);
    EXPECT_EQ(page->CursorRow(), 11);
    EXPECT_EQ(page->CursorCondition(), Second);
    // The cursor has nowhere to go, so c overwrites the last answer. The b below then restores the
    // final letter of PatternSecond, which the comparison needs.
    QTest::keyClick(page.get(), 'c');
    EXPECT_EQ(page->CursorRow(), 11);
    QTest::keyClick(page.get(), 'b');
    page->FormHide();

    // Hiding also rescored both records, so this covers the scores as well as the answers.
    EXPECT_EQ(std::memcmp(&CurrentSubjectRecord, &clicked, sizeof clicked), 0);
    EXPECT_TRUE(Modified);
}

TEST_F(BatchEntryTest, ClearKeysEmptyTheCellAndLeaveTheCursor) {
    SetRow(First, "ABCDABCDABCDABCDABCDABCD");
    ShowPage();
    const Qt::Key clearKeys[] = {Qt::Key_N, Qt::Key_Space, Qt::Key_Delete, Qt::Key_Backspace};
    int row = 0;
    for (Qt::Key key : clearKeys) {
        // The cell must hold a letter beforehand, or finding it empty afterwards would prove
        // nothing.
        ASSERT_NE(Down(row, First), 'N');
        Key(key);
        EXPECT_EQ(Down(row, First), 'N') << key;
        EXPECT_EQ(page->CursorRow(), row);
        EXPECT_EQ(page->CursorCondition(), First);
        // The cursor has stayed on the cleared row, so a single Down reaches the next one.
        Key(Qt::Key_Down);
        ++row;
    }
    page->StoreEntryPage(1);
    EXPECT_EQ(Row(First), "NNNNABCDABCDABCDABCDABCD");
}

TEST_F(BatchEntryTest, ArrowKeysMoveTheCursorWithinTheHalf) {
    ShowPage();
    EXPECT_EQ(page->CursorRow(), 0);
    Key(Qt::Key_Up);
    EXPECT_EQ(page->CursorRow(), 0);
    Key(Qt::Key_Left);
    EXPECT_EQ(page->CursorCondition(), First);
    Key(Qt::Key_Right);
    EXPECT_EQ(page->CursorCondition(), Second);
    Key(Qt::Key_Right);
    EXPECT_EQ(page->CursorCondition(), Second);
    // Eleven steps reach the last row. The four more must have no effect and, unlike an answer in
    // the last cell, must not turn the page.
    for (int i = 0; i < 15; ++i) Key(Qt::Key_Down);
    EXPECT_EQ(page->CursorRow(), 11);
    EXPECT_EQ(page->CurrentHalf, 1);
    Key(Qt::Key_Up);
    QTest::keyClick(page.get(), 'e');
    EXPECT_EQ(page->CursorRow(), 11);  // Second of item 11 answered: on to First of item 12
    EXPECT_EQ(page->CursorCondition(), First);
    EXPECT_EQ(Down(10, Second), 'E');
}

TEST_F(BatchEntryTest, DisabledConditionIsSkippedByTheCursor) {
    CurrentSubjectRecord.FirstEnabled = 0;
    SetRow(First, "GGGGGGGGGGGGGGGGGGGGGGGG");
    ShowPage();
    EXPECT_EQ(page->CursorCondition(), Second);
    Key(Qt::Key_Left);
    EXPECT_EQ(page->CursorCondition(), Second);
    // With First disabled, each answer moves straight to Second of the next row, so twelve keys
    // fill the half.
    for (int r = 0; r < 12; ++r) QTest::keyClick(page.get(), 'A');
    EXPECT_EQ(page->CurrentHalf, 2);  // item 12 answered: the page turned
    EXPECT_EQ(page->CursorRow(), 0);
    EXPECT_EQ(page->CursorCondition(), Second);
    page->FormHide();
    EXPECT_EQ(Row(First), "GGGGGGGGGGGGGGGGGGGGGGGG");
    // Turning the page stored the twelve A's. The hide then stored the second half, which has no
    // answers in Second.
    EXPECT_EQ(Row(Second), "AAAAAAAAAAAANNNNNNNNNNNN");
}

TEST_F(BatchEntryTest, BothConditionsDisabledMeansNoCursorAndKeysDoNothing) {
    CurrentSubjectRecord.FirstEnabled = 0;
    CurrentSubjectRecord.SecondEnabled = 0;
    SetRow(Second, "BBBBBBBBBBBBBBBBBBBBBBBB");
    ShowPage();
    // With no enabled condition there is no cell to stand on, and both coordinates are -1.
    EXPECT_EQ(page->CursorRow(), -1);
    EXPECT_EQ(page->CursorCondition(), -1);
    for (char key : std::string("aAgN")) QTest::keyClick(page.get(), key);
    Key(Qt::Key_Delete);
    Key(Qt::Key_Down);
    EXPECT_EQ(page->CurrentHalf, 1);
    // The B loaded from the record is still down, so neither the letters nor Delete reached a
    // disabled cell.
    EXPECT_EQ(Down(0, Second), 'B');
    EXPECT_FALSE(Modified);
    EXPECT_EQ(notices, 0);
}

TEST_F(BatchEntryTest, PageUpAndPageDownAreLeftToTheParent) {
    ShowPage();
    for (Qt::Key key : {Qt::Key_PageDown, Qt::Key_PageUp}) {
        // The event is built by hand because its accepted flag has to be read afterwards. In Qt, a
        // key event that a widget ignores is offered to its parent.
        QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier);
        QApplication::sendEvent(page.get(), &event);
        EXPECT_FALSE(event.isAccepted()) << key;
    }
    EXPECT_EQ(page->CurrentHalf, 1);
    // The contrast: an answer key is used up by the page and must not travel on to the parent.
    QKeyEvent answer(QEvent::KeyPress, Qt::Key_C, Qt::NoModifier, "c");
    QApplication::sendEvent(page.get(), &answer);
    EXPECT_TRUE(answer.isAccepted());
}

TEST_F(BatchEntryTest, MouseAndKeyboardAnswersMarkTheSubjectModifiedOnce) {
    ShowPage();
    Click(0, First, 'A');
    EXPECT_TRUE(Modified);
    // The count goes up when the mark is first set, not with each answer: the two clicks below
    // change answers and leave it at 1.
    EXPECT_EQ(notices, 1);
    Click(0, First, 'A');
    Click(1, Second, 'B');
    EXPECT_EQ(notices, 1);

    Modified = false;  // as after a save
    QTest::keyClick(page.get(), 'd');
    EXPECT_TRUE(Modified);
    EXPECT_EQ(notices, 2);

    Modified = false;
    Key(Qt::Key_Delete);
    EXPECT_EQ(notices, 3);

    // A release over an enabled button marks the subject even when it changes no answer
    // (here the press went elsewhere, so the button does not toggle).
    Modified = false;
    QTest::mouseRelease(page->LetterButton(5, First, 2), Qt::LeftButton);
    EXPECT_EQ(Down(5, First), 'N');
    EXPECT_EQ(notices, 4);
    // A release off the button marks nothing.
    Modified = false;
    QTest::mouseRelease(page->LetterButton(5, First, 2), Qt::LeftButton, {}, QPoint(40, 40));
    EXPECT_FALSE(Modified);
}

TEST_F(BatchEntryTest, CursorFrameIsDrawnAroundItsRowAndCondition) {
    ShowPage();
    const QColor background(223, 255, 240);
    // Each call renders the page anew, so it sees the cursor's present place. The coordinates are
    // image pixels, which match page coordinates at a scale factor of 1.
    auto pixel = [&](int x, int y) { return page->grab().toImage().pixelColor(x, y); };
    // Left edge of the frame of row 0, First, and of row 1, Second.
    EXPECT_NE(pixel(297, 60), background);
    EXPECT_EQ(pixel(467, 90), background);
    Key(Qt::Key_Down);
    Key(Qt::Key_Right);
    // Both points have swapped: the old frame must be wiped as well as the new one drawn.
    EXPECT_EQ(pixel(297, 60), background);
    EXPECT_NE(pixel(467, 90), background);
}

}  // namespace
