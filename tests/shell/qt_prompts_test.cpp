// The real prompts' print and save dialogs, answered through their own widgets.
#include "shell/qt_prompts.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <functional>

namespace {

// Runs `answer` on a dialog of type D once it is up (a modal dialog blocks the test until it closes).
template <typename D>
void WhenTheDialogIsUp(const std::function<void(D&)>& answer) {
    auto* poll = new QTimer;
    poll->setInterval(20);
    QObject::connect(poll, &QTimer::timeout, [poll, answer] {
        auto* dialog = qobject_cast<D*>(QApplication::activeModalWidget());
        if (!dialog || !dialog->isVisible()) return;
        poll->stop();
        poll->deleteLater();
        answer(*dialog);
    });
    poll->start();
}

void WhenThePrintDialogIsUp(const std::function<void(QPrintDialog&)>& answer) {
    WhenTheDialogIsUp(answer);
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

// The save dialog opens in the folder it is given, with the name preset; without a folder it keeps
// Qt's own choice.
// The printers the dialog offers, as their names in its printer list.
QStringList OfferedPrinters(QPrintDialog& dialog) {
    QStringList names;
    if (auto* list = dialog.findChild<QComboBox*>("printers"))
        for (int i = 0; i < list->count(); ++i) names << list->itemText(i);
    return names;
}

// While a patient answers on screen no dialog leads to the file system; printing stays.
TEST(QtPromptsPatientLock, FileDialogsStayClosedAndThePrintDialogOffersNoFile) {
    for (const bool locked : {false, true}) {
        SCOPED_TRACE(locked ? "locked" : "unlocked");
        QtPrompts prompts;
        prompts.SetPatientLock(locked);
        // Counts and closes every file dialog that comes up.
        int dialogsShown = 0;
        QTimer closer;
        closer.setInterval(20);
        QObject::connect(&closer, &QTimer::timeout, [&dialogsShown] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            if (!dialog || !dialog->isVisible()) return;
            ++dialogsShown;
            dialog->reject();
        });
        closer.start();
        EXPECT_EQ(prompts.AskOpenFile("Load a file", QDir::tempPath().toStdString()), std::nullopt);
        EXPECT_EQ(prompts.AskOpenFiles("Choose", QDir::tempPath().toStdString()), std::nullopt);
        EXPECT_EQ(prompts.AskSaveFile("Save", QDir::tempPath().toStdString(), "a.csv", FileKind::Csv),
                  std::nullopt);
        closer.stop();
        EXPECT_EQ(dialogsShown, locked ? 0 : 3);

        bool toFileOption = !locked;
        QStringList printers;
        WhenThePrintDialogIsUp([&](QPrintDialog& dialog) {
            toFileOption = dialog.testOption(QAbstractPrintDialog::PrintToFile);
            printers = OfferedPrinters(dialog);
            dialog.reject();
        });
        EXPECT_EQ(prompts.AskPrinter(), nullptr);
        EXPECT_EQ(toFileOption, !locked);
        EXPECT_EQ(printers.filter("File").isEmpty(), locked) << printers.join(", ").toStdString();
    }
}

TEST(QtPromptsSave, TheDialogOpensInTheGivenFolderWithTheNamePreset) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    ASSERT_TRUE(QDir(folder.path()).mkpath("clinic b"));
    const QString clinic = QDir(folder.path()).filePath("clinic b");
    QtPrompts prompts;
    QString shownFolder, shownName, title;
    WhenTheDialogIsUp<QFileDialog>([&](QFileDialog& dialog) {
        shownFolder = dialog.directory().absolutePath();
        if (auto* name = dialog.findChild<QLineEdit*>("fileNameEdit")) shownName = name->text();
        title = dialog.windowTitle();
        dialog.reject();
    });
    EXPECT_EQ(
        prompts.AskSaveFile("Save this file as...", clinic.toStdString() + "/", "p7.KSQ", FileKind::Subject),
        std::nullopt);
    EXPECT_EQ(shownFolder, clinic);
    EXPECT_EQ(shownName, "p7.KSQ");
    EXPECT_EQ(title, "Save this file as...");
}

// The question about a file changed on disk: its text, its three buttons, Enter on the one that loses
// nothing, Escape cancelling.
TEST(QtPromptsChangedFile, EachButtonGivesItsAnswer) {
    struct Case {
        QString Button;  // empty: press Escape
        ChangedFileAnswer Answer;
    };
    const Case cases[] = {{"Overwrite", ChangedFileAnswer::Overwrite},
                          {"Save as New File...", ChangedFileAnswer::SaveAsNew},
                          {"Cancel", ChangedFileAnswer::Cancel},
                          {"", ChangedFileAnswer::Cancel}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Button.toStdString());
        QtPrompts prompts;
        QString text, title, defaultButton;
        QStringList buttons;
        WhenTheDialogIsUp<QMessageBox>([&](QMessageBox& box) {
            text = box.text();
            title = box.windowTitle();
            for (QAbstractButton* b : box.buttons()) buttons << b->text().remove('&');
            if (box.defaultButton()) defaultButton = box.defaultButton()->text().remove('&');
            if (c.Button.isEmpty()) {
                QTest::keyClick(&box, Qt::Key_Escape);
                return;
            }
            for (QAbstractButton* b : box.buttons())
                if (b->text().remove('&') == c.Button) b->click();
        });
        EXPECT_EQ(prompts.AskOverwriteChangedFile("a.KSQ was changed on disk"), c.Answer);
        EXPECT_EQ(text, "a.KSQ was changed on disk");
        EXPECT_EQ(title, "KESTO");
        buttons.sort();
        EXPECT_EQ(buttons, (QStringList{"Cancel", "Overwrite", "Save as New File..."}));
        EXPECT_EQ(defaultButton, "Save as New File...");
    }
}

}  // namespace
