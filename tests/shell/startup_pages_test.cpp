// The main window builds only the demographics page at start; every other page and dialog on first use,
// with the behaviour of a window that had them all from the start.
#include "shell/winmain.h"

#include "files/subject_file.h"
#include "pages/csearch.h"
#include "pages/grphdata.h"
#include "pages/page1.h"
#include "pages/qentry1.h"
#include "shell/about.h"
#include "shell/window_test_support.h"
#include "support/scripted_prompts.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QCoreApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <memory>
#include <string>

namespace {

// Drives a real main window, opened on an empty temporary folder with scripted prompts, through
// its menu actions and buttons. After each step the tests ask the window's holders with IfBuilt(),
// which gives null for a page or dialog not made yet, whether something has been built. Open()
// makes and shows the window and comes first in the tests, though a file to be loaded may be
// written before it. Answers go into the prompts' queues before the action that asks for them,
// because trigger() runs the whole action before it returns.
class StartupPagesTest : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(folder_.isValid()); }

    // The fixture keeps the window, so the returned reference holds until the next Open() or the
    // end of the test. The slash is added because QTemporaryDir's path has none.
    TfmWinMain& Open(const std::string& argument = "") {
        window_ = std::make_unique<TfmWinMain>(prompts_, folder_.path().toStdString() + "/", argument,
                                               [] { return Today; });
        window_->show();
        QCoreApplication::processEvents();
        return *window_;
    }

    // The texts of the one score report that "Print Current Subject Scores" prints.
    std::string PrintedReportTexts(TfmWinMain& w) {
        // Jobs of an earlier call are dropped, so a test can print twice and look at each report
        // alone.
        prompts_.Jobs.clear();
        prompts_.PrinterCopies.push_back(1);
        Control<QAction>(w, "PrintCurrentSubjectScores1")->trigger();
        EXPECT_EQ(prompts_.Jobs.size(), 1u);
        std::string texts;
        for (const RecordedJob& job : prompts_.Jobs)
            for (const RecordedOp& op : job.Ops) texts += op.Text + "\n";
        return texts;
    }

    QTemporaryDir folder_;
    ScriptedPrompts prompts_;
    // Declared last and so destroyed first, while the prompts and the folder it was given still
    // exist.
    std::unique_ptr<TfmWinMain> window_;
};

TEST_F(StartupPagesTest, StartsWithOnlyTheDemographicsPageBuilt) {
    TfmWinMain& w = Open();
    ASSERT_EQ(w.VisiblePage(), Page::Demographics);
    EXPECT_TRUE(w.DemographicsPage()->isVisible());
    EXPECT_EQ(w.AboutBox().IfBuilt(), nullptr);
    EXPECT_EQ(w.ClinicianPage().IfBuilt(), nullptr);
    EXPECT_EQ(w.PatientPage().IfBuilt(), nullptr);
    EXPECT_EQ(w.GraphPage().IfBuilt(), nullptr);
    EXPECT_EQ(w.SearchDialog().IfBuilt(), nullptr);
    EXPECT_EQ(w.HistoryWindow().IfBuilt(), nullptr);
    EXPECT_EQ(w.VersionsWindow().IfBuilt(), nullptr);
    // Searches the window's child tree by type, so a graph page made without its holder knowing
    // would be found too.
    EXPECT_EQ(w.findChild<TfmGraphData*>(), nullptr);
}

TEST_F(StartupPagesTest, APageIsBuiltOnceWhenFirstShownAndStaysInThePageArea) {
    TfmWinMain& w = Open();
    QTest::mouseClick(Control<QToolButton>(w, "DataEntryButton"), Qt::LeftButton);
    ASSERT_EQ(w.VisiblePage(), Page::ClinicianEntry);
    // Kept to compare with the pointer after the page has been left and shown again: equal
    // addresses mean it was hidden in between, not rebuilt.
    TfmBatchEntry* const built = w.ClinicianPage().IfBuilt();
    ASSERT_NE(built, nullptr);
    EXPECT_TRUE(built->isVisible());
    EXPECT_EQ(built->parentWidget(), Control<QWidget>(w, "WindowPanel"));
    // The panel's rect starts at 0,0 in its own coordinates, as a child's geometry does, so
    // equality means the page fills the panel.
    EXPECT_EQ(built->geometry(), Control<QWidget>(w, "WindowPanel")->rect());
    EXPECT_EQ(w.GraphPage().IfBuilt(), nullptr);  // only the page asked for

    QTest::mouseClick(Control<QToolButton>(w, "ClientInfoButton"), Qt::LeftButton);
    EXPECT_FALSE(built->isVisible());
    QTest::mouseClick(Control<QToolButton>(w, "DataEntryButton"), Qt::LeftButton);
    EXPECT_EQ(w.ClinicianPage().IfBuilt(), built);  // the same page, not a second one
    EXPECT_TRUE(built->isVisible());
}

TEST_F(StartupPagesTest, AReportBeforeTheGraphPageExistsUsesLinearAndBuildsNoPage) {
    TfmWinMain& w = Open();
    const std::string report = PrintedReportTexts(w);
    EXPECT_NE(report.find(" Linear\n"), std::string::npos);
    EXPECT_EQ(w.GraphPage().IfBuilt(), nullptr);

    // Once the graph page exists its choice counts, after it is hidden as well.
    QTest::mouseClick(Control<QToolButton>(w, "GraphDataButton"), Qt::LeftButton);
    // Stops the test here if the click built nothing, before the next line goes through the page.
    ASSERT_NE(w.GraphPage().IfBuilt(), nullptr);
    QTest::mouseClick(w.GraphPage()->DisplayElderlyButton, Qt::LeftButton);
    QTest::mouseClick(Control<QToolButton>(w, "ClientInfoButton"), Qt::LeftButton);
    const std::string elderly = PrintedReportTexts(w);
    EXPECT_NE(elderly.find(" Elderly\n"), std::string::npos);
    // The new choice has to replace the default line, not be printed next to it.
    EXPECT_EQ(elderly.find(" Linear\n"), std::string::npos);
}

TEST_F(StartupPagesTest, NewAndLoadWorkWithPagesNeverBuiltAndStoreTheOnesThatExist) {
    const std::string file = folder_.path().toStdString() + "/holm.KSQ";
    // The reset fills the global record; the name is then written into a copy, so the global one
    // does not already hold "Holm" when the window loads the file.
    ResetSubjectRecord(Today);
    SubjectRecord record = CurrentSubjectRecord;
    WriteTextField(record.LastName, "Holm");
    WriteSubjectFile(file, record);

    TfmWinMain& w = Open();
    prompts_.OpenAnswers.push_back(file);
    Control<QAction>(w, "Load1")->trigger();
    EXPECT_TRUE(prompts_.Errors.empty());
    EXPECT_EQ(w.DemographicsPage()->EditLastName->text(), "Holm");
    EXPECT_EQ(w.ClinicianPage().IfBuilt(), nullptr);
    EXPECT_EQ(w.GraphPage().IfBuilt(), nullptr);

    // A page that exists and is on show is stored and hidden by New, which ends on the demographics page.
    QTest::mouseClick(Control<QToolButton>(w, "DataEntryButton"), Qt::LeftButton);
    // The last argument counts letters from 0, so 2 is C; the answer is looked for in
    // Responses[0][0] of the saved file below.
    QTest::mouseClick(w.ClinicianPage()->LetterButton(0, 0, 2),
                      Qt::LeftButton);  // item 1, first condition: C
    prompts_.SaveAnswers.push_back(SaveAnswer::Yes);
    Control<QAction>(w, "New1")->trigger();
    ASSERT_TRUE(prompts_.Errors.empty());
    EXPECT_EQ(LoadSubjectFile(file).Responses[0][0], 'C');  // stored from the page before the save
    EXPECT_EQ(w.VisiblePage(), Page::Demographics);
    EXPECT_FALSE(w.ClinicianPage()->isVisible());
    EXPECT_EQ(w.DemographicsPage()->EditLastName->text(), "");
    EXPECT_EQ(w.GraphPage().IfBuilt(), nullptr);
}

TEST_F(StartupPagesTest, TheAboutBoxAndTheSearchDialogAreBuiltWhenFirstAskedFor) {
    TfmWinMain& w = Open();
    // Set before the trigger because the action does not return until the box is closed: the timer
    // fires in the box's own event loop and presses OK there. Set afterwards, it would never be
    // reached.
    QTimer::singleShot(0, [&] { QTest::mouseClick(w.AboutBox()->OkButton, Qt::LeftButton); });
    Control<QAction>(w, "About1")->trigger();
    ASSERT_NE(w.AboutBox().IfBuilt(), nullptr);
    EXPECT_EQ(w.AboutBox()->parentWidget(), &w);
    // Closing hides the box but keeps it, so IfBuilt() still finds it.
    EXPECT_FALSE(w.AboutBox()->isVisible());

    QTimer::singleShot(0, [&] { w.SearchDialog()->reject(); });
    Control<QAction>(w, "FindPatient1")->trigger();
    ASSERT_NE(w.SearchDialog().IfBuilt(), nullptr);
    EXPECT_EQ(w.SearchDialog()->parentWidget(), &w);
    EXPECT_FALSE(w.SearchDialog()->isVisible());
}

}  // namespace
