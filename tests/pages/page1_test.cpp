// The demographics page's real widgets: record <-> controls, limits, refused characters, the modified mark.
#include "pages/page1.h"

#include "core/subject_record.h"
#include "support/process_state.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QTest>
#include <QTextCursor>

#include <array>
#include <cstring>
#include <functional>
#include <string>

namespace {

// Drives the demographics page through its real widgets and checks both directions between the
// controls and CurrentSubjectRecord. A typical test writes record fields, calls
// LoadDemographicsPage to fill the controls, sends keys, clicks or pastes, then calls
// StoreDemographicsPage and reads the record's bytes back. The record, the Modified flag and the
// clipboard are shared by the whole process, so the fixture resets process state before each test
// and a pasting test sets the clipboard itself. This date is the one given to the resets, and a
// new subject shows it as its test date: 2023-11-02 appears as 11/02/2023.
constexpr CalendarDate Today{2023, 11, 2};

// Types characters QTest's key names do not cover, as a keyboard layout would send them.
void TypeText(QWidget* widget, const QString& text) {
    // Each UTF-16 unit travels as its own key event, so a character beyond U+FFFF would arrive as
    // two halves. The tests pass characters of one unit, such as U+4E2D.
    for (QChar ch : text) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(ch));
        // sendEvent delivers at once and does not take ownership, so the event can live on the
        // stack, and the widget has dealt with one character before the next is sent.
        QApplication::sendEvent(widget, &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(ch));
        QApplication::sendEvent(widget, &release);
    }
}

class DemographicsPageTest : public ::testing::Test {
  protected:
    // The page member is constructed before SetUp runs, so the reset has to come before show and
    // FormShow for the controls to start from the reset record.
    void SetUp() override {
        ResetProcessState(Today);
        page_.show();
        page_.FormShow();
        // Keyboard focus takes effect in the active window, and several tests call setFocus before
        // typing.
        QApplication::setActiveWindow(&page_);
    }
    TfmClientInfo page_;
};

TEST_F(DemographicsPageTest, ANewSubjectShowsTodayAndTheFirstOptions) {
    EXPECT_EQ(page_.EditTestDate->text(), "11/02/2023");
    EXPECT_EQ(page_.EditLastName->text(), "");
    EXPECT_TRUE(page_.RadioHAEOption[0]->isChecked());
    EXPECT_TRUE(page_.RadioDHAUOption[0]->isChecked());
    EXPECT_TRUE(page_.RadioAgeOption[0]->isChecked());
    EXPECT_TRUE(page_.RadioTestUnaided->isChecked());
    EXPECT_TRUE(page_.CheckUnaided->isChecked() && page_.CheckAided->isChecked() &&
                page_.CheckFormA->isChecked());
    EXPECT_EQ(page_.EditLastName->geometry(), QRect(84, 40, 139, 24));
    EXPECT_EQ(page_.CommentsMemo->geometry(), QRect(12, 121, 603, 67));
    EXPECT_EQ(page_.palette().color(QPalette::Window), QColor(166, 202, 240));
    // Filling the controls changes them too, so this checks that filling is not mistaken for an
    // edit by the user.
    EXPECT_FALSE(Modified);
}

// The background groups show the answers in the page's own wording (the score report shortens two).
TEST_F(DemographicsPageTest, TheBackgroundGroupsShowTheirTitlesAndAnswers) {
    struct Group {
        QGroupBox* Box;
        // Refers to the page's own array, so a Group must not outlive the page. The array type
        // also fixes four options to a group.
        const std::array<QRadioButton*, 4>& Radios;
        QString Title;
        std::array<QString, 4> Answers;
    };
    const Group groups[] = {
        {page_.GroupBox1,
         page_.RadioHAEOption,
         "Hearing Aid Experience",
         {"Less than 6 weeks", "6 weeks to 11 months", "1 to 10 years", "Over 10 years"}},
        {page_.GroupBox2,
         page_.RadioDHAUOption,
         "Daily Hearing Aid Use",
         {"Less than 1 hour per day", "1 to 4 hours per day", "4 to 8 hours per day",
          "8 to 16 hours per day"}},
        {page_.GroupBox3,
         page_.RadioAgeOption,
         "Degree of Hearing Difficulty",
         {"Mild", "Moderate", "Moderately-Severe", "Severe"}},
    };
    for (const Group& g : groups) {
        EXPECT_EQ(g.Box->title(), g.Title);
        // The index is also the value the record stores: Experience 2 checks RadioHAEOption[2], "1
        // to 10 years". Reordering the buttons would change the meaning of stored answers.
        for (std::size_t i = 0; i < 4; ++i)
            EXPECT_EQ(g.Radios[i]->text(), g.Answers[i]) << g.Title.toStdString();
    }
}

TEST_F(DemographicsPageTest, LoadShowsEveryFieldAndStoreWritesItBack) {
    SubjectRecord& r = CurrentSubjectRecord;
    WriteTextField(r.LastName,
                   "M\xFC"
                   "ller-Lindqvist12");  // 18 bytes: no NUL
    WriteTextField(r.FirstName, "Jos\xE9");
    WriteTextField(r.MiddleInitial, "Q");
    WriteTextField(r.BirthDate, "1950-01-31");
    WriteTextField(r.SubjectId, "ID-00012345");
    WriteTextField(r.Clinician,
                   "Dr. \x80"
                   "uro Clinic");
    // The literal is split after \xA0 because a hex escape swallows every hex digit that follows,
    // and the e of "end" is one.
    WriteTextField(r.Comments,
                   "line one\r\nline two\xA0"
                   "end");
    r.Experience = 2;
    r.DailyUse = 3;
    r.Difficulty = 7;  // outside 0..3: no option checked
    r.TestType = 1;
    r.FirstEnabled = 0;
    r.SecondEnabled = 1;
    r.FormA = 0;
    page_.LoadDemographicsPage();
    EXPECT_FALSE(Modified);

    // The record's bytes are Windows-1252: 0xFC shows as ü, 0xE9 as é, and 0x80 as the euro sign,
    // which would be a control character in Latin-1.
    EXPECT_EQ(page_.EditLastName->text(), QString::fromUtf8("Müller-Lindqvist12"));
    EXPECT_EQ(page_.EditFirstName->text(), QString::fromUtf8("José"));
    EXPECT_EQ(page_.EditClinician->text(), QString::fromUtf8("Dr. €uro Clinic"));
    // The memo separates lines with a bare \n, so the first section must end cleanly where the
    // record has CR LF, with no CR left over.
    EXPECT_EQ(page_.CommentsMemo->toPlainText().section('\n', 0, 0), "line one");
    EXPECT_TRUE(page_.RadioHAEOption[2]->isChecked());
    EXPECT_TRUE(page_.RadioDHAUOption[3]->isChecked());
    for (QRadioButton* b : page_.RadioAgeOption) EXPECT_FALSE(b->isChecked());
    EXPECT_TRUE(page_.RadioHAidsCompare->isChecked());
    EXPECT_FALSE(page_.CheckUnaided->isChecked());
    EXPECT_TRUE(page_.CheckAided->isChecked());
    EXPECT_FALSE(page_.CheckFormA->isChecked());

    // r refers to the global record, so the expected name needs a real copy before the fill
    // overwrites it.
    const SubjectRecord before = r;
    std::memset(&r, 0x5A, sizeof r);  // store must write every field it owns
    // With no difficulty option checked, the page leaves this field alone, so the 7 has to be put
    // back after the fill. Otherwise the fill pattern would still be there at the comparison
    // below.
    r.Difficulty = 7;
    page_.StoreDemographicsPage();
    // The name takes all 18 bytes and has no terminator, so it is compared by width and not as a C
    // string.
    EXPECT_EQ(0, std::memcmp(r.LastName, before.LastName, 18));
    EXPECT_EQ(ReadTextField(r.FirstName), "Jos\xE9");
    EXPECT_EQ(ReadTextField(r.Clinician),
              "Dr. \x80"
              "uro Clinic");
    // Byte 0xA0 is a no-break space, which QTextDocument::toPlainText turns into an ordinary
    // space. Getting it back shows that the round trip keeps the difference.
    EXPECT_EQ(ReadTextField(r.Comments),
              "line one\r\nline two\xA0"
              "end");
    EXPECT_EQ(ReadTextField(r.SubjectId), "ID-00012345");
    EXPECT_EQ(ReadTextField(r.BirthDate), "1950-01-31");
    EXPECT_EQ(ReadTextField(r.MiddleInitial), "Q");
    EXPECT_EQ(r.Experience, 2);
    EXPECT_EQ(r.DailyUse, 3);
    EXPECT_EQ(r.Difficulty, 7);  // none checked: kept
    EXPECT_EQ(r.TestType, 1);
    EXPECT_EQ(r.FirstEnabled, 0);
    EXPECT_EQ(r.SecondEnabled, 1);
    EXPECT_EQ(r.FormA, 0);
}

TEST_F(DemographicsPageTest, TypedLineBreaksAreStoredAsCrLf) {
    page_.CommentsMemo->setFocus();
    QTest::keyClicks(page_.CommentsMemo, "ab");
    QTest::keyClick(page_.CommentsMemo, Qt::Key_Return);
    QTest::keyClicks(page_.CommentsMemo, "cd");
    page_.StoreDemographicsPage();
    // The memo holds one line break for the Return key, and storing makes two bytes of it: five
    // keys become six bytes.
    EXPECT_EQ(ReadTextField(CurrentSubjectRecord.Comments), "ab\r\ncd");
}

TEST_F(DemographicsPageTest, FieldsTakeNoMoreThanTheirRecordWidths) {
    // The typing limit is not always the field's width. The middle initial takes 1 character and
    // the dates take 10, while their fields are 2 and 11 bytes wide, as the over-long test below
    // uses them.
    const struct {
        QLineEdit* edit;
        int limit;
    } fields[] = {{page_.EditLastName, 18}, {page_.EditFirstName, 18}, {page_.EditMI, 1},
                  {page_.EditID, 11},       {page_.EditClinician, 25}, {page_.EditTestDate, 10},
                  {page_.EditDOB, 10}};
    for (const auto& f : fields) {
        SCOPED_TRACE(f.limit);
        // Forty characters exceed the largest limit, 25. The test date starts with its ten
        // characters already in place, so its size must simply stay 10.
        QTest::keyClicks(f.edit, QString(40, 'w'));
        EXPECT_EQ(f.edit->text().size(), f.limit);
    }
    page_.StoreDemographicsPage();
    // The ID fills its 11 bytes with no room for a terminator, so the length is given explicitly.
    EXPECT_EQ(std::string(CurrentSubjectRecord.SubjectId, 11), std::string(11, 'w'));
    EXPECT_EQ(std::string(CurrentSubjectRecord.Clinician, 25), std::string(25, 'w'));
}

TEST_F(DemographicsPageTest, CommentsStopAt254StoredBytesCountingLineBreaksTwice) {
    page_.CommentsMemo->setFocus();
    QTest::keyClicks(page_.CommentsMemo, QString(251, 'c'));
    QTest::keyClick(page_.CommentsMemo, Qt::Key_Return);  // 253
    QTest::keyClick(page_.CommentsMemo, Qt::Key_Return);  // would be 255: refused
    QTest::keyClicks(page_.CommentsMemo, "xyz");          // only x fits
    page_.StoreDemographicsPage();
    // 251 letters, 2 bytes for the break and 1 for the x make exactly 254.
    EXPECT_EQ(ReadTextField(CurrentSubjectRecord.Comments), std::string(251, 'c') + "\r\nx");

    // A paste is cut to the room left.
    page_.CommentsMemo->clear();
    // The memo has just been cleared, so 254 of the 300 characters fit and the other 46 are
    // dropped. Unlike a key press, a paste that is too long is shortened and not refused.
    QApplication::clipboard()->setText(QString(300, 'p'));
    page_.CommentsMemo->paste();
    EXPECT_EQ(CommentsEdit::StoredLength(page_.CommentsMemo->toPlainText()), 254);
}

// A field from the record longer than its typing limit (a file written elsewhere may fill the field)
// is shown whole; the user may keep it or shorten it, never lengthen it past the limit.
TEST_F(DemographicsPageTest, OverLongFieldsMayBeKeptOrShortenedButNotLengthened) {
    struct Case {
        RecordTextEdit* Edit;
        // Points into the global record. Resetting refills that record in place, so the pointer
        // stays good through each reload.
        char* Field;
        // The field's full width in bytes, one more than the typing limit in these three cases: 2
        // against 1, and 11 against 10.
        std::size_t Width;
        // Loaded needs at least Width characters, because the copy below reads that many from it.
        std::string Loaded, Notice;
    };
    SubjectRecord& r = CurrentSubjectRecord;
    const Case cases[] = {
        {page_.EditMI, r.MiddleInitial, 2, "AB", "MI holds at most 1 character."},
        {page_.EditTestDate, r.TestDate, 11, "May 9, 2024", "Test Date holds at most 10 characters."},
        {page_.EditDOB, r.BirthDate, 11, "Jan 31 1950", "Birth Date holds at most 10 characters."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Notice);
        // Starts again from a reset record, so that edits made by an earlier step do not reach the
        // next one.
        const auto load = [&] {
            ResetSubjectRecord(Today);
            std::memcpy(c.Field, c.Loaded.data(), c.Width);  // the whole width, no NUL
            page_.LoadDemographicsPage();
            c.Edit->setFocus();
            // Puts the cursor at the end with nothing selected, so that a typed key would lengthen
            // the text and not replace part of it.
            c.Edit->end(false);
        };
        // Field is a bare pointer and has lost its array size, so the width has to be passed to
        // the reader.
        const auto stored = [&] {
            page_.StoreDemographicsPage();
            return ReadTextField(c.Field, c.Width);
        };
        load();
        EXPECT_EQ(c.Edit->text().toStdString(), c.Loaded);
        EXPECT_FALSE(page_.RefusalNotice->isVisible());

        QTest::keyClicks(c.Edit, "x");  // longer: refused, and the page says why
        EXPECT_EQ(c.Edit->text().toStdString(), c.Loaded);
        EXPECT_TRUE(page_.RefusalNotice->isVisible());
        EXPECT_EQ(page_.RefusalNotice->text().toStdString(), c.Notice);
        EXPECT_EQ(stored(), c.Loaded);

        // The same length: the last character replaced.
        c.Edit->setSelection(static_cast<int>(c.Width) - 1, 1);
        // Typing replaces the selected character, so "AB" becomes "AZ". It is still over the limit
        // of 1 but no longer than before, and is therefore accepted.
        QTest::keyClicks(c.Edit, "Z");
        const std::string replaced = c.Loaded.substr(0, c.Width - 1) + "Z";
        EXPECT_EQ(c.Edit->text().toStdString(), replaced);
        EXPECT_EQ(stored(), replaced);

        // Shorter, then back at the limit: no longer over-long, so the limit holds again.
        QTest::keyClick(c.Edit, Qt::Key_Backspace);
        // The backspace left "A" in the middle initial, which is exactly the limit. Once the text
        // has been shortened, the room it had beyond the limit is gone, so q is refused.
        QTest::keyClicks(c.Edit, "q");
        EXPECT_EQ(c.Edit->text().toStdString(), c.Loaded.substr(0, c.Width - 1));
        EXPECT_EQ(stored(), c.Loaded.substr(0, c.Width - 1));

        // A paste over the whole text keeps only what the limit takes.
        load();
        c.Edit->selectAll();
        QApplication::clipboard()->setText(QString(20, 'p'));
        c.Edit->paste();
        // While the over-long text stands, its own length is what counts: of 20 pasted characters
        // 2 stay in the middle initial and 11 in a date, not 1 and 10.
        EXPECT_EQ(c.Edit->text().toStdString(), std::string(c.Width, 'p'));
    }
}

// Comments from the record keep their line breaks while untouched; once edited, every break is CR LF,
// and an edit that would make them longer than they may be is refused and taken back, never cut.
TEST_F(DemographicsPageTest, EditedCommentsTakeCrLfBreaksWithoutEverBeingCut) {
    WriteTextField(CurrentSubjectRecord.Comments, "one\ntwo\rthree");
    page_.LoadDemographicsPage();
    page_.StoreDemographicsPage();
    // Storing untouched comments gives back the same bytes, the lone LF and the lone CR included,
    // although the memo shows both simply as line breaks.
    EXPECT_EQ(ReadTextField(CurrentSubjectRecord.Comments), "one\ntwo\rthree");
    page_.CommentsMemo->setFocus();
    // Moving the cursor is not an edit, so the comments still count as untouched until the key
    // below.
    page_.CommentsMemo->moveCursor(QTextCursor::End);
    QTest::keyClicks(page_.CommentsMemo, "!");
    page_.StoreDemographicsPage();
    // One added character rewrites both breaks: 13 bytes become 16, one for the exclamation mark
    // and two for the completed breaks.
    EXPECT_EQ(ReadTextField(CurrentSubjectRecord.Comments), "one\r\ntwo\r\nthree!");

    // 254 bytes with 25 lone LFs would take 279 with CR LF: one character less is still too long.
    std::string nearFull;
    for (int i = 0; i < 25; ++i) nearFull += "123456789\n";
    nearFull += "abcd";
    ASSERT_EQ(nearFull.size(), 254u);
    WriteTextField(CurrentSubjectRecord.Comments, nearFull);
    page_.LoadDemographicsPage();
    page_.CommentsMemo->setFocus();
    page_.CommentsMemo->moveCursor(QTextCursor::End);
    // This leaves 253 characters, but an edited text is stored with CR LF, and the 25 breaks bring
    // it to 278 bytes.
    QTest::keyClick(page_.CommentsMemo, Qt::Key_Backspace);
    // The undoing may wait in the event queue, so events have to run before the text is compared.
    QCoreApplication::processEvents();  // the refused change is taken back
    EXPECT_EQ(page_.CommentsMemo->toPlainText().toStdString(), nearFull);
    EXPECT_TRUE(page_.RefusalNotice->isVisible());
    EXPECT_NE(page_.RefusalNotice->text().indexOf("254"), -1) << page_.RefusalNotice->text().toStdString();
    page_.StoreDemographicsPage();
    // Taking back the refused edit also restores the untouched state: the lone LFs come back and
    // are not turned into CR LF.
    EXPECT_EQ(ReadTextField(CurrentSubjectRecord.Comments), nearFull);
    QTest::keyClicks(page_.CommentsMemo, "e");  // longer still: refused before it goes in
    EXPECT_EQ(page_.CommentsMemo->toPlainText().toStdString(), nearFull);

    // Taking off enough to make room is accepted, and the rest is stored whole with CR LF breaks.
    QTextCursor cursor = page_.CommentsMemo->textCursor();
    cursor.movePosition(QTextCursor::End);
    // Selects "abcd" and the last three lines of ten characters, 4 + 30 = 34. That leaves 220
    // characters with 22 breaks, stored as 242 bytes.
    cursor.movePosition(QTextCursor::Left, QTextCursor::KeepAnchor, 34);
    // textCursor returns a copy, so the selection has no effect on the memo until it is set back.
    page_.CommentsMemo->setTextCursor(cursor);
    QTest::keyClick(page_.CommentsMemo, Qt::Key_Delete);
    QCoreApplication::processEvents();
    page_.StoreDemographicsPage();
    std::string expected;
    for (int i = 0; i < 22; ++i) expected += "123456789\r\n";
    EXPECT_EQ(ReadTextField(CurrentSubjectRecord.Comments), expected);
    EXPECT_EQ(expected.size(), 242u);
}

TEST_F(DemographicsPageTest, RefusedTypingSaysWhyOnThePage) {
    EXPECT_FALSE(page_.RefusalNotice->isVisible());
    QTest::keyClicks(page_.EditLastName, QString(19, 'n'));
    EXPECT_EQ(page_.EditLastName->text().size(), 18);
    EXPECT_TRUE(page_.RefusalNotice->isVisible());
    EXPECT_EQ(page_.RefusalNotice->text(), "Last Name holds at most 18 characters.");
    // The refusal in another field must replace the notice still standing from Last Name.
    TypeText(page_.EditFirstName, QString::fromUtf8("\u4E2D"));
    EXPECT_EQ(page_.RefusalNotice->text(),
              QString::fromUtf8("First Name cannot hold \u201C\u4E2D\u201D: a subject file holds only "
                                "Western European letters and common signs."));
    page_.CommentsMemo->setFocus();
    QTest::keyClicks(page_.CommentsMemo, QString(255, 'c'));
    EXPECT_EQ(page_.CommentsMemo->toPlainText().size(), 254);
    EXPECT_EQ(page_.RefusalNotice->text(),
              "Comments hold at most 254 characters, a line break counting as two.");
    // A new subject clears the notice.
    page_.LoadDemographicsPage();
    EXPECT_FALSE(page_.RefusalNotice->isVisible());
    EXPECT_GE(page_.RefusalNotice->geometry().top(), 346);  // below the groups
}

TEST_F(DemographicsPageTest, CharactersTheFileCannotHoldAreRefused) {
    TypeText(page_.EditLastName, QString::fromUtf8("a\u4E2Db\u0105c"));
    EXPECT_EQ(page_.EditLastName->text(), "abc");
    QApplication::clipboard()->setText(QString::fromUtf8("x\u4E2Dy"));
    page_.EditFirstName->paste();
    // Typing loses just the refused character, but a paste containing one is refused whole, so x
    // and y do not go in either.
    EXPECT_EQ(page_.EditFirstName->text(), "");
    QApplication::clipboard()->setText(QString::fromUtf8("ok \u20AC"));  // the euro sign is in Windows-1252
    page_.EditFirstName->paste();
    EXPECT_EQ(page_.EditFirstName->text(), QString::fromUtf8("ok €"));

    page_.CommentsMemo->setFocus();
    TypeText(page_.CommentsMemo, QString::fromUtf8("m\u4E2Dn"));
    QApplication::clipboard()->setText(QString::fromUtf8("\u0105!"));
    page_.CommentsMemo->paste();
    // The exclamation mark could be stored, but it came in the same paste as U+0105 and was
    // refused with it.
    EXPECT_EQ(page_.CommentsMemo->toPlainText(), "mn");
    EXPECT_NO_THROW(page_.StoreDemographicsPage());
}

TEST_F(DemographicsPageTest, TabLeavesTheCommentsForTheNextField) {
    // focusWidget reports the focus of the active window, so the check below needs activation to
    // be complete.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&page_));
    page_.CommentsMemo->setFocus();
    QTest::keyClick(page_.CommentsMemo, Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), page_.EditDOB);
    // An empty memo shows that Tab was not also inserted as a character.
    EXPECT_EQ(page_.CommentsMemo->toPlainText(), "");
}

// Every way the user changes the subject marks it modified; loading the page does not.
TEST_F(DemographicsPageTest, EveryUserChangeMarksModified) {
    ASSERT_TRUE(QTest::qWaitForWindowActive(&page_));
    const std::pair<const char*, std::function<void()>> changes[] = {
        {"typing", [&] { QTest::keyClicks(page_.EditMI, "Z"); }},
        {"memo typing", [&] { QTest::keyClicks(page_.CommentsMemo, "q"); }},
        {"paste",
         [&] {
             QApplication::clipboard()->setText("P");
             page_.EditClinician->paste();
         }},
        {"memo paste",
         [&] {
             QApplication::clipboard()->setText("P");
             page_.CommentsMemo->paste();
         }},
        {"experience click",
         [&] { QTest::mouseClick(page_.RadioHAEOption[1], Qt::LeftButton, {}, QPoint(8, 9)); }},
        {"daily use key",
         [&] {
             // A reset leaves option 0 checked, so the arrow key has an option to move away from,
             // and the move changes the answer.
             page_.RadioDHAUOption[0]->setFocus();
             QTest::keyClick(page_.RadioDHAUOption[0], Qt::Key_Down);
         }},
        {"difficulty click",
         [&] { QTest::mouseClick(page_.RadioAgeOption[3], Qt::LeftButton, {}, QPoint(8, 9)); }},
        {"test type click", [&] { QTest::mouseClick(page_.RadioHAidsCompare, Qt::LeftButton); }},
        {"unaided space",
         [&] {
             page_.CheckUnaided->setFocus();
             QTest::keyClick(page_.CheckUnaided, Qt::Key_Space);
         }},
        {"aided click", [&] { QTest::mouseClick(page_.CheckAided, Qt::LeftButton); }},
        {"form A click", [&] { QTest::mouseClick(page_.CheckFormA, Qt::LeftButton); }},
    };
    for (const auto& [name, change] : changes) {
        SCOPED_TRACE(name);
        // Starting each change from a reset record keeps it from landing on an option that an
        // earlier one had already checked.
        ResetSubjectRecord(Today);
        page_.LoadDemographicsPage();
        // Cleared right before the change, so a mark left by the previous round cannot pass for
        // this one.
        Modified = false;
        change();
        EXPECT_TRUE(Modified);
    }

    Modified = false;
    WriteTextField(CurrentSubjectRecord.Comments, "loaded");
    // These values differ from a new subject's, so loading really does switch radio buttons and a
    // check box, and would set the mark if that counted as a user's change.
    CurrentSubjectRecord.Experience = 3;
    CurrentSubjectRecord.FormA = 0;
    CurrentSubjectRecord.TestType = 1;
    page_.FormShow();
    EXPECT_FALSE(Modified);
}

}  // namespace
