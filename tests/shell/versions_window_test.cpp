// Versions through the real main window on SQLite and PostgreSQL: a file another workstation changed
// behind the program's back is kept and asked about before a save overwrites it.
#include "shell/winmain.h"

#include "files/subject_file.h"
#include "index/index_backends.h"
#include "index/index_test_support.h"
#include "index/patient_index.h"
#include "pages/page1.h"
#include "pages/versions.h"
#include "shell/window_test_support.h"
#include "support/scripted_prompts.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using ::testing::HasSubstr;

// Plays two workstations sharing one subject file, with the patient index on the database the test
// parameter selects. The window loads, edits and saves through its menu, while WriteSubject()
// writes the same path directly, unseen by the window, as the other workstation. A test then
// compares three things: the file on disk, the questions recorded by the scripted prompts, and the
// history that VersionsOf() reads from the index. Answers must be queued before the action that
// asks, and the program's globals CurrentFilePath and Modified tell what the window holds.
class VersionsWindowTest : public IndexBackendTest {
  protected:
    void SetUp() override {
        IndexBackendTest::SetUp();
        // A failed ASSERT in the base set-up leaves only that function, so without this check the
        // window would be built on a backend that is not ready.
        if (HasFatalFailure()) return;
        window = std::make_unique<TfmWinMain>(prompts, start.Folder(), "", [] { return Today; });
        window->show();
        QCoreApplication::processEvents();
    }

    // A subject file as another copy of the program would write it.
    std::string WriteSubject(const std::string& name, const std::string& last) {
        SubjectRecord record = SubjectWith("W1", last, "", "05/09/2024");
        record.FirstEnabled = record.SecondEnabled = record.FormA = 1;
        // The answers are the same in each file written here, so two files differ in the last name
        // alone and the list of changes between versions can be foretold.
        for (auto& condition : record.Responses)
            for (char& answer : condition) answer = 'B';
        WriteSubjectFile(start.PathOf(name), record);
        return start.PathOf(name);
    }
    // Queues no answer to a save question, so it is called while nothing on screen is unsaved. The
    // assertion catches a load that failed or took another file.
    void Load(const std::string& path) {
        prompts.OpenAnswers.push_back(path);
        Control<QAction>(*window, "Load1")->trigger();
        ASSERT_EQ(CurrentFilePath, path);
    }
    // Each version of the file as "kind last-name", newest first.
    std::vector<std::string> VersionsOf(const std::string& path) {
        std::vector<std::string> found;
        // A new PatientIndex is opened for the call, so the list comes from the database and not
        // from anything the window remembers.
        for (const SubjectVersion& v : PatientIndex(Settings()).Versions(path))
            found.push_back(v.Kind + " " + RecordOfVersion(v).LastName);
        return found;
    }

    ScriptedPrompts prompts;
    std::unique_ptr<TfmWinMain> window;
};

TEST_P(VersionsWindowTest, AFileChangedBehindTheProgramsBackIsAskedAboutAndBothContentsAreKept) {
    const std::string path = WriteSubject("a.KSQ", "Nieminen");
    Load(path);
    QTest::keyClicks(window->DemographicsPage()->EditFirstName, "Eino");
    // Meanwhile another workstation saves the same file.
    WriteSubject("a.KSQ", "Virtanen");

    prompts.ChangedFileAnswers.push_back(ChangedFileAnswer::Overwrite);
    Control<QAction>(*window, "Save1")->trigger();
    EXPECT_EQ(prompts.Asked.back(), "AskOverwriteChangedFile");
    ASSERT_EQ(prompts.ChangedFileTexts.size(), 1u);
    EXPECT_THAT(prompts.ChangedFileTexts[0], HasSubstr("a.KSQ was changed on disk"));
    EXPECT_THAT(prompts.ChangedFileTexts[0], HasSubstr("is kept as a version"));
    // The message is evaluated only when the check fails, so front() is not called on an empty
    // list.
    EXPECT_TRUE(prompts.Errors.empty()) << prompts.Errors.front();
    EXPECT_FALSE(Modified);
    EXPECT_EQ(std::string(LoadSubjectFile(path).FirstName), "Eino");
    // The other workstation's content first, then this save's.
    EXPECT_EQ(VersionsOf(path), (std::vector<std::string>{"save Nieminen", "index Virtanen"}));
    const std::vector<SubjectVersion> versions = PatientIndex(Settings()).Versions(path);
    // Changes are counted against the version before, not against what was loaded: from Virtanen
    // with no first name to Nieminen, Eino, both names differ.
    EXPECT_EQ(versions[0].Changes, "Last Name, First Name");
    EXPECT_EQ(versions[0].Content, ReadBytes(path));

    // The file is now as this program wrote it: the next save asks nothing.
    window->DemographicsPage()->EditFirstName->clear();
    QTest::keyClicks(window->DemographicsPage()->EditFirstName, "Eeva");
    Control<QAction>(*window, "Save1")->trigger();
    // The count is still the one from the first save, so no second question came up.
    EXPECT_EQ(prompts.ChangedFileTexts.size(), 1u);
    EXPECT_EQ(VersionsOf(path).size(), 3u);
}

TEST_P(VersionsWindowTest, SavingAsANewFileLeavesTheOtherContentWhereItIs) {
    const std::string path = WriteSubject("a.KSQ", "Nieminen");
    Load(path);
    QTest::keyClicks(window->DemographicsPage()->EditFirstName, "Eino");
    WriteSubject("a.KSQ", "Virtanen");

    prompts.ChangedFileAnswers.push_back(ChangedFileAnswer::SaveAsNew);
    // Used after the answer above: choosing a new file leads on to the question for its name.
    prompts.SaveFileAnswers.push_back(start.PathOf("mine.KSQ"));
    Control<QAction>(*window, "Save1")->trigger();
    EXPECT_EQ(std::string(LoadSubjectFile(path).LastName), "Virtanen");
    EXPECT_EQ(std::string(LoadSubjectFile(start.PathOf("mine.KSQ")).FirstName), "Eino");
    EXPECT_EQ(window->windowTitle(), "KESTO v2.1 - MINE.KSQ");
    // The other content is put in the index although this save left its file alone; the new path
    // starts a history of its own.
    EXPECT_EQ(VersionsOf(path), (std::vector<std::string>{"index Virtanen"}));
    EXPECT_EQ(VersionsOf(start.PathOf("mine.KSQ")), (std::vector<std::string>{"save Nieminen"}));

    // Cancelled: nothing written, the edits still unsaved.
    Load(path);
    QTest::keyClicks(window->DemographicsPage()->EditFirstName, "x");
    WriteSubject("a.KSQ", "Korhonen");
    prompts.ChangedFileAnswers.push_back(ChangedFileAnswer::Cancel);
    Control<QAction>(*window, "Save1")->trigger();
    EXPECT_TRUE(Modified);
    EXPECT_EQ(std::string(LoadSubjectFile(path).LastName), "Korhonen");
    // Korhonen is kept although the save was cancelled, so storing the other content does not
    // depend on the answer.
    EXPECT_EQ(VersionsOf(path), (std::vector<std::string>{"index Korhonen", "index Virtanen"}));
}

// Whether the File menu offers the versions, as it stands when the menu opens.
bool Offered(TfmWinMain& w) {
    // Emitted by hand, so the window brings the entry up to date as for a real opening without a
    // menu popping up and blocking the test.
    emit Control<QMenu>(w, "FileMenu")->aboutToShow();
    return Control<QAction>(w, "SubjectVersions1")->isEnabled();
}

// Runs `answer` on the versions dialog once it is up (it is modal, so the test waits for it).
void WhenTheVersionsAreUp(const std::function<void(TfmSubjectVersions&)>& answer) {
    // Has no parent and outlives this function; it deletes itself once the dialog has been
    // answered. The lambda holds a copy of `answer`, but variables that `answer` captures by
    // reference must live until the dialog closes.
    auto* poll = new QTimer;
    poll->setInterval(20);
    QObject::connect(poll, &QTimer::timeout, [poll, answer] {
        // The cast gives null when no modal widget is up or it is of another type; the timer then
        // tries again 20 ms later.
        auto* dialog = qobject_cast<TfmSubjectVersions*>(QApplication::activeModalWidget());
        if (!dialog || !dialog->isVisible()) return;
        // Stopped before the answer runs, since handling events in there could let the timer fire
        // again and answer twice. Deletion is put off because deleting the timer here would
        // destroy the lambda while it runs.
        poll->stop();
        poll->deleteLater();
        answer(*dialog);
    });
    poll->start();
}

TEST_P(VersionsWindowTest, TheMenuOffersVersionsOnlyOfAFileTheIndexHoldsVersionsOf) {
    EXPECT_EQ(Control<QAction>(*window, "SubjectVersions1")->text(), "Versions of This Subject...");
    EXPECT_FALSE(Offered(*window));  // a new subject has no file
    const std::string path = WriteSubject("never.KSQ", "Nieminen");
    Load(path);
    EXPECT_FALSE(Offered(*window));  // never saved here nor indexed
    // No answer is scheduled for a dialog, so one opening here would block the test.
    Control<QAction>(*window, "SubjectVersions1")->trigger();
    EXPECT_TRUE(prompts.Errors.empty());

    QTest::keyClicks(window->DemographicsPage()->EditFirstName, "Eino");
    Control<QAction>(*window, "Save1")->trigger();
    EXPECT_TRUE(Offered(*window));
    prompts.SaveAnswers.push_back(SaveAnswer::No);
    Control<QAction>(*window, "New1")->trigger();
    EXPECT_FALSE(Offered(*window));
    Load(path);
    // What counts is the path's history in the index: leaving the subject and loading it again
    // brings the offer back.
    EXPECT_TRUE(Offered(*window));
}

TEST_P(VersionsWindowTest, TheDialogRestoresAVersionAsAnUnsavedChangeAndItsSaveIsARestore) {
    const std::string path = WriteSubject("a.KSQ", "Nieminen");
    Load(path);
    QTest::keyClicks(window->DemographicsPage()->EditFirstName, "Eino");
    Control<QAction>(*window, "Save1")->trigger();
    // The exact bytes of the first save, to hold against the file after the restore.
    const std::string first = ReadBytes(path);
    window->DemographicsPage()->EditLastName->setText("Virtanen");
    Control<QAction>(*window, "Save1")->trigger();
    ASSERT_EQ(VersionsOf(path), (std::vector<std::string>{"save Virtanen", "save Nieminen"}));
    // Typed on screen and not saved: the dialog compares with it.
    window->DemographicsPage()->EditFirstName->clear();
    QTest::keyClicks(window->DemographicsPage()->EditFirstName, "Eeva");

    // Filled while the dialog is up and read after it has closed, so they live outside the lambda.
    std::string compared, shot;
    WhenTheVersionsAreUp([&](TfmSubjectVersions& dialog) {
        EXPECT_EQ(dialog.VersionsTable->rowCount(), 2);
        EXPECT_EQ(dialog.VersionsTable->item(0, 4)->text(), "Last Name");
        // The oldest version has nothing before it to compare with, so its column holds this text
        // in place of field names.
        EXPECT_EQ(dialog.VersionsTable->item(1, 4)->text(), "First version");
        // Rows run newest first, so row 1 is the first save: Nieminen, Eino.
        dialog.ChooseRow(1);
        // Column 1 holds the chosen version's value and column 2 the one on screen, giving
        // "Eino/Eeva" for the first name.
        compared = dialog.FieldsTable->item(1, 1)->text().toStdString() + "/" +
                   dialog.FieldsTable->item(1, 2)->text().toStdString();
        shot = std::string(KESTO_BINARY_DIR) + "/versions_window.png";
        // The picture goes to the build folder for people to look at; nothing is checked against
        // it.
        dialog.grab().save(QString::fromStdString(shot));
        QTest::mouseClick(dialog.RestoreButton, Qt::LeftButton);
    });
    prompts.SaveAnswers.push_back(SaveAnswer::No);  // the typed "Eeva" is dropped for the restore
    ASSERT_TRUE(Offered(*window));
    Control<QAction>(*window, "SubjectVersions1")->trigger();
    EXPECT_EQ(compared, "Eino/Eeva");
    EXPECT_TRUE(prompts.Errors.empty()) << prompts.Errors.front();
    EXPECT_EQ(prompts.Asked.back(), "AskToSaveChanges");
    EXPECT_FALSE(window->VersionsWindow()->isVisible());

    // On screen and in the record, not yet in the file; marked modified.
    EXPECT_EQ(window->DemographicsPage()->EditLastName->text(), "Nieminen");
    EXPECT_EQ(window->DemographicsPage()->EditFirstName->text(), "Eino");
    EXPECT_TRUE(Modified);
    QCoreApplication::processEvents();
    EXPECT_EQ(Control<QLabel>(*window, "StatusPanel1")->text(), " Modified");
    EXPECT_EQ(window->windowTitle(), "KESTO v2.1 - A.KSQ");
    EXPECT_EQ(std::string(LoadSubjectFile(path).LastName), "Virtanen");

    Control<QAction>(*window, "Save1")->trigger();
    // The restore did not touch the file, which is still as this program last wrote it, so the
    // save has no foreign change to ask about.
    EXPECT_TRUE(prompts.ChangedFileTexts.empty());
    EXPECT_EQ(ReadBytes(path), first);
    EXPECT_EQ(VersionsOf(path),
              (std::vector<std::string>{"restore Nieminen", "save Virtanen", "save Nieminen"}));
    const std::vector<SubjectVersion> versions = PatientIndex(Settings()).Versions(path);
    // The restore gets an entry of its own although the same content is already stored as the
    // oldest version.
    EXPECT_EQ(versions[0].ContentHash, versions[2].ContentHash);
    // Against the version before, Virtanen, Eino, only the last name differs.
    EXPECT_EQ(versions[0].Changes, "Last Name");
}

// Runs each TEST_P above once per database, with BackendName making the suffix of the test's name.
INSTANTIATE_TEST_SUITE_P(Databases, VersionsWindowTest, ::testing::Values(Backend::Sqlite, Backend::Postgres),
                         BackendName);

}  // namespace
