// The patient lock through the real main window: which commands and windows it shuts, with their
// shortcuts, and that lifting it brings everything back.
#include "shell/winmain.h"

#include "pages/history.h"
#include "pages/page1.h"
#include "shell/window_test_support.h"
#include "support/scripted_prompts.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <fstream>
#include <memory>

namespace {

class PatientLockTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(folder_.isValid());
        std::ofstream(Start() + "KESTO2.INI");  // an SQLite index in the start folder
    }
    std::string Start() const { return folder_.path().toStdString() + "/"; }

    TfmWinMain& Open() {
        window_ = std::make_unique<TfmWinMain>(prompts_, Start(), "", [] { return Today; });
        window_->Beep = [] {};
        window_->show();
        QCoreApplication::processEvents();
        return *window_;
    }
    // Ctrl+L on the patient entry page.
    void ToggleLock(TfmWinMain& w) {
        QTest::mouseClick(Control<QToolButton>(w, "ClientEditButton"), Qt::LeftButton);
        QTest::keyClick(&w, Qt::Key_L, Qt::ControlModifier);
    }

    QTemporaryDir folder_;
    ScriptedPrompts prompts_;
    std::unique_ptr<TfmWinMain> window_;
};

// Each command of the menus, and whether the lock shuts it: everything that reaches another subject or
// the file system does; printing the current subject does not.
const struct {
    const char* Action;
    bool Shut;
} Commands[] = {
    {"New1", true},
    {"Load1", true},
    {"Save1", true},
    {"SaveAs1", true},
    {"SubjectVersions1", true},
    {"FindPatient1", true},
    {"PatientHistory1", true},
    {"Exit1", true},
    {"About1", true},
    {"ExportScoresPdf1", true},
    {"ExportQuestionnairePdf1", true},
    {"ExportFhir1", true},
    {"ExportCsv1", true},
    {"AnswerOnTablet1", true},
    {"ImportFhir1", true},
    {"SendFhir1", true},
    {"PrintBlankQuestionnaireFormA1", false},
    {"PrintBlankQuestionnaireFormB1", false},
    {"PrintCurrentSubjectQuestionnaire1", false},
    {"PrintCurrentSubjectScores1", false},
    {"PrintPreviewCurrentSubjectScores1", false},
    {"PrintPreviewCurrentSubjectQuestionnaire1", false},
};

TEST_F(PatientLockTest, TheLockShutsEveryCommandThatLeadsToOtherSubjectsOrFiles) {
    TfmWinMain& w = Open();
    for (const auto& c : Commands) EXPECT_TRUE(Control<QAction>(w, c.Action)->isEnabled()) << c.Action;
    ToggleLock(w);
    ASSERT_TRUE(w.Locked);
    EXPECT_TRUE(prompts_.PatientLock);  // the print dialog then offers no file
    for (const auto& c : Commands) {
        QAction* action = Control<QAction>(w, c.Action);
        EXPECT_EQ(action->isEnabled(), !c.Shut) << c.Action;
        if (!c.Shut) continue;
        action->trigger();
        EXPECT_TRUE(prompts_.Asked.empty()) << c.Action << " asked " << prompts_.Asked.front();
        EXPECT_TRUE(w.isVisible()) << c.Action;
    }
    // The shortcuts of the shut commands: new, open, save, save as, exit.
    for (const QKeyCombination key : {Qt::CTRL | Qt::Key_N, Qt::CTRL | Qt::Key_O, Qt::CTRL | Qt::Key_S,
                                      Qt::CTRL | Qt::SHIFT | Qt::Key_S, Qt::ALT | Qt::Key_X}) {
        QTest::keySequence(&w, QKeySequence(key));
        EXPECT_TRUE(prompts_.Asked.empty()) << QKeySequence(key).toString().toStdString();
        EXPECT_TRUE(w.isVisible()) << QKeySequence(key).toString().toStdString();
    }
    // Printing the current subject is still at hand, shortcut and all.
    QTest::keySequence(&w, QKeySequence(Qt::CTRL | Qt::Key_P));
    EXPECT_EQ(prompts_.Asked, std::vector<std::string>{"AskPrinter"});

    QTest::keyClick(&w, Qt::Key_L, Qt::ControlModifier);
    ASSERT_FALSE(w.Locked);
    EXPECT_FALSE(prompts_.PatientLock);
    for (const auto& c : Commands) EXPECT_TRUE(Control<QAction>(w, c.Action)->isEnabled()) << c.Action;
}

TEST_F(PatientLockTest, AnOpenHistoryWindowHidesWhileLockedAndComesBackAfter) {
    TfmWinMain& w = Open();
    QTest::keyClicks(w.DemographicsPage()->EditID, "P-1");
    Control<QAction>(w, "PatientHistory1")->trigger();
    ASSERT_TRUE(w.HistoryWindow()->isVisible());

    ToggleLock(w);
    ASSERT_TRUE(w.Locked);
    EXPECT_FALSE(w.HistoryWindow()->isVisible());
    QTest::keyClick(&w, Qt::Key_L, Qt::ControlModifier);
    ASSERT_FALSE(w.Locked);
    EXPECT_TRUE(w.HistoryWindow()->isVisible());

    // A window closed before the lock stays closed after it.
    w.HistoryWindow()->close();
    QTest::keyClick(&w, Qt::Key_L, Qt::ControlModifier);
    QTest::keyClick(&w, Qt::Key_L, Qt::ControlModifier);
    EXPECT_FALSE(w.HistoryWindow()->isVisible());
    EXPECT_TRUE(prompts_.Errors.empty()) << prompts_.Errors.front();
}

}  // namespace
