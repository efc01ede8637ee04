// Each page of the real main window grabbed to a PNG in the build folder, to be looked at: the focus
// marks, the patient page's chosen answer, the demographics page's notice.
#include "shell/winmain.h"

#include "pages/clntedit.h"
#include "pages/page1.h"
#include "shell/window_test_support.h"
#include "support/scripted_prompts.h"

#include <gtest/gtest.h>

#include <QKeyEvent>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

namespace {

TEST(PageShots, EveryPageIsGrabbedWithItsFocusMark) {
    QTemporaryDir folder;
    ScriptedPrompts prompts;
    TfmWinMain w(prompts, folder.path().toStdString() + "/", "", [] { return Today; });
    w.Beep = [] {};
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    const auto shoot = [&w](const char* name) {
        QCoreApplication::processEvents();
        const QString png = QString(KESTO_BINARY_DIR) + "/screen-" + name + ".png";
        ASSERT_TRUE(w.grab().save(png)) << png.toStdString();
        EXPECT_EQ(QImage(png).size(), w.size());
    };
    QTest::keyClicks(w.DemographicsPage()->EditLastName, "Lind");
    // A character a subject file cannot hold, as a keyboard of another script types it: the notice.
    QKeyEvent typed(QEvent::KeyPress, 0, Qt::NoModifier, QString::fromUtf8("\u4E2D"));
    QApplication::sendEvent(w.DemographicsPage()->EditLastName, &typed);
    shoot("demographics");
    QTest::mouseClick(Control<QToolButton>(w, "DataEntryButton"), Qt::LeftButton);
    shoot("clinician");
    QTest::mouseClick(Control<QToolButton>(w, "ClientEditButton"), Qt::LeftButton);
    QTest::mouseClick(w.PatientPage()->AnswerButton(0, 2), Qt::LeftButton, {}, QPoint(8, 8));
    w.PatientPage()->AnswerButton(1, 4)->setFocus(Qt::TabFocusReason);
    shoot("patient");
    QTest::mouseClick(Control<QToolButton>(w, "GraphDataButton"), Qt::LeftButton);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);  // within the norms, to an unchecked one
    shoot("graph");
}

}  // namespace
