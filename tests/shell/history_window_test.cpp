// The patient history from the real main window over a real SQLite or PostgreSQL index: the File menu,
// the search dialog's History button, and a visit opened through the usual Load command.
#include "shell/winmain.h"

#include "core/number_format.h"
#include "core/questionnaire.h"
#include "core/scoring.h"
#include "files/subject_file.h"
#include "index/index_backends.h"
#include "index/patient_index.h"
#include "pages/csearch.h"
#include "pages/history.h"
#include "pages/page1.h"
#include "shell/window_test_support.h"
#include "support/scripted_prompts.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QWindow>

#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using ::testing::HasSubstr;

// Runs each test once per database. Visits are written as files and index rows first, then the
// window is opened over the same folder, and its table is compared with the records kept in saved.
class HistoryFromMainWindowTest : public IndexBackendTest {
  protected:
    // File names are appended to this directly, so it has to end with a separator.
    std::string Start() const { return start.Folder(); }

    // A scored subject file saved and recorded in the index as a save does.
    std::string Save(const std::string& name, const std::string& id, const std::string& last,
                     const std::string& date, const char* first, const char* second, int testType = 0) {
        // This resets the global current subject too, so visits are saved before the window is
        // opened.
        ResetSubjectRecord(Today);
        SubjectRecord record = CurrentSubjectRecord;
        WriteTextField(record.SubjectId, id);
        WriteTextField(record.LastName, last);
        WriteTextField(record.FirstName, "Eva");
        WriteTextField(record.BirthDate, "02/03/1950");
        WriteTextField(record.TestDate, date);
        WriteTextField(record.Clinician, "Dr. Berg");
        record.TestType = testType;
        // Both answer strings must hold at least 24 characters, as that many are read whatever
        // their length.
        std::memcpy(record.Responses[0], first, 24);
        std::memcpy(record.Responses[1], second, 24);
        // Scores are set before the record goes to the file and the index. For a visit whose file
        // is deleted later, the index row is all that remains to show.
        record.Scores = ComputeScores(record);
        std::string path = Start() + name;
        WriteSubjectFile(path, record);
        RecordSavedSubject(Start(), path, record);
        // Kept under the file name, so a test can work out the expected cells from the very record
        // that was written.
        saved[name] = record;
        return path;
    }
    // Four visits, saved out of date order so that the order of saving cannot pass for sorting.
    // Three belong to one patient, the fourth only has an ID that begins the same.
    void SaveVisits() {
        late = Save("late.KSQ", "H-77", "Salo", "01/09/2024", "AABBCCDDEEFFGGAABBCCDDEE",
                    "CCDDEEFFGGEEDDCCBBAACCDD");
        // The small h is deliberate: this visit must still be found under H-77.
        early = Save("early.KSQ", "h-77", "Salo", "11/02/2021", "ABCDEFGABCDEFGABCDEFGABC",
                     "GGGGFFFFEEEEDDDDCCCCBBBB");
        // The differing last name under the same ID is what brings up the warning.
        gone = Save("gone.KSQ", "H-77", "Sallo", "06/01/2022", "BBBBBBBBBBBBBBBBBBBBBBBB",
                    "DDDDDDDDDDDDDDDDDDDDDDDD");
        Save("other.KSQ", "H-770", "Other", "01/01/2020", "AAAAAAAAAAAAAAAAAAAAAAAA",
             "AAAAAAAAAAAAAAAAAAAAAAAA");
        // Removed only after it was recorded, so the index still lists a visit that has no file.
        std::filesystem::remove(gone);
    }

    // Starts with no file, so CurrentFilePath stays empty until a visit is opened.
    TfmWinMain& Open() {
        window_ = std::make_unique<TfmWinMain>(prompts_, Start(), "", [] { return Today; });
        window_->show();
        QCoreApplication::processEvents();
        return *window_;
    }
    std::string Cell(int row, int column) const {
        const QTableWidgetItem* item = window_->HistoryWindow()->VisitsTable->item(row, column);
        return item ? item->text().toStdString() : "<none>";
    }
    // The values the window shows for a saved record, as the graph page's score table writes them.
    static std::vector<std::string> ShownScores(const SubjectRecord& r) {
        std::vector<std::string> out;
        // Each of the three rows gives its global score and then four scale means, 3 x 5 = 15
        // texts in the order of the table's columns.
        for (int row = 0; row < 3; ++row) {
            out.push_back(FormatOneDecimal(GlobalScore(r.Scores, row)));
            for (int s = 0; s < 4; ++s) out.push_back(FormatOneDecimal(r.Scores(row, s).Mean));
        }
        return out;
    }
    std::vector<std::string> RowScores(int row) const {
        std::vector<std::string> out;
        // Columns 4 to 18 are those 15 scores; column 19 holds the file name or the missing mark.
        for (int c = 4; c < 19; ++c) out.push_back(Cell(row, c));
        return out;
    }

    ScriptedPrompts prompts_;
    std::unique_ptr<TfmWinMain> window_;
    std::map<std::string, SubjectRecord> saved;
    std::string late, early, gone;
};

TEST_P(HistoryFromMainWindowTest, TheFileMenuShowsTheVisitsOfTheCurrentSubjectsId) {
    SaveVisits();
    TfmWinMain& w = Open();
    // The ID as typed on the demographics page counts, before it is stored.
    QTest::keyClicks(w.DemographicsPage()->EditID, "H-77");
    EXPECT_EQ(Control<QAction>(w, "PatientHistory1")->text(), "Patient History...");
    Control<QAction>(w, "PatientHistory1")->trigger();
    TfmPatientHistory& h = *w.HistoryWindow();
    ASSERT_TRUE(h.isVisible());
    EXPECT_EQ(h.PatientId(), "H-77");
    EXPECT_TRUE(prompts_.Errors.empty()) << prompts_.Errors.front();

    // Oldest first; the other ID that only begins the same is not among them.
    ASSERT_EQ(h.VisitsTable->rowCount(), 3);
    // Sorted as text, these dates would come out exactly the other way round, 01/09/2024 first, so
    // the order shows that they are compared as dates.
    EXPECT_EQ(Cell(0, 0), "11/02/2021");
    EXPECT_EQ(Cell(1, 0), "06/01/2022");
    EXPECT_EQ(Cell(2, 0), "01/09/2024");
    EXPECT_EQ(RowScores(0), ShownScores(saved["early.KSQ"]));
    EXPECT_EQ(RowScores(2), ShownScores(saved["late.KSQ"]));
    EXPECT_EQ(Cell(0, 19), "early.KSQ");
    // The deleted visit keeps what the index had, greyed and marked.
    EXPECT_EQ(Cell(1, 19), "file missing");
    EXPECT_EQ(h.VisitsTable->item(1, 0)->foreground().color(), QColor(0x80, 0x80, 0x80));
    // Salo stands on two visits but is named once.
    EXPECT_THAT(h.WarningLabel->text().toStdString(), HasSubstr("the last name (Salo, Sallo)"));
    EXPECT_TRUE(h.WarningLabel->isVisible());

    // One picture is enough, and both databases would write to the same file name.
    if (GetParam() == Backend::Sqlite) {
        ASSERT_TRUE(h.grab().save(QString(KESTO_BINARY_DIR) + "/history_from_main_window.png"));
    }
}

TEST_P(HistoryFromMainWindowTest, ASubjectWithoutAnIdGetsAClearMessage) {
    TfmWinMain& w = Open();
    Control<QAction>(w, "PatientHistory1")->trigger();
    ASSERT_EQ(prompts_.Informations.size(), 1u);
    EXPECT_THAT(prompts_.Informations[0], HasSubstr("no ID"));
    EXPECT_FALSE(w.HistoryWindow()->isVisible());
    EXPECT_TRUE(prompts_.Errors.empty());
}

TEST_P(HistoryFromMainWindowTest, TheSearchDialogsHistoryButtonShowsTheSelectedRowsId) {
    SaveVisits();
    TfmWinMain& w = Open();
    bool clicked = false;
    // Queued before the command is triggered, because the trigger returns only when the dialog has
    // closed; the clicks run inside the dialog's own event loop.
    QTimer::singleShot(0, [&] {
        QLineEdit* id = w.SearchDialog()->findChild<QLineEdit*>("EditSearchID");
        QTest::keyClicks(id, "H-770");
        // The search has to run first, so that there is a row for the History button to act on.
        QTest::keyClick(id, Qt::Key_Return);
        QTest::mouseClick(w.SearchDialog()->findChild<QPushButton*>("HistoryButton"), Qt::LeftButton);
        clicked = true;
    });
    Control<QAction>(w, "FindPatient1")->trigger();
    // Without this, a dialog that closed before the clicks would leave the checks below without
    // meaning.
    ASSERT_TRUE(clicked);
    EXPECT_FALSE(w.SearchDialog()->isVisible());
    ASSERT_TRUE(w.HistoryWindow()->isVisible());
    EXPECT_EQ(w.HistoryWindow()->PatientId(), "H-770");
    ASSERT_EQ(w.HistoryWindow()->VisitsTable->rowCount(), 1);
    EXPECT_EQ(Cell(0, 19), "other.KSQ");
    EXPECT_TRUE(CurrentFilePath.empty());  // nothing was loaded
}

TEST_P(HistoryFromMainWindowTest, DoubleClickOpensTheVisitInTheMainWindowAfterTheUnsavedChangesQuestion) {
    SaveVisits();
    TfmWinMain& w = Open();
    QTest::keyClicks(w.DemographicsPage()->EditID, "H-77");
    Control<QAction>(w, "PatientHistory1")->trigger();
    ASSERT_TRUE(Modified);  // the typed ID is an unsaved change

    QTableWidget* table = w.HistoryWindow()->VisitsTable;
    // Row 2 is the newest visit, late.KSQ. visualRect gives viewport coordinates, which is why the
    // clicks go to the viewport and not to the table.
    const QPoint cell = table->visualRect(table->model()->index(2, 0)).center();
    prompts_.SaveAnswers = {SaveAnswer::Cancel};
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, cell);
    QTest::mouseDClick(table->viewport(), Qt::LeftButton, {}, cell);
    // One question for the click and the double click together: a single click opens nothing.
    EXPECT_EQ(prompts_.Asked, std::vector<std::string>{"AskToSaveChanges"});
    EXPECT_TRUE(CurrentFilePath.empty());  // cancelled: nothing changes

    // No drops the typed ID and lets the load go on.
    prompts_.SaveAnswers = {SaveAnswer::No};
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, cell);
    QTest::mouseDClick(table->viewport(), Qt::LeftButton, {}, cell);
    EXPECT_EQ(CurrentFilePath, late);
    // The title writes the file name in capitals, while CurrentFilePath keeps it as saved.
    EXPECT_EQ(w.windowTitle(), "KESTO v2.1 - LATE.KSQ");
    EXPECT_EQ(w.DemographicsPage()->EditTestDate->text(), "01/09/2024");
    EXPECT_FALSE(Modified);
    EXPECT_TRUE(w.HistoryWindow()->isVisible());

    // The missing visit's file cannot be opened: it says so and the subject stays.
    const QPoint missing = table->visualRect(table->model()->index(1, 0)).center();
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, missing);
    QTest::mouseDClick(table->viewport(), Qt::LeftButton, {}, missing);
    // No save answer is queued here, since the visit just loaded has no unsaved changes.
    ASSERT_EQ(prompts_.Errors.size(), 1u);
    EXPECT_THAT(prompts_.Errors[0], HasSubstr("gone.KSQ"));
    EXPECT_EQ(CurrentFilePath, late);
}

TEST_P(HistoryFromMainWindowTest, OpeningAVisitBringsTheMainWindowInFrontOfTheHistory) {
    SaveVisits();
    TfmWinMain& w = Open();
    QTest::keyClicks(w.DemographicsPage()->EditID, "H-77");
    Control<QAction>(w, "PatientHistory1")->trigger();
    TfmPatientHistory& history = *w.HistoryWindow();
    history.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&history));
    // Not kept above the main window, which a window manager does for a window transient for it.
    ASSERT_NE(history.windowHandle(), nullptr);
    EXPECT_EQ(history.windowHandle()->transientParent(), nullptr);

    // The typed ID is still unsaved, so opening the visit will ask.
    prompts_.SaveAnswers = {SaveAnswer::No};
    history.VisitsTable->setFocus();
    history.VisitsTable->setCurrentCell(2, 0);
    // Return on the current row opens the visit just as a double click does.
    QTest::keyClick(history.VisitsTable, Qt::Key_Return);
    EXPECT_EQ(CurrentFilePath, late);
    // The window system activates windows in its own time, so this waits instead of checking at
    // once.
    EXPECT_TRUE(QTest::qWaitForWindowActive(&w));
    EXPECT_TRUE(history.isVisible());

    // Closing the main window closes the history with it.
    EXPECT_TRUE(w.close());
    EXPECT_FALSE(history.isVisible());
}

TEST_P(HistoryFromMainWindowTest, WhileThePatientPageIsLockedAVisitIsNotOpened) {
    SaveVisits();
    TfmWinMain& w = Open();
    QTest::keyClicks(w.DemographicsPage()->EditID, "H-77");
    Control<QAction>(w, "PatientHistory1")->trigger();
    ASSERT_TRUE(w.HistoryWindow()->isVisible());
    int beeps = 0;
    w.Beep = [&beeps] { ++beeps; };
    // The lock is switched from the patient entry page, so that page has to be shown before
    // Ctrl+L.
    QTest::mouseClick(Control<QToolButton>(w, "ClientEditButton"), Qt::LeftButton);
    QTest::keyClick(&w, Qt::Key_L, Qt::ControlModifier);
    ASSERT_TRUE(w.Locked);

    QTableWidget* table = w.HistoryWindow()->VisitsTable;
    const QPoint cell = table->visualRect(table->model()->index(0, 0)).center();
    // The lock hides the history window, but these events are sent straight to the table, so the
    // refusal itself is tested and not just the hiding.
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, cell);
    QTest::mouseDClick(table->viewport(), Qt::LeftButton, {}, cell);
    EXPECT_EQ(beeps, 2);  // the lock's, then the refusal's
    // The typed ID is an unsaved change, yet no question came: the refusal comes before it.
    EXPECT_TRUE(prompts_.Asked.empty());
    EXPECT_TRUE(CurrentFilePath.empty());
    EXPECT_EQ(w.VisiblePage(), Page::PatientEntry);
}

INSTANTIATE_TEST_SUITE_P(Databases, HistoryFromMainWindowTest,
                         ::testing::Values(Backend::Sqlite, Backend::Postgres), BackendName);

}  // namespace
