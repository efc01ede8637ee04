// The demographics page's real widgets: record <-> controls, limits, refused characters, the modified mark.
#include "pages/page1.h"

#include "core/subject_record.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QTest>

#include <cstring>
#include <functional>
#include <string>

namespace {

constexpr CalendarDate Today{2023, 11, 2};

// Types characters QTest's key names do not cover, as a keyboard layout would send them.
void TypeText(QWidget* widget, const QString& text) {
    for (QChar ch : text) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(ch));
        QApplication::sendEvent(widget, &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(ch));
        QApplication::sendEvent(widget, &release);
    }
}

class DemographicsPageTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetSubjectRecord(Today);
        Modified = false;
        SetModifiedNotifier(nullptr);
        page_.show();
        page_.FormShow();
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
    EXPECT_TRUE(page_.CheckUnaided->isChecked() && page_.CheckAided->isChecked() && page_.CheckFormA->isChecked());
    EXPECT_EQ(page_.EditLastName->geometry(), QRect(84, 40, 139, 24));
    EXPECT_EQ(page_.CommentsMemo->geometry(), QRect(12, 121, 603, 67));
    EXPECT_EQ(page_.palette().color(QPalette::Window), QColor(166, 202, 240));
    EXPECT_FALSE(Modified);
}

TEST_F(DemographicsPageTest, LoadShowsEveryFieldAndStoreWritesItBack) {
    SubjectRecord& r = CurrentSubjectRecord;
    WriteTextField(r.LastName, "M\xFC" "ller-Lindqvist12");  // 18 bytes: no NUL
    WriteTextField(r.FirstName, "Jos\xE9");
    WriteTextField(r.MiddleInitial, "Q");
    WriteTextField(r.BirthDate, "1950-01-31");
    WriteTextField(r.SubjectId, "ID-00012345");
    WriteTextField(r.Clinician, "Dr. \x80" "uro Clinic");
    WriteTextField(r.Comments, "line one\r\nline two\xA0" "end");
    r.Experience = 2;
    r.DailyUse = 3;
    r.Difficulty = 7;  // outside 0..3: no option checked
    r.TestType = 1;
    r.FirstEnabled = 0;
    r.SecondEnabled = 1;
    r.FormA = 0;
    page_.LoadDemographicsPage();
    EXPECT_FALSE(Modified);

    EXPECT_EQ(page_.EditLastName->text(), QString::fromUtf8("Müller-Lindqvist12"));
    EXPECT_EQ(page_.EditFirstName->text(), QString::fromUtf8("José"));
    EXPECT_EQ(page_.EditClinician->text(), QString::fromUtf8("Dr. €uro Clinic"));
    EXPECT_EQ(page_.CommentsMemo->toPlainText().section('\n', 0, 0), "line one");
    EXPECT_TRUE(page_.RadioHAEOption[2]->isChecked());
    EXPECT_TRUE(page_.RadioDHAUOption[3]->isChecked());
    for (QRadioButton* b : page_.RadioAgeOption) EXPECT_FALSE(b->isChecked());
    EXPECT_TRUE(page_.RadioHAidsCompare->isChecked());
    EXPECT_FALSE(page_.CheckUnaided->isChecked());
    EXPECT_TRUE(page_.CheckAided->isChecked());
    EXPECT_FALSE(page_.CheckFormA->isChecked());

    const SubjectRecord before = r;
    std::memset(&r, 0x5A, sizeof r);  // store must write every field it owns
    r.Difficulty = 7;
    page_.StoreDemographicsPage();
    EXPECT_EQ(0, std::memcmp(r.LastName, before.LastName, 18));
    EXPECT_EQ(ReadTextField(r.FirstName), "Jos\xE9");
    EXPECT_EQ(ReadTextField(r.Clinician), "Dr. \x80" "uro Clinic");
    EXPECT_EQ(ReadTextField(r.Comments), "line one\r\nline two\xA0" "end");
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
    EXPECT_EQ(ReadTextField(CurrentSubjectRecord.Comments), "ab\r\ncd");
}

TEST_F(DemographicsPageTest, FieldsTakeNoMoreThanTheirRecordWidths) {
    const struct {
        QLineEdit* edit;
        int limit;
    } fields[] = {{page_.EditLastName, 18}, {page_.EditFirstName, 18}, {page_.EditMI, 1},   {page_.EditID, 11},
                  {page_.EditClinician, 25}, {page_.EditTestDate, 10}, {page_.EditDOB, 10}};
    for (const auto& f : fields) {
        SCOPED_TRACE(f.limit);
        QTest::keyClicks(f.edit, QString(40, 'w'));
        EXPECT_EQ(f.edit->text().size(), f.limit);
    }
    page_.StoreDemographicsPage();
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
    EXPECT_EQ(ReadTextField(CurrentSubjectRecord.Comments), std::string(251, 'c') + "\r\nx");

    // A paste is cut to the room left.
    page_.CommentsMemo->clear();
    QApplication::clipboard()->setText(QString(300, 'p'));
    page_.CommentsMemo->paste();
    EXPECT_EQ(CommentsEdit::StoredLength(page_.CommentsMemo->toPlainText()), 254);
}

TEST_F(DemographicsPageTest, CharactersTheFileCannotHoldAreRefused) {
    TypeText(page_.EditLastName, QString::fromUtf8("a\u4E2Db\u0105c"));
    EXPECT_EQ(page_.EditLastName->text(), "abc");
    QApplication::clipboard()->setText(QString::fromUtf8("x\u4E2Dy"));
    page_.EditFirstName->paste();
    EXPECT_EQ(page_.EditFirstName->text(), "");
    QApplication::clipboard()->setText(QString::fromUtf8("ok \u20AC"));  // the euro sign is in Windows-1252
    page_.EditFirstName->paste();
    EXPECT_EQ(page_.EditFirstName->text(), QString::fromUtf8("ok €"));

    page_.CommentsMemo->setFocus();
    TypeText(page_.CommentsMemo, QString::fromUtf8("m\u4E2Dn"));
    QApplication::clipboard()->setText(QString::fromUtf8("\u0105!"));
    page_.CommentsMemo->paste();
    EXPECT_EQ(page_.CommentsMemo->toPlainText(), "mn");
    EXPECT_NO_THROW(page_.StoreDemographicsPage());
}

TEST_F(DemographicsPageTest, TabLeavesTheCommentsForTheNextField) {
    ASSERT_TRUE(QTest::qWaitForWindowActive(&page_));
    page_.CommentsMemo->setFocus();
    QTest::keyClick(page_.CommentsMemo, Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), page_.EditDOB);
    EXPECT_EQ(page_.CommentsMemo->toPlainText(), "");
}

// Every way the user changes the subject marks it modified; loading the page does not.
TEST_F(DemographicsPageTest, EveryUserChangeMarksModified) {
    ASSERT_TRUE(QTest::qWaitForWindowActive(&page_));
    const std::pair<const char*, std::function<void()>> changes[] = {
        {"typing", [&] { QTest::keyClicks(page_.EditMI, "Z"); }},
        {"memo typing", [&] { QTest::keyClicks(page_.CommentsMemo, "q"); }},
        {"paste", [&] { QApplication::clipboard()->setText("P"); page_.EditClinician->paste(); }},
        {"memo paste", [&] { QApplication::clipboard()->setText("P"); page_.CommentsMemo->paste(); }},
        {"experience click", [&] { QTest::mouseClick(page_.RadioHAEOption[1], Qt::LeftButton, {}, QPoint(8, 9)); }},
        {"daily use key", [&] { page_.RadioDHAUOption[0]->setFocus(); QTest::keyClick(page_.RadioDHAUOption[0], Qt::Key_Down); }},
        {"difficulty click", [&] { QTest::mouseClick(page_.RadioAgeOption[3], Qt::LeftButton, {}, QPoint(8, 9)); }},
        {"test type click", [&] { QTest::mouseClick(page_.RadioHAidsCompare, Qt::LeftButton); }},
        {"unaided space", [&] { page_.CheckUnaided->setFocus(); QTest::keyClick(page_.CheckUnaided, Qt::Key_Space); }},
        {"aided click", [&] { QTest::mouseClick(page_.CheckAided, Qt::LeftButton); }},
        {"form A click", [&] { QTest::mouseClick(page_.CheckFormA, Qt::LeftButton); }},
    };
    for (const auto& [name, change] : changes) {
        SCOPED_TRACE(name);
        ResetSubjectRecord(Today);
        page_.LoadDemographicsPage();
        Modified = false;
        change();
        EXPECT_TRUE(Modified);
    }

    Modified = false;
    WriteTextField(CurrentSubjectRecord.Comments, "loaded");
    CurrentSubjectRecord.Experience = 3;
    CurrentSubjectRecord.FormA = 0;
    CurrentSubjectRecord.TestType = 1;
    page_.FormShow();
    EXPECT_FALSE(Modified);
}

}  // namespace
