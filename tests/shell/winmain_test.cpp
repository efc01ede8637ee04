// The real main window on the offscreen platform, driven through its menus, buttons and keys.
#include "shell/winmain.h"

#include "core/scoring.h"
#include "files/subject_file.h"
#include "pages/clntedit.h"
#include "pages/grphdata.h"
#include "pages/page1.h"
#include "pages/qentry1.h"
#include "shell/about.h"
#include "shell/settings.h"
#include "shell/window_test_support.h"
#include "support/scripted_prompts.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>

namespace {

// Fixture that builds a real window in a temporary folder and drives it by the object names of its
// controls. A test queues the dialog answers in prompts_ first, then fires the action, since the
// window asks while the action runs. Results are checked in three places: the widgets, the shared
// globals such as Modified, DataPath and CurrentSubjectRecord, and the files on disk. Notices that
// the window posts are seen only after processEvents.
class MainWindowTest : public ::testing::Test {
  protected:
    // A fatal failure in SetUp keeps the test body from running, so no test works with paths in a
    // folder that could not be made.
    void SetUp() override { ASSERT_TRUE(folder_.isValid()); }

    // The trailing slash lets InFolder append a name directly, and it is also the form in which
    // DataPath is compared.
    std::string Start() const { return folder_.path().toStdString() + "/"; }
    std::string InFolder(const std::string& name) const { return Start() + name; }

    // The window as start-up makes it: created, then shown (which reads the settings).
    TfmWinMain& Open(const std::string& argument = "") {
        // The callback pins the date, so the test date field can be compared with 05/09/2024. On a
        // second Open the new window would be built before the old one is destroyed, so a test
        // that restarts must reset window_ first.
        window_ = std::make_unique<TfmWinMain>(prompts_, Start(), argument, [] { return Today; });
        // Installed before show, so notices raised while the window starts up are counted too.
        window_->installEventFilter(&counter_);
        window_->show();
        QCoreApplication::processEvents();
        return *window_;
    }

    // Goes through the global CurrentSubjectRecord, which is left reset, so tests call it before
    // Open. A name with a subfolder, such as cl/given.ksq, needs that folder to exist already.
    std::string SaveSubjectNamed(const std::string& name, const std::string& lastName) {
        SubjectRecord record{};
        ResetSubjectRecord(Today);
        record = CurrentSubjectRecord;
        WriteTextField(record.LastName, lastName);
        WriteSubjectFile(InFolder(name), record);
        return InFolder(name);
    }

    // The order of these members matters: they are destroyed from last to first, so the window
    // goes before the counter that filters its events, the prompts it was given and the folder it
    // works in.
    QTemporaryDir folder_;
    ScriptedPrompts prompts_;
    ModifiedCounter counter_;
    std::unique_ptr<TfmWinMain> window_;
};

TEST_F(MainWindowTest, StartsOnTheDemographicsPageOfANewSubject) {
    TfmWinMain& w = Open();
    EXPECT_EQ(w.windowTitle(), "KESTO v2.1");
    EXPECT_EQ(w.size(), QSize(800, 572));
    EXPECT_EQ(w.VisiblePage(), Page::Demographics);
    EXPECT_TRUE(w.DemographicsPage()->isVisible());
    EXPECT_FALSE(w.ClinicianPage()->isVisible());
    EXPECT_TRUE(Control<QToolButton>(w, "ClientInfoButton")->isChecked());
    // The panel has only lower bounds, but the page must match its rectangle exactly, so a page
    // that is shifted or does not fill the panel fails.
    EXPECT_GE(Control<QWidget>(w, "WindowPanel")->width(), 790);
    EXPECT_GE(Control<QWidget>(w, "WindowPanel")->height(), 484);
    EXPECT_EQ(w.DemographicsPage()->geometry(), Control<QWidget>(w, "WindowPanel")->rect());
    EXPECT_EQ(w.DemographicsPage()->EditTestDate->text(), "05/09/2024");
    EXPECT_EQ(Control<QLabel>(w, "StatusPanel0")->width(), 400);
    EXPECT_EQ(Control<QLabel>(w, "StatusPanel1")->text(), "");
    EXPECT_FALSE(Modified);
    EXPECT_EQ(DataPath, Start());  // no settings file: the start folder
    // focusWidget is null when no window of the application has the focus, so null is accepted; a
    // focus on some other widget still fails.
    EXPECT_EQ(QApplication::focusWidget() == nullptr ||
                  QApplication::focusWidget() == w.DemographicsPage()->EditLastName,
              true);
    for (QToolButton* b :
         {Control<QToolButton>(w, "NewFileSpeedButton"), Control<QToolButton>(w, "SaveFileSpeedButton"),
          Control<QToolButton>(w, "PrintReportButton")})
        EXPECT_TRUE(b->toolTip().isEmpty());
}

TEST_F(MainWindowTest, TypingMarksModifiedOnceAndTheStatusFollowsAfterTheHandler) {
    TfmWinMain& w = Open();
    // Four letters are typed but just one notice may arrive, because only the first change turns
    // Modified from false to true.
    QTest::keyClicks(w.DemographicsPage()->EditLastName, "Lind");
    EXPECT_TRUE(Modified);
    EXPECT_EQ(Control<QLabel>(w, "StatusPanel1")->text(), "");  // the notice is posted, not yet handled
    QCoreApplication::processEvents();
    EXPECT_EQ(Control<QLabel>(w, "StatusPanel1")->text(), " Modified");
    EXPECT_EQ(counter_.Count, 1);
    // The subject is already modified here, so three more letters in another field must leave the
    // count at 1.
    QTest::keyClicks(w.DemographicsPage()->EditFirstName, "Ada");
    QCoreApplication::processEvents();
    EXPECT_EQ(counter_.Count, 1);
}

TEST_F(MainWindowTest, SaveAsLoadAndNewKeepCaptionDataPathAndModifiedInStep) {
    TfmWinMain& w = Open();
    QTest::keyClicks(w.DemographicsPage()->EditLastName, "Lind");
    QCoreApplication::processEvents();
    // The folder must exist before the save; a save into a missing folder fails, as
    // AFailedSaveKeepsModifiedAndTheCaption shows.
    QDir(folder_.path()).mkdir("files");
    const std::string path = InFolder("files/lind.ksq");
    prompts_.SaveFileAnswers.push_back(path);
    Control<QAction>(w, "SaveAs1")->trigger();
    // The caption shows the file name in upper case and without its folder, though the path was
    // given as files/lind.ksq.
    EXPECT_EQ(w.windowTitle(), "KESTO v2.1 - LIND.KSQ");
    EXPECT_EQ(DataPath, InFolder("files/"));
    EXPECT_FALSE(Modified);
    EXPECT_EQ(Control<QLabel>(w, "StatusPanel1")->text(), "");
    EXPECT_EQ(std::string(LoadSubjectFile(path).LastName), "Lind");

    // New, after a No to the question, clears the page.
    QTest::keyClicks(w.DemographicsPage()->EditLastName, "x");
    // The typed x has set Modified, so New asks first. No drops the edit; the file saved above
    // stays as it was.
    prompts_.SaveAnswers.push_back(SaveAnswer::No);
    QTest::mouseClick(Control<QToolButton>(w, "NewFileSpeedButton"), Qt::LeftButton);
    EXPECT_EQ(w.windowTitle(), "KESTO v2.1");
    EXPECT_EQ(w.DemographicsPage()->EditLastName->text(), "");
    // New forgets the file but keeps the folder, so the next dialog still opens where the user
    // last worked.
    EXPECT_EQ(DataPath, InFolder("files/"));
    // Typing the x posted a notice. Once whatever is still queued has been delivered, the panel
    // must stay empty, or a late notice would mark the new subject as modified.
    QCoreApplication::processEvents();
    EXPECT_EQ(Control<QLabel>(w, "StatusPanel1")->text(), "");

    // Load from the clinician entry page ends on the demographics page with the file shown.
    QTest::mouseClick(Control<QToolButton>(w, "DataEntryButton"), Qt::LeftButton);
    prompts_.OpenAnswers.push_back(path);
    Control<QAction>(w, "Load1")->trigger();
    // An entry in Asked holds the kind of prompt and its title, then a bar and the folder or
    // preset name that was passed.
    EXPECT_EQ(prompts_.Asked.back(), "AskOpenFile Load a file|" + InFolder("files/"));
    EXPECT_EQ(w.VisiblePage(), Page::Demographics);
    EXPECT_TRUE(Control<QToolButton>(w, "ClientInfoButton")->isChecked());
    EXPECT_EQ(w.DemographicsPage()->EditLastName->text(), "Lind");
    EXPECT_EQ(w.windowTitle(), "KESTO v2.1 - LIND.KSQ");
    EXPECT_FALSE(Modified);
    // Save as opens where the loaded file lives, its name preset; the first one opened in the data
    // folder, which was the start folder then.
    prompts_.SaveFileAnswers.push_back(std::nullopt);
    Control<QAction>(w, "SaveAs1")->trigger();
    EXPECT_EQ(prompts_.Asked.back(), "AskSaveFile Save this file as...|lind.ksq");
    EXPECT_EQ(prompts_.SaveFolders, (std::vector<std::string>{Start(), InFolder("files/")}));

    // Save with a known file writes what the page shows, without a dialog.
    const std::size_t asked = prompts_.Asked.size();
    // setText sends no key events and does not emit textEdited, so the save has to take the name
    // from the field itself.
    w.DemographicsPage()->EditLastName->setText("Lindqvist");
    Control<QAction>(w, "Save1")->trigger();
    EXPECT_EQ(prompts_.Asked.size(), asked);
    EXPECT_EQ(std::string(LoadSubjectFile(path).LastName), "Lindqvist");
}

TEST_F(MainWindowTest, YesThenCancelledSaveDialogKeepsTheWindowOpenAndTheSubject) {
    TfmWinMain& w = Open();
    QTest::keyClicks(w.DemographicsPage()->EditLastName, "Keep");
    // Two prompts follow one another: Yes to the save question, then nullopt, which stands for a
    // cancelled file dialog. The cancel must stop the close as well, or the typed name would be
    // lost.
    prompts_.SaveAnswers.push_back(SaveAnswer::Yes);
    prompts_.SaveFileAnswers.push_back(std::nullopt);
    EXPECT_FALSE(w.close());
    EXPECT_TRUE(w.isVisible());
    EXPECT_TRUE(Modified);
    EXPECT_EQ(w.DemographicsPage()->EditLastName->text(), "Keep");
    EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(InFolder("KESTO2.INI"))));  // not closed

    // The same two answers again, now for New: a cancelled save must also stop the page from being
    // cleared.
    prompts_.SaveAnswers.push_back(SaveAnswer::Yes);
    prompts_.SaveFileAnswers.push_back(std::nullopt);
    Control<QAction>(w, "New1")->trigger();
    EXPECT_EQ(w.DemographicsPage()->EditLastName->text(), "Keep");
}

TEST_F(MainWindowTest, AFailedLoadChangesNothingAndNamesTheFile) {
    // The good file gives the window a caption, a path and a record that differ from the defaults,
    // so a failed load that reset them would be noticed.
    const std::string good = SaveSubjectNamed("good.KSQ", "Good");
    TfmWinMain& w = Open(good);
    const std::string bad = InFolder("sub/bad.ksq");
    QDir(folder_.path()).mkdir("sub");
    // Five bytes are too few for a subject record, so the file opens but cannot be loaded.
    std::ofstream(bad, std::ios::binary) << "short";
    // A successful load ends on the demographics page, so starting from the graph page shows
    // whether the failed one switched pages.
    QTest::mouseClick(Control<QToolButton>(w, "GraphDataButton"), Qt::LeftButton);
    prompts_.OpenAnswers.push_back(bad);
    QTest::mouseClick(Control<QToolButton>(w, "LoadFileSpeedButton"), Qt::LeftButton);
    // An assertion rather than an expectation, because the next line reads Errors[0].
    ASSERT_EQ(prompts_.Errors.size(), 1u);
    EXPECT_NE(prompts_.Errors[0].find(bad), std::string::npos);
    EXPECT_EQ(w.windowTitle(), "KESTO v2.1 - GOOD.KSQ");
    // The stored name keeps its case, good.KSQ, while the caption shows GOOD.KSQ.
    EXPECT_EQ(CurrentFileName, "good.KSQ");
    EXPECT_EQ(DataPath, Start());
    EXPECT_EQ(w.VisiblePage(), Page::Graph);
    EXPECT_TRUE(Control<QToolButton>(w, "GraphDataButton")->isChecked());
    EXPECT_EQ(std::string(CurrentSubjectRecord.LastName), "Good");
}

TEST_F(MainWindowTest, AFailedSaveKeepsModifiedAndTheCaption) {
    TfmWinMain& w = Open();
    QTest::keyClicks(w.DemographicsPage()->EditLastName, "Fail");
    QCoreApplication::processEvents();
    // This folder is never created, so the write fails after the dialog has already returned a
    // path. That path must not become the current file or change DataPath.
    prompts_.SaveFileAnswers.push_back(InFolder("missing-folder/fail.ksq"));
    QTest::mouseClick(Control<QToolButton>(w, "SaveFileSpeedButton"), Qt::LeftButton);
    ASSERT_EQ(prompts_.Errors.size(), 1u);
    EXPECT_TRUE(Modified);
    EXPECT_EQ(Control<QLabel>(w, "StatusPanel1")->text(), " Modified");
    EXPECT_EQ(w.windowTitle(), "KESTO v2.1");
    EXPECT_TRUE(CurrentFilePath.empty());
    EXPECT_EQ(DataPath, Start());

    // The close query with Yes and the same failing save leaves the window open.
    prompts_.SaveAnswers.push_back(SaveAnswer::Yes);
    prompts_.SaveFileAnswers.push_back(InFolder("missing-folder/fail.ksq"));
    EXPECT_FALSE(w.close());
    EXPECT_TRUE(w.isVisible());
    // The total covers both attempts: one error from the button and one from the close.
    EXPECT_EQ(prompts_.Errors.size(), 2u);
}

TEST_F(MainWindowTest, TheCommandLineFileIsLoadedAtStart) {
    QDir(folder_.path()).mkdir("cl");
    const std::string path = SaveSubjectNamed("cl/given.ksq", "Given");
    TfmWinMain& w = Open(path);
    EXPECT_EQ(w.windowTitle(), "KESTO v2.1 - GIVEN.KSQ");
    EXPECT_EQ(w.DemographicsPage()->EditLastName->text(), "Given");
    // The folder of the loaded file takes the place of the start folder, just as after Load.
    EXPECT_EQ(DataPath, InFolder("cl/"));
    EXPECT_FALSE(Modified);
    EXPECT_TRUE(prompts_.Errors.empty());
}

// Unlike a failed Load, a missing file named at start raises no error; the window opens on a new
// subject.
TEST_F(MainWindowTest, AMissingCommandLineFileIsIgnored) {
    TfmWinMain& w = Open(InFolder("not-there.ksq"));
    EXPECT_EQ(w.windowTitle(), "KESTO v2.1");
    EXPECT_EQ(w.DemographicsPage()->EditTestDate->text(), "05/09/2024");
    EXPECT_TRUE(prompts_.Errors.empty());
    EXPECT_TRUE(CurrentFilePath.empty());
}

TEST_F(MainWindowTest, SettingsAreReadAtStartAndWrittenAtClose) {
    // Written by the Windows program: other case, backslashes, CR LF, another section kept.
    {
        // Binary mode keeps the CR LF pairs as written on every platform, which the byte
        // comparison after the close relies on.
        std::ofstream ini(InFolder("KESTO2.INI"), std::ios::binary);
        ini << "[Database]\r\nDriver=SQLITE\r\n\r\n[INFORMATION]\r\ndatapath=C:\\KESTO\\Data\\\r\n";
    }
    TfmWinMain& w = Open();
    EXPECT_EQ(DataPath, "C:\\KESTO\\Data\\");
    prompts_.OpenAnswers.push_back(std::nullopt);
    Control<QAction>(w, "Load1")->trigger();
    EXPECT_EQ(prompts_.Asked.back(), "AskOpenFile Load a file|C:\\KESTO\\Data\\");
    EXPECT_TRUE(w.close());
    // The value has not changed, so the file must come back byte for byte: the other section, the
    // blank line and the spelling of the existing section and key are all kept.
    EXPECT_EQ(ReadAll(InFolder("KESTO2.INI")),
              "[Database]\r\nDriver=SQLITE\r\n\r\n[INFORMATION]\r\ndatapath=C:\\KESTO\\Data\\\r\n");

    // A folder followed by a save under a new name is what the next start reads.
    window_.reset();
    TfmWinMain& again = Open();
    QDir(folder_.path()).mkdir("next");
    prompts_.SaveFileAnswers.push_back(InFolder("next/n.ksq"));
    Control<QAction>(again, "SaveAs1")->trigger();
    EXPECT_TRUE(again.close());
    // The lookup says Information and DataPath while the file has INFORMATION and datapath, so it
    // also shows that case does not matter.
    EXPECT_EQ(ReadIniString(InFolder("KESTO2.INI"), "Information", "DataPath", ""), InFolder("next/"));
}

TEST_F(MainWindowTest, ClosingWithoutASettingsFileCreatesIt) {
    TfmWinMain& w = Open();
    EXPECT_TRUE(w.close());
    // With no earlier file to follow, the section and key get their own spelling, and the lines
    // end in CR LF.
    EXPECT_EQ(ReadAll(InFolder("KESTO2.INI")), "[Information]\r\nDataPath=" + Start() + "\r\n");
}

TEST_F(MainWindowTest, CtrlOrAltLOnThePatientPageLocksTheToolbarFileAndHelp) {
    TfmWinMain& w = Open();
    int beeps = 0;
    // Replaced so that the test can count the beeps; one is expected for each change of the lock
    // and none for a key that is ignored.
    w.Beep = [&beeps] { ++beeps; };
    QTest::keyClick(&w, Qt::Key_L, Qt::ControlModifier);  // not on the patient page: nothing
    EXPECT_FALSE(w.Locked);
    EXPECT_EQ(beeps, 0);

    QTest::mouseClick(Control<QToolButton>(w, "ClientEditButton"), Qt::LeftButton);
    ASSERT_EQ(w.VisiblePage(), Page::PatientEntry);
    QTest::keyClick(&w, Qt::Key_L, Qt::ControlModifier);
    EXPECT_TRUE(w.Locked);
    EXPECT_EQ(beeps, 1);
    EXPECT_FALSE(Control<QToolBar>(w, "ToolBar1")->isEnabled());
    EXPECT_FALSE(Control<QToolButton>(w, "ClientInfoButton")->isEnabled());
    EXPECT_FALSE(Control<QMenu>(w, "FileMenu")->menuAction()->isEnabled());
    EXPECT_FALSE(Control<QMenu>(w, "HelpMenu")->menuAction()->isEnabled());
    // An action has its own enabled state apart from that of its menu, so a disabled menu does not
    // prove that its commands are off.
    for (QAction* a :
         {Control<QAction>(w, "New1"), Control<QAction>(w, "Load1"), Control<QAction>(w, "Save1"),
          Control<QAction>(w, "SaveAs1"), Control<QAction>(w, "Exit1"), Control<QAction>(w, "About1")})
        EXPECT_FALSE(a->isEnabled());
    // The lock leaves the reports in reach while the patient page is in use.
    EXPECT_TRUE(Control<QMenu>(w, "ReportsMenu")->menuAction()->isEnabled());
    EXPECT_TRUE(Control<QAction>(w, "PrintCurrentSubjectScores1")->isEnabled());

    // Alt+L undoes a lock set with Ctrl+L: both combinations work the same switch.
    QTest::keyClick(&w, Qt::Key_L, Qt::AltModifier);
    EXPECT_FALSE(w.Locked);
    EXPECT_EQ(beeps, 2);
    EXPECT_TRUE(Control<QToolBar>(w, "ToolBar1")->isEnabled());
    EXPECT_TRUE(Control<QAction>(w, "Save1")->isEnabled());
    EXPECT_TRUE(Control<QMenu>(w, "FileMenu")->menuAction()->isEnabled());
    EXPECT_FALSE(Control<QToolButton>(w, "SpeedButton1")->isEnabled());  // the gap stays disabled
}

TEST_F(MainWindowTest, SavingFromThePatientPageStoresAndScoresTheItemOnScreen) {
    TfmWinMain& w = Open();
    QTest::mouseClick(Control<QToolButton>(w, "ClientEditButton"), Qt::LeftButton);
    ASSERT_EQ(w.VisiblePage(), Page::PatientEntry);
    // The second argument counts from A, so 4 is E, and the first picks the row of Responses; the
    // saved file must hold E in row 1.
    QTest::mouseClick(w.PatientPage()->AnswerButton(1, 4), Qt::LeftButton);

    // Item 1 answered on screen, Next not pressed: only the page holds the answer until the save.
    struct Case {
        bool SaveAs;
        char First;
    };
    const std::string path = InFolder("first.KSQ");
    // Save as has to come first, because it sets the file that the plain Save then writes without
    // asking. The second round changes C (index 2) to D (index 3), so scores left over from the
    // first would show.
    for (const Case& c : {Case{true, 'C'}, Case{false, 'D'}}) {
        QTest::mouseClick(w.PatientPage()->AnswerButton(0, c.First - 'A'), Qt::LeftButton);
        if (c.SaveAs) prompts_.SaveFileAnswers.push_back(path);
        (c.SaveAs ? Control<QAction>(w, "SaveAs1") : Control<QAction>(w, "Save1"))->trigger();
        const SubjectRecord saved = LoadSubjectFile(path);
        EXPECT_EQ(saved.Responses[0][0], c.First);
        EXPECT_EQ(saved.Responses[1][0], 'E');
        const ScoreTable expected = ComputeScores(saved);
        // The scores are computed afresh from the saved answers and compared as raw bytes with
        // those in the file, so a save that stored the answer without scoring it again fails.
        EXPECT_EQ(std::memcmp(&saved.Scores, &expected, sizeof expected), 0) << "stored scores are stale";
        int answered = 0;
        // Adds up the answer counts of the four ScoreFirst cells. One such item is answered, and
        // answering it again in the second round must replace the answer, so the sum is 1 both
        // times.
        for (int s = 0; s < 4; ++s) answered += saved.Scores.Cells[ScoreFirst][s].Count;
        EXPECT_EQ(answered, 1);
        EXPECT_EQ(w.VisiblePage(), Page::PatientEntry);
        EXPECT_FALSE(Modified);
    }
}

TEST_F(MainWindowTest, ShortcutsAreTheOnesADesktopUserExpects) {
    TfmWinMain& w = Open();
    EXPECT_EQ(Control<QAction>(w, "New1")->shortcut(), QKeySequence("Ctrl+N"));
    EXPECT_EQ(Control<QAction>(w, "Load1")->shortcut(), QKeySequence("Ctrl+O"));
    EXPECT_EQ(Control<QAction>(w, "Save1")->shortcut(), QKeySequence("Ctrl+S"));
    EXPECT_EQ(Control<QAction>(w, "SaveAs1")->shortcut(), QKeySequence("Ctrl+Shift+S"));
    EXPECT_EQ(Control<QAction>(w, "PrintCurrentSubjectScores1")->shortcut(), QKeySequence("Ctrl+P"));
    EXPECT_EQ(Control<QAction>(w, "Exit1")->shortcut(), QKeySequence("Alt+X"));
    QStringList reports;
    // Separators are left out, but the order counts, since the two lists are compared entry by
    // entry.
    for (QAction* a : Control<QMenu>(w, "ReportsMenu")->actions())
        if (!a->isSeparator()) reports << a->text();
    EXPECT_EQ(reports,
              (QStringList{
                  "Print Blank Questionnaire (Form A)", "Print Blank Questionnaire (Form B)",
                  "Print Current Subject Questionnaire", "Print Current Subject Scores",
                  "Print Preview Current Subject Scores...", "Print Preview Current Subject Questionnaire...",
                  "Export Current Subject Scores as PDF...", "Export Current Subject Questionnaire as PDF...",
                  "Export Current Subject as FHIR...", "Export Subjects as CSV..."}));
}

TEST_F(MainWindowTest, PageUpAndDownTurnTheClinicianPageHalves) {
    TfmWinMain& w = Open();
    QTest::keyClick(&w, Qt::Key_PageDown);  // demographics page: no halves to turn
    QTest::mouseClick(Control<QToolButton>(w, "DataEntryButton"), Qt::LeftButton);
    ASSERT_EQ(w.VisiblePage(), Page::ClinicianEntry);
    // Still on the first half, so the Page Down pressed on the demographics page was not carried
    // over.
    EXPECT_EQ(w.ClinicianPage()->CurrentHalf, 1);
    QTest::keyClick(&w, Qt::Key_PageDown);
    EXPECT_EQ(w.ClinicianPage()->CurrentHalf, 2);
    QTest::keyClick(&w, Qt::Key_PageUp);
    EXPECT_EQ(w.ClinicianPage()->CurrentHalf, 1);
}

TEST_F(MainWindowTest, SwitchingPagesStoresTheDemographicsAndTheSameButtonDoesNothing) {
    TfmWinMain& w = Open();
    QTest::keyClicks(w.DemographicsPage()->EditLastName, "Berg");
    QTest::mouseClick(Control<QToolButton>(w, "ClientInfoButton"),
                      Qt::LeftButton);  // already on show: not stored, not reloaded
    // Typed text lives only in the edit until the page is left. Storing it here would show Berg in
    // the record, and reloading would blank the edit.
    EXPECT_EQ(std::string(CurrentSubjectRecord.LastName), "");
    EXPECT_EQ(w.DemographicsPage()->EditLastName->text(), "Berg");
    QTest::mouseClick(Control<QToolButton>(w, "GraphDataButton"), Qt::LeftButton);
    EXPECT_EQ(std::string(CurrentSubjectRecord.LastName), "Berg");
    EXPECT_FALSE(w.DemographicsPage()->isVisible());
    EXPECT_TRUE(w.GraphPage()->isVisible());
    EXPECT_TRUE(Control<QToolButton>(w, "GraphDataButton")->isChecked());
    EXPECT_FALSE(Control<QToolButton>(w, "ClientInfoButton")->isChecked());
    // Written straight into the record while another page is on show; the name can reach the edit
    // only if the page reads the record again when it returns.
    WriteTextField(CurrentSubjectRecord.FirstName, "Eva");
    QTest::mouseClick(Control<QToolButton>(w, "ClientInfoButton"), Qt::LeftButton);
    EXPECT_EQ(w.DemographicsPage()->EditFirstName->text(), "Eva");
}

TEST_F(MainWindowTest, MinimisingDoesNotStoreOrReloadThePage) {
    TfmWinMain& w = Open();
    QTest::keyClicks(w.DemographicsPage()->EditLastName, "Min");
    // Hiding and showing the window also hides and shows the page inside it, which must not be
    // taken for a page switch. A reload from the still empty record would wipe out Min.
    w.hide();
    w.show();
    QCoreApplication::processEvents();
    EXPECT_EQ(std::string(CurrentSubjectRecord.LastName), "");
    EXPECT_EQ(w.DemographicsPage()->EditLastName->text(), "Min");
}

TEST_F(MainWindowTest, AboutIsCentredOverTheWindowAndOkClosesIt) {
    TfmWinMain& w = Open();
    bool wasShown = false;
    QRect aboutFrame;
    // Set up before the trigger because that call does not return until the box is closed. The
    // timer fires in the box's own event loop, notes its state while it is visible and presses OK,
    // which lets the call return.
    QTimer::singleShot(0, [&] {
        wasShown = w.AboutBox()->isVisible();
        aboutFrame = w.AboutBox()->frameGeometry();
        QTest::mouseClick(w.AboutBox()->OkButton, Qt::LeftButton);
    });
    Control<QAction>(w, "About1")->trigger();
    EXPECT_TRUE(wasShown);
    EXPECT_FALSE(w.AboutBox()->isVisible());
    EXPECT_EQ(w.AboutBox()->windowTitle(), "About");
    EXPECT_EQ(w.AboutBox()->size(), QSize(419, 257));
    const QRect outer = w.frameGeometry();
    // Frame sizes are compared, with whole-number division. For frames as large as the windows
    // themselves, the offsets would be (800 - 419) / 2 = 190 and (572 - 257) / 2 = 157.
    EXPECT_EQ(aboutFrame.left(), outer.left() + (outer.width() - aboutFrame.width()) / 2);
    EXPECT_EQ(aboutFrame.top(), outer.top() + (outer.height() - aboutFrame.height()) / 2);
}

// The position is half the screen less half the window: for 1280 x 1024, 640 - 400 = 240 and 512 -
// 286 = 226. At a height of 600 that would give 14, but the window goes to the top edge instead;
// the width is still centred, 683 - 400 = 283 for 1366.
TEST(MainWindowPlacement, CentredOrAtTheTopOfASmallScreen) {
    struct Case {
        QSize screen;
        QPoint expected;
    } cases[] = {
        {{1280, 1024}, {240, 226}}, {{1024, 768}, {112, 98}},
        {{801, 601}, {0, 14}},  // div rounds toward zero: 400 - 400, 300 - 286
        {{800, 600}, {0, 0}},   // 600 high: top edge
        {{1366, 600}, {283, 0}},
    };
    for (const Case& c : cases) {
        // Puts both sizes into one number for the failure message: 1280 x 1024 reads 12801024.
        SCOPED_TRACE(c.screen.width() * 10000 + c.screen.height());
        EXPECT_EQ(MainWindowPosition(c.screen, QSize(800, 572)), c.expected);
    }
}

}  // namespace
