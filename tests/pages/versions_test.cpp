// The versions dialog driven through its widgets: the list newest first in local time, the comparison
// with what differs marked, Restore, a failing index, and a screenshot.
#include "pages/versions.h"

#include "core/questionnaire.h"
#include "support/scripted_prompts.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

#include <stdexcept>
#include <string>
#include <vector>

namespace {

// Fills a whole record in which both conditions hold 'C' for each answer, so a test changes only
// the field or item it wants to see marked as different.
SubjectRecord Subject(const std::string& last) {
    SubjectRecord r{};
    WriteTextField(r.Signature, "KESTO2");
    WriteTextField(r.LastName, last);
    WriteTextField(r.FirstName, "Eino");
    WriteTextField(r.SubjectId, "V-7");
    WriteTextField(r.TestDate, "05/09/2024");
    WriteTextField(r.Comments, "Line one\r\nLine two");
    r.FirstEnabled = r.SecondEnabled = r.FormA = 1;
    for (auto& condition : r.Responses)
        for (char& answer : condition) answer = 'C';
    return r;
}

// SavedBy and SavedOn are built from the id, so id 2 always reads "clinician2" and "desk-2"; the
// tests use this to tell which version a row or label shows.
SubjectVersion VersionOf(long long id, const std::string& savedAt, const std::string& kind,
                         const SubjectRecord& record, const std::string& changes) {
    SubjectVersion v;
    v.Id = id;
    v.FilePath = "/data/a.KSQ";
    v.SavedAt = savedAt;
    v.SavedBy = "clinician" + std::to_string(id);
    v.SavedOn = "desk-" + std::to_string(id);
    v.ProgramVersion = "2.1";
    v.Kind = kind;
    v.Content = BytesOfRecord(record);
    // The hash is taken from Content, so Content has to be filled first; the two then agree as
    // they would for a stored version.
    v.ContentHash = Sha256Hex(v.Content);
    v.Changes = changes;
    return v;
}

// The dialog is built before SetUp runs, but its callbacks only read the fixture's members when
// they are called. A test can therefore replace versions or flip restoreGoesAhead after
// construction, provided it does so before the ShowFile or the click that uses them.
class VersionsDialogTest : public ::testing::Test {
  protected:
    void SetUp() override {
        SubjectRecord older = Subject("Nieminen");
        older.Responses[0][2] = 'A';  // item 3, First
        SubjectRecord newer = Subject("Virtanen");
        WriteTextField(newer.Comments, "Line one\r\nLine 2");
        // Kept newest first, so row n of the list stands for versions[n]; the Restore test relies
        // on that when it compares with versions[1].
        versions = {VersionOf(2, "2024-06-30T21:15:00Z", "save", newer, "Last Name, Comments; First 3"),
                    VersionOf(1, "2024-01-15T08:00:05Z", "index", older, "First version")};
        // Against the older version this record differs in the last name, in item 3 First and in
        // item 24 Second. Its comments match that version again, because only the newer one
        // changed them.
        current = Subject("Virtanen");
        current.Responses[1][23] = 'G';  // item 24, Second, edited on screen
    }
    // A cell without an item gives "(none)", so a failed expectation shows a readable value
    // instead of ending the run on a null pointer.
    std::string Text(QTableWidget* table, int row, int column) const {
        const QTableWidgetItem* item = table->item(row, column);
        return item ? item->text().toStdString() : "(none)";
    }
    // Bold type is what counts as a difference mark in these tests. The cell must have an item,
    // since it is used without a check.
    bool Marked(QTableWidget* table, int row, int column) const {
        return table->item(row, column)->font().bold();
    }

    ScriptedPrompts prompts;
    std::vector<SubjectVersion> versions;
    SubjectRecord current{};
    // Collects each record handed to the restore callback, including those from attempts that are
    // then refused.
    std::vector<SubjectRecord> restored;
    // The restore callback's answer: true lets the dialog accept and close, false keeps it open.
    bool restoreGoesAhead = true;
    std::string askedFor;
    // Declared last, so it is built after the members its callbacks use and destroyed before them.
    // The fixed Helsinki zone keeps the expected times independent of the machine's own zone.
    TfmSubjectVersions dialog{prompts,
                              [this](const std::string& path) {
                                  askedFor = path;
                                  return versions;
                              },
                              [this](const SubjectRecord& record) {
                                  restored.push_back(record);
                                  return restoreGoesAhead;
                              },
                              QTimeZone("Europe/Helsinki")};
};

TEST_F(VersionsDialogTest, ListsTheVersionsNewestFirstInLocalTime) {
    dialog.ShowFile("/data/a.KSQ", current);
    EXPECT_EQ(askedFor, "/data/a.KSQ");
    // The file name is shown in capitals, while the path in brackets keeps its own case.
    EXPECT_EQ(dialog.FileLabel->text().toStdString(), "Versions of A.KSQ   (/data/a.KSQ)");
    QTableWidget* list = dialog.VersionsTable;
    ASSERT_EQ(list->rowCount(), 2);
    QStringList headings;
    for (int c = 0; c < list->columnCount(); ++c) headings << list->horizontalHeaderItem(c)->text();
    EXPECT_EQ(headings, (QStringList{"Saved", "User", "Workstation", "Kind", "Changes"}));
    // Summer and winter time in Helsinki: UTC+3 and UTC+2.
    EXPECT_EQ(Text(list, 0, 0), "07/01/2024 00:15:00");
    // 08:00:05 UTC plus two hours is 10:00:05 on the same day. The row before it also crosses
    // midnight: 21:15 on June 30 plus three hours is 00:15 on July 1, so the date must be
    // converted along with the time.
    EXPECT_EQ(Text(list, 1, 0), "01/15/2024 10:00:05");
    EXPECT_EQ(Text(list, 0, 1), "clinician2");
    EXPECT_EQ(Text(list, 0, 2), "desk-2");
    EXPECT_EQ(Text(list, 0, 3), "saved");
    EXPECT_EQ(Text(list, 0, 4), "Last Name, Comments; First 3");
    EXPECT_EQ(Text(list, 1, 3), "first seen by the index");
    // The newest is chosen at once.
    EXPECT_EQ(dialog.ChosenRow(), 0);
    // Restore is ready without a click because ShowFile has already chosen a row.
    EXPECT_TRUE(dialog.RestoreButton->isEnabled());
}

TEST_F(VersionsDialogTest, TheChosenVersionStandsBesideTheRecordOnScreenWithTheDifferencesMarked) {
    dialog.ShowFile("/data/a.KSQ", current);
    // The click goes to the viewport, which is the widget that receives a table's cell clicks, and
    // visualItemRect gives its rectangle in the viewport's coordinates.
    QTest::mouseClick(dialog.VersionsTable->viewport(), Qt::LeftButton, {},
                      dialog.VersionsTable->visualItemRect(dialog.VersionsTable->item(1, 0)).center());
    ASSERT_EQ(dialog.ChosenRow(), 1);
    // indexOf gives -1 when the text is absent, so this accepts any wording around the time, user
    // and workstation.
    EXPECT_NE(dialog.ComparisonLabel->text().indexOf("01/15/2024 10:00:05 by clinician1 on desk-1"), -1);

    // Column 0 names the field, column 1 holds the chosen version and column 2 the record on
    // screen. A difference is marked in both value columns.
    QTableWidget* fields = dialog.FieldsTable;
    ASSERT_EQ(fields->rowCount(), 14);
    EXPECT_EQ(Text(fields, 0, 0), "Last Name");
    EXPECT_EQ(Text(fields, 0, 1), "Nieminen");
    EXPECT_EQ(Text(fields, 0, 2), "Virtanen");
    EXPECT_TRUE(Marked(fields, 0, 1));
    EXPECT_TRUE(Marked(fields, 0, 2));
    EXPECT_EQ(Text(fields, 1, 0), "First Name");
    EXPECT_FALSE(Marked(fields, 1, 1));
    EXPECT_EQ(Text(fields, 7, 0), "Comments");
    EXPECT_EQ(Text(fields, 7, 1), "Line one \u00B6 Line two");  // one line in the cell
    // The cell swaps the CR LF pair for a pilcrow, but the tooltip keeps the text with its real
    // line break.
    EXPECT_EQ(fields->item(7, 1)->toolTip().toStdString(), "Line one\r\nLine two");
    EXPECT_EQ(Text(fields, 13, 0), "Form");
    EXPECT_EQ(Text(fields, 13, 1), "Form A");

    // Column 0 is the item number; columns 1 and 2 are First in the version and on screen, columns
    // 3 and 4 the same pair for Second.
    QTableWidget* answers = dialog.AnswersTable;
    ASSERT_EQ(answers->rowCount(), 24);
    EXPECT_EQ(answers->horizontalHeaderItem(0)->text().toStdString(), "Item\n(Form A)");
    // Gathers all marked cells as "item:column=answer", row by row. Comparing the whole list also
    // proves that no other cell is marked, which checking only the expected cells would not.
    std::vector<std::string> marked;
    for (int r = 0; r < 24; ++r)
        for (int c = 1; c < 5; ++c)
            if (Marked(answers, r, c))
                marked.push_back(Text(answers, r, 0) + ":" + std::to_string(c) + "=" + Text(answers, r, c));
    // Item 3 First (A in the version, C on screen), item 24 Second (C, G).
    EXPECT_EQ(marked, (std::vector<std::string>{"3:1=A", "3:2=C", "24:3=C", "24:4=G"}));
    EXPECT_EQ(Text(answers, 0, 1), "C");
}

TEST_F(VersionsDialogTest, AVersionInTheOtherFormIsComparedQuestionByQuestion) {
    // The version in Form B order, answering every question as the record on screen does.
    SubjectRecord formB = current;
    // The flag and the order of the answers must change together; the flag alone would assign the
    // same answers to different questions.
    formB.FormA = 0;
    for (int c = 0; c < 2; ++c)
        for (const ItemDefinition& item : ItemTable())
            formB.Responses[c][item.FormBIndex] = current.Responses[c][item.FormAIndex];
    versions = {VersionOf(3, "2024-02-01T00:00:00Z", "save", formB, "Form")};
    dialog.ShowFile("/data/a.KSQ", current);
    int marked = 0;
    for (int r = 0; r < 24; ++r)
        for (int c = 1; c < 5; ++c) marked += Marked(dialog.AnswersTable, r, c) ? 1 : 0;
    // Both records give the same answer to each question, so nothing is marked even where the two
    // forms hold that answer at different indexes.
    EXPECT_EQ(marked, 0);
    // The change of form still shows, in the Form row of the fields table.
    EXPECT_TRUE(Marked(dialog.FieldsTable, 13, 1));
    EXPECT_EQ(Text(dialog.FieldsTable, 13, 1), "Form B");
}

TEST_F(VersionsDialogTest, RestoreHandsTheChosenVersionOverAndCloses) {
    dialog.ShowFile("/data/a.KSQ", current);
    dialog.ChooseRow(1);
    // The dialog has to be on screen first, or the later check that it is no longer visible would
    // pass without Restore doing anything.
    dialog.show();
    restoreGoesAhead = false;  // the unsaved-changes question was cancelled
    QTest::mouseClick(dialog.RestoreButton, Qt::LeftButton);
    EXPECT_TRUE(dialog.isVisible());
    restoreGoesAhead = true;
    QTest::mouseClick(dialog.RestoreButton, Qt::LeftButton);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    // Both clicks reach the callback, the refused one too, so two records are expected although
    // only the second closed the dialog.
    ASSERT_EQ(restored.size(), 2u);
    // Compares whole records as bytes, so a field lost between the stored content and the record
    // handed over would show up.
    EXPECT_EQ(BytesOfRecord(restored.back()), versions[1].Content);
}

TEST_F(VersionsDialogTest, AFailingIndexIsReportedAndNothingCanBeRestored) {
    // A dialog of its own, because the index callback has to throw. The callback spells out its
    // return type since its body returns nothing from which the type could be deduced.
    TfmSubjectVersions failing(
        prompts,
        [](const std::string&) -> std::vector<SubjectVersion> { throw std::runtime_error("index down"); },
        [](const SubjectRecord&) { return true; }, QTimeZone::utc());
    failing.ShowFile("/data/a.KSQ", current);
    // Comparing the whole list shows that the exception's text is reported exactly once and that
    // ShowFile does not let the exception out.
    EXPECT_EQ(prompts.Errors, std::vector<std::string>{"index down"});
    EXPECT_EQ(failing.VersionsTable->rowCount(), 0);
    EXPECT_FALSE(failing.RestoreButton->isEnabled());
    EXPECT_EQ(failing.ComparisonLabel->text().toStdString(),
              "The patient index holds no versions of this file.");
}

// The kinds in a clinician's words: the index's oldest version is the first it saw of the file, a later
// one was found on disk, written by another program.
TEST_F(VersionsDialogTest, KindsAreNamedInWordsAClinicianReads) {
    // Two versions share the kind "index" but are worded differently: the one in the last row, the
    // oldest, is "first seen by the index", the one in row 1 is "found on disk".
    versions = {VersionOf(4, "2024-06-30T21:15:00Z", "restore", current, ""),
                VersionOf(3, "2024-05-30T21:15:00Z", "index", current, ""),
                VersionOf(2, "2024-04-30T21:15:00Z", "save", current, ""),
                VersionOf(1, "2024-03-30T21:15:00Z", "index", current, "")};
    dialog.ShowFile("/data/a.KSQ", current);
    std::vector<std::string> kinds;
    for (int row = 0; row < dialog.VersionsTable->rowCount(); ++row)
        kinds.push_back(Text(dialog.VersionsTable, row, 3));
    EXPECT_EQ(kinds,
              (std::vector<std::string>{"restored", "found on disk", "saved", "first seen by the index"}));
}

// Tab walks every control and leaves the tables; the arrows move within the list, and Enter there
// restores the chosen version as Restore does.
TEST_F(VersionsDialogTest, TheKeyboardReachesEveryControlAndEnterRestores) {
    dialog.ShowFile("/data/a.KSQ", current);
    dialog.show();
    // Keyboard focus belongs to the active window; until the dialog is active, focusWidget may be
    // null and the key clicks would have no target.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
    dialog.VersionsTable->setFocus();
    std::vector<QWidget*> walked;
    // Notes who has the focus before each Tab, so the five presses record five controls and the
    // last press leads back to the first.
    for (int i = 0; i < 5; ++i) {
        walked.push_back(QApplication::focusWidget());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    }
    EXPECT_EQ(walked, (std::vector<QWidget*>{dialog.VersionsTable, dialog.FieldsTable, dialog.AnswersTable,
                                             dialog.RestoreButton, dialog.CloseButton}));
    EXPECT_EQ(QApplication::focusWidget(), dialog.VersionsTable);  // round again

    // ShowFile chose row 0 and the walk with Tab left it chosen, so one Down leads to row 1.
    QTest::keyClick(dialog.VersionsTable, Qt::Key_Down);
    EXPECT_EQ(dialog.ChosenRow(), 1);
    QTest::keyClick(dialog.VersionsTable, Qt::Key_Return);
    // One entry shows that a single Enter in the list restores once, not once for the table and
    // again for the dialog.
    ASSERT_EQ(restored.size(), 1u);
    EXPECT_EQ(ReadTextField(restored[0].LastName), "Nieminen");
    EXPECT_FALSE(dialog.isVisible());
}

TEST(LocalTimeText, WritesTheTimeAsTheProgramWritesDates) {
    // New York is five hours behind UTC in December, so 23:59:59 becomes 18:59:59 on the same day.
    EXPECT_EQ(LocalTimeText("2024-12-31T23:59:59Z", QTimeZone("America/New_York")), "12/31/2024 18:59:59");
    EXPECT_EQ(LocalTimeText("2024-12-31T23:59:59Z", QTimeZone::utc()), "12/31/2024 23:59:59");
    // Text that cannot be read as a time comes back unchanged.
    EXPECT_EQ(LocalTimeText("not a time", QTimeZone::utc()), "not a time");
}

TEST(VersionsOnOffer, AsksTheIndexOncePerFileAndFollowsTheSaves) {
    int asked = 0;
    bool has = false, fails = false;
    // Captures by reference, so the test can change has and fails between calls and read from
    // asked how often the index was really consulted.
    VersionsOnOffer offer([&](const std::string&) {
        ++asked;
        if (fails) throw std::runtime_error("index down");
        return has;
    });
    // An empty path is answered with no and never reaches the index.
    EXPECT_FALSE(offer.For(""));
    EXPECT_EQ(asked, 0);
    EXPECT_FALSE(offer.For("/a.KSQ"));
    EXPECT_FALSE(offer.For("/a.KSQ"));
    // A "no" is remembered just as a "yes" would be, so the second question about the file costs
    // no call.
    EXPECT_EQ(asked, 1);
    offer.Saved("/a.KSQ", true);
    // A recorded save is itself a version, so the answer turns to yes without a call; has is still
    // false here, so the index cannot have supplied it.
    EXPECT_TRUE(offer.For("/a.KSQ"));
    EXPECT_EQ(asked, 1);
    // Another file is asked about; a save the index failed to record makes it ask again.
    has = true;
    EXPECT_TRUE(offer.For("/b.KSQ"));
    EXPECT_EQ(asked, 2);
    offer.Saved("/b.KSQ", false);
    fails = true;
    // The failure is swallowed and answered with no, but that no is not remembered: the next call
    // asks again and gets yes.
    EXPECT_FALSE(offer.For("/b.KSQ"));
    fails = false;
    EXPECT_TRUE(offer.For("/b.KSQ"));
    // One call for /a.KSQ and three for /b.KSQ: the first, the one that failed and the one after
    // it.
    EXPECT_EQ(asked, 4);
}

TEST_F(VersionsDialogTest, LooksRight) {
    dialog.ShowFile("/data/a.KSQ", current);
    dialog.ChooseRow(1);
    dialog.show();
    QCoreApplication::processEvents();
    const QString png = QString(KESTO_BINARY_DIR) + "/versions.png";
    ASSERT_TRUE(dialog.grab().save(png));
    // The picture is read back from disk, so this checks the written file; the sizes agree when
    // one widget pixel is one image pixel.
    EXPECT_EQ(QImage(png).size(), dialog.size());
}

}  // namespace
