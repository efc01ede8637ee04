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

class StartupPagesTest : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(folder_.isValid()); }

    TfmWinMain& Open(const std::string& argument = "") {
        window_ = std::make_unique<TfmWinMain>(prompts_, folder_.path().toStdString() + "/", argument,
                                               [] { return Today; });
        window_->show();
        QCoreApplication::processEvents();
        return *window_;
    }

    // The texts of the one score report that "Print Current Subject Scores" prints.
    std::string PrintedReportTexts(TfmWinMain& w) {
        prompts_.Jobs.clear();
        prompts_.PrinterCopies.push_back(1);
        w.PrintCurrentSubjectScores1->trigger();
        EXPECT_EQ(prompts_.Jobs.size(), 1u);
        std::string texts;
        for (const RecordedJob& job : prompts_.Jobs)
            for (const RecordedOp& op : job.Ops) texts += op.Text + "\n";
        return texts;
    }

    QTemporaryDir folder_;
    ScriptedPrompts prompts_;
    std::unique_ptr<TfmWinMain> window_;
};

TEST_F(StartupPagesTest, StartsWithOnlyTheDemographicsPageBuilt) {
    TfmWinMain& w = Open();
    ASSERT_EQ(w.VisiblePage(), Page::Demographics);
    EXPECT_TRUE(w.ClientInfo->isVisible());
    EXPECT_EQ(w.AboutScreen.IfBuilt(), nullptr);
    EXPECT_EQ(w.BatchEntry.IfBuilt(), nullptr);
    EXPECT_EQ(w.ClientEdit.IfBuilt(), nullptr);
    EXPECT_EQ(w.GraphData.IfBuilt(), nullptr);
    EXPECT_EQ(w.CSearch.IfBuilt(), nullptr);
    EXPECT_EQ(w.History.IfBuilt(), nullptr);
    EXPECT_EQ(w.Versions.IfBuilt(), nullptr);
    EXPECT_EQ(w.findChild<TfmGraphData*>(), nullptr);
}

TEST_F(StartupPagesTest, APageIsBuiltOnceWhenFirstShownAndStaysInThePageArea) {
    TfmWinMain& w = Open();
    QTest::mouseClick(w.DataEntryButton, Qt::LeftButton);
    ASSERT_EQ(w.VisiblePage(), Page::ClinicianEntry);
    TfmBatchEntry* const built = w.BatchEntry.IfBuilt();
    ASSERT_NE(built, nullptr);
    EXPECT_TRUE(built->isVisible());
    EXPECT_EQ(built->parentWidget(), w.WindowPanel);
    EXPECT_EQ(built->geometry(), w.WindowPanel->rect());
    EXPECT_EQ(w.GraphData.IfBuilt(), nullptr);  // only the page asked for

    QTest::mouseClick(w.ClientInfoButton, Qt::LeftButton);
    EXPECT_FALSE(built->isVisible());
    QTest::mouseClick(w.DataEntryButton, Qt::LeftButton);
    EXPECT_EQ(w.BatchEntry.IfBuilt(), built);  // the same page, not a second one
    EXPECT_TRUE(built->isVisible());
}

TEST_F(StartupPagesTest, AReportBeforeTheGraphPageExistsUsesLinearAndBuildsNoPage) {
    TfmWinMain& w = Open();
    const std::string report = PrintedReportTexts(w);
    EXPECT_NE(report.find(" Linear\n"), std::string::npos);
    EXPECT_EQ(w.GraphData.IfBuilt(), nullptr);

    // Once the graph page exists its choice counts, after it is hidden as well.
    QTest::mouseClick(w.GraphDataButton, Qt::LeftButton);
    ASSERT_NE(w.GraphData.IfBuilt(), nullptr);
    QTest::mouseClick(w.GraphData->DisplayElderlyButton, Qt::LeftButton);
    QTest::mouseClick(w.ClientInfoButton, Qt::LeftButton);
    const std::string elderly = PrintedReportTexts(w);
    EXPECT_NE(elderly.find(" Elderly\n"), std::string::npos);
    EXPECT_EQ(elderly.find(" Linear\n"), std::string::npos);
}

TEST_F(StartupPagesTest, NewAndLoadWorkWithPagesNeverBuiltAndStoreTheOnesThatExist) {
    const std::string file = folder_.path().toStdString() + "/holm.KSQ";
    ResetSubjectRecord(Today);
    SubjectRecord record = CurrentSubjectRecord;
    WriteTextField(record.LastName, "Holm");
    WriteSubjectFile(file, record);

    TfmWinMain& w = Open();
    prompts_.OpenAnswers.push_back(file);
    w.Load1->trigger();
    EXPECT_TRUE(prompts_.Errors.empty());
    EXPECT_EQ(w.ClientInfo->EditLastName->text(), "Holm");
    EXPECT_EQ(w.BatchEntry.IfBuilt(), nullptr);
    EXPECT_EQ(w.GraphData.IfBuilt(), nullptr);

    // A page that exists and is on show is stored and hidden by New, which ends on the demographics page.
    QTest::mouseClick(w.DataEntryButton, Qt::LeftButton);
    QTest::mouseClick(w.BatchEntry->LetterButton(0, 0, 2), Qt::LeftButton);  // item 1, first condition: C
    prompts_.SaveAnswers.push_back(SaveAnswer::Yes);
    w.New1->trigger();
    ASSERT_TRUE(prompts_.Errors.empty());
    EXPECT_EQ(LoadSubjectFile(file).Responses[0][0], 'C');  // stored from the page before the save
    EXPECT_EQ(w.VisiblePage(), Page::Demographics);
    EXPECT_FALSE(w.BatchEntry->isVisible());
    EXPECT_EQ(w.ClientInfo->EditLastName->text(), "");
    EXPECT_EQ(w.GraphData.IfBuilt(), nullptr);
}

TEST_F(StartupPagesTest, TheAboutBoxAndTheSearchDialogAreBuiltWhenFirstAskedFor) {
    TfmWinMain& w = Open();
    QTimer::singleShot(0, [&] { QTest::mouseClick(w.AboutScreen->OkButton, Qt::LeftButton); });
    w.About1->trigger();
    ASSERT_NE(w.AboutScreen.IfBuilt(), nullptr);
    EXPECT_EQ(w.AboutScreen->parentWidget(), &w);
    EXPECT_FALSE(w.AboutScreen->isVisible());

    QTimer::singleShot(0, [&] { w.CSearch->reject(); });
    w.FindPatient1->trigger();
    ASSERT_NE(w.CSearch.IfBuilt(), nullptr);
    EXPECT_EQ(w.CSearch->parentWidget(), &w);
    EXPECT_FALSE(w.CSearch->isVisible());
}

}  // namespace
