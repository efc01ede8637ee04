// The real prompts' print dialog, answered through its own widgets.
#include "shell/qt_prompts.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QPrintDialog>
#include <QSpinBox>
#include <QTimer>

#include <functional>

namespace {

// Runs `answer` on the print dialog once it is up (a modal dialog blocks the test until it closes).
void WhenThePrintDialogIsUp(const std::function<void(QPrintDialog&)>& answer) {
    auto* poll = new QTimer;
    poll->setInterval(20);
    QObject::connect(poll, &QTimer::timeout, [poll, answer] {
        auto* dialog = qobject_cast<QPrintDialog*>(QApplication::activeModalWidget());
        if (!dialog || !dialog->isVisible()) return;
        poll->stop();
        poll->deleteLater();
        answer(*dialog);
    });
    poll->start();
}

TEST(QtPromptsPrinter, CancellingTheDialogPrintsNothing) {
    QtPrompts prompts;
    bool shown = false;
    WhenThePrintDialogIsUp([&shown](QPrintDialog& dialog) {
        shown = true;
        dialog.reject();
    });
    EXPECT_EQ(prompts.AskPrinter(), nullptr);
    EXPECT_TRUE(shown);
}

TEST(QtPromptsPrinter, TheCopiesChosenBecomeThatManyJobs) {
    QtPrompts prompts;
    WhenThePrintDialogIsUp([](QPrintDialog& dialog) {
        QSpinBox* copies = dialog.findChild<QSpinBox*>("copies");
        ASSERT_NE(copies, nullptr);
        copies->setValue(2);
        dialog.accept();
    });
    const auto jobs = prompts.AskPrinter();
    ASSERT_NE(jobs, nullptr);
    EXPECT_EQ(jobs->Copies(), 2);
}

}  // namespace
