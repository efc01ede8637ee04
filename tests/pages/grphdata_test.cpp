// The graph page driven through its real widgets: captions by test type, the radio groups, the chosen
// norm set and view kept across shows and subjects, and a repaint on every button.
#include "pages/grphdata.h"

#include "core/questionnaire.h"
#include "core/scoring.h"
#include "graphs/graph_test_support.h"

#include <QImage>
#include <QLabel>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <cstring>

using namespace graph_test;

namespace {

class GraphPage : public testing::Test {
  protected:
    void SetUp() override {
        NewSubject();
        std::memcpy(CurrentSubjectRecord.Responses[0], "ABCDEFGABBCCDDEEAABBCCDD", 24);
        std::memcpy(CurrentSubjectRecord.Responses[1], "FFGGEEDDFFGGEEDDCCFFGGEE", 24);
        page.resize(790, 484);
        page.show();
        page.FormShow();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
    }
    QImage Box() { return page.PaintBox1->grab().toImage(); }
    TfmGraphData page;
};

TEST_F(GraphPage, FirstShowIsLinearAndTheFirstView) {
    EXPECT_EQ(page.DisplayNorms, NormSet::Linear);
    EXPECT_EQ(page.DisplayView, GraphView::First);
    EXPECT_TRUE(page.DisplayLinearButton->isChecked());
    EXPECT_TRUE(page.DisplayUnaidedButton->isChecked());
    EXPECT_EQ(page.DisplayUnaidedButton->text(), "&Unaided");
    EXPECT_EQ(page.DisplayAidedButton->text(), "&Aided");
    EXPECT_EQ(page.DisplayBenefitButton->text(), "&Benefit");
    EXPECT_EQ(page.Label1->text(), "Display Norms");
    // The paint box is the page less the 114-pixel button panel.
    EXPECT_EQ(page.PaintBox1->geometry(), QRect(0, 0, 676, 484));
    EXPECT_EQ(page.ButtonPanel->geometry(), QRect(676, 0, 114, 484));
    EXPECT_EQ(page.DisplayWDRCButton->geometry(), QRect(20, 149, 81, 22));
}

TEST_F(GraphPage, ShowScoresTheSubject) {
    for (auto& row : CurrentSubjectRecord.Scores.Cells)
        for (auto& cell : row) cell = ScoreCell{0, 0, 0};
    page.FormShow();
    const ScoreTable expected = ComputeScores(CurrentSubjectRecord);
    EXPECT_EQ(std::memcmp(&CurrentSubjectRecord.Scores, &expected, sizeof expected), 0);
    EXPECT_GT(CurrentSubjectRecord.Scores(ScoreFirst, EC).Mean, 0.0f);
}

TEST_F(GraphPage, ButtonsChooseNormsAndViewAndRepaint) {
    struct Step {
        QToolButton* Button;
        NormSet Norms;
        GraphView View;
    };
    const Step steps[] = {
        {page.DisplayBenefitButton, NormSet::Linear, GraphView::Change},
        {page.DisplayWDRCButton, NormSet::WDRC, GraphView::Change},
        {page.DisplayAidedButton, NormSet::WDRC, GraphView::Second},
        {page.DisplayElderlyButton, NormSet::Elderly, GraphView::Second},
        {page.DisplayYoungButton, NormSet::Young, GraphView::Second},
        {page.DisplayUnaidedButton, NormSet::Young, GraphView::First},
        {page.DisplayLinearButton, NormSet::Linear, GraphView::First},
    };
    QImage before = Box();
    for (const Step& s : steps) {
        QTest::mouseClick(s.Button, Qt::LeftButton);
        EXPECT_EQ(page.DisplayNorms, s.Norms) << s.Button->objectName().toStdString();
        EXPECT_EQ(page.DisplayView, s.View) << s.Button->objectName().toStdString();
        EXPECT_TRUE(s.Button->isChecked());
        const QImage after = Box();
        EXPECT_NE(after, before) << "no repaint after " << s.Button->objectName().toStdString();
        before = after;
    }
    // Radio groups: one button down in each.
    int normsDown = 0, viewsDown = 0;
    for (auto* b : {page.DisplayLinearButton, page.DisplayElderlyButton, page.DisplayYoungButton,
                    page.DisplayWDRCButton})
        normsDown += b->isChecked();
    for (auto* b : {page.DisplayUnaidedButton, page.DisplayAidedButton, page.DisplayBenefitButton})
        viewsDown += b->isChecked();
    EXPECT_EQ(normsDown, 1);
    EXPECT_EQ(viewsDown, 1);
    // Clicking the button already down keeps it down.
    QTest::mouseClick(page.DisplayLinearButton, Qt::LeftButton);
    EXPECT_TRUE(page.DisplayLinearButton->isChecked());
}

TEST_F(GraphPage, ChoicesSurviveANewSubjectAndCaptionsFollowTheTestType) {
    QTest::mouseClick(page.DisplayYoungButton, Qt::LeftButton);
    QTest::mouseClick(page.DisplayBenefitButton, Qt::LeftButton);
    page.FormHide();

    NewSubject('C');
    CurrentSubjectRecord.TestType = 1;  // a hearing-aid comparison
    page.FormShow();
    EXPECT_EQ(page.DisplayUnaidedButton->text(), "H. Aid 1");
    EXPECT_EQ(page.DisplayAidedButton->text(), "H. Aid 2");
    EXPECT_EQ(page.DisplayBenefitButton->text(), "&Difference");
    EXPECT_EQ(page.DisplayNorms, NormSet::Young);
    EXPECT_EQ(page.DisplayView, GraphView::Change);
    EXPECT_TRUE(page.DisplayYoungButton->isChecked());
    EXPECT_TRUE(page.DisplayBenefitButton->isChecked());

    CurrentSubjectRecord.TestType = 0;
    page.FormShow();
    EXPECT_EQ(page.DisplayBenefitButton->text(), "&Benefit");
}

TEST_F(GraphPage, PaintReadsTheRecordAndFollowsThePageSize) {
    // The box is white where nothing is drawn, black on the listing frame's right edge (R - 1).
    QImage box = Box();
    EXPECT_EQ(box.pixel(661, 300) & 0xFFFFFF, 0x000000u);
    EXPECT_EQ(box.pixel(670, 300) & 0xFFFFFF, 0xFFFFFFu);

    // A change of the record shows on the next paint without a new show.
    std::memset(CurrentSubjectRecord.Responses[0], 'N', 24);
    page.PaintBox1->update();
    box = Box();
    // All unanswered: the pie is one red disc (centre (520, 134)).
    EXPECT_EQ(box.pixel(470, 134) & 0xFFFFFF, 0xFF0000u);

    // Resizing rescales: the listing frame's right edge moves to trunc(0.98 x 520) - 1 = 508.
    page.resize(634, 400);
    EXPECT_EQ(page.PaintBox1->width(), 520);
    box = Box();
    EXPECT_EQ(box.pixel(508, 250) & 0xFFFFFF, 0x000000u);
}

}  // namespace
