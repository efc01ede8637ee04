// The Reports menu's exports through the real main window: dialogs first, the page stored and rescored,
// the bundle valid and the table complete, failures named, nothing written on cancel.
#include "shell/winmain.h"

#include "core/questionnaire.h"
#include "files/subject_file.h"
#include "pages/grphdata.h"
#include "pages/page1.h"
#include "pages/qentry1.h"
#include "shell/qt_prompts.h"
#include "shell/save_name.h"
#include "shell/window_test_support.h"
#include "support/scripted_prompts.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

// Lists files and folders alike, sorted by name, so a leftover temporary file or an unexpected
// folder makes the comparison fail.
QStringList Entries(const std::string& folder) {
    return QDir(QString::fromStdString(folder))
        .entryList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Name);
}

// A parse error is recorded as a failure but does not stop the test; the empty object returned
// then makes the later lookups yield empty values.
QJsonObject ParseObject(const std::string& text) {
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(text), &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError) << error.errorString().toStdString();
    return doc.object();
}

// Returns the first entry of the type. When there is none, the empty object gives undefined values
// for any key, so a chain of lookups ends in an empty string and fails the comparison instead of
// crashing.
QJsonObject ResourceOfType(const QJsonObject& bundle, const QString& type) {
    for (const QJsonValue e : bundle["entry"].toArray())
        if (e["resource"]["resourceType"].toString() == type) return e["resource"].toObject();
    return {};
}

// The FHIR validator of the tests, on one file: its output when it found something, else empty.
std::string ValidatorMessages(const std::string& file) {
    QProcess node;
    node.start("node", {QString(KESTO_SOURCE_DIR) + "/tools/fhir-validator/validate.mjs",
                        QString::fromStdString(file)});
    // Waits up to two minutes. The wait also fails when node cannot be started, so that case gives
    // the same message.
    if (!node.waitForFinished(120000)) return "the validator did not finish";
    const std::string output = (node.readAllStandardOutput() + node.readAllStandardError()).toStdString();
    return node.exitStatus() == QProcess::NormalExit && node.exitCode() == 0 ? std::string()
                                                                             : output + " (failed)";
}

// Fixture with a temporary data folder, scripted answers for the dialogs and the real main window.
// A test writes its subject files, calls Open, adds the answers in the order the dialogs will ask,
// triggers the action and then looks at the folder and the prompts.
class ExportCommandsTest : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(folder_.isValid()); }

    // Ends in a slash because InFolder simply appends the name, and the window gets the same
    // string as its start folder.
    std::string Start() const { return folder_.path().toStdString() + "/"; }
    std::string InFolder(const std::string& name) const { return Start() + name; }
    void MakeFolder(const std::string& name) const {
        ASSERT_TRUE(QDir(folder_.path()).mkpath(QString::fromStdString(name)));
    }

    TfmWinMain& Open(const std::string& argument = "") {
        // The old window goes first, since it works with prompts_, which is replaced next. Open
        // also empties the scripted answers, so a test must add its own after this call.
        window_.reset();
        prompts_ = ScriptedPrompts{};
        window_ = std::make_unique<TfmWinMain>(prompts_, Start(), argument, [] { return Today; });
        window_->show();
        QCoreApplication::processEvents();
        return *window_;
    }

    std::string SaveSubjectNamed(const std::string& name, const std::string& lastName, int formA = 1) {
        // Overwrites the global record as a side effect, so with a window open the subject being
        // edited is lost from memory. The tests that compare CurrentSubjectRecord therefore save
        // their files before loading one.
        ResetSubjectRecord(Today);
        SubjectRecord record = CurrentSubjectRecord;
        WriteTextField(record.LastName, lastName);
        WriteTextField(record.SubjectId, "S-" + lastName);
        record.FormA = formA;
        // Fills the 24 responses of the first condition and copies no terminator. The second
        // condition stays as the reset left it, which lets a test see a single answer added there.
        std::memcpy(record.Responses[0], "ABCDEFGABCDEFGABCDEFGABC", 24);
        WriteSubjectFile(InFolder(name), record);
        return InFolder(name);
    }

    // The order of these members matters: they are destroyed in reverse, so the window is gone
    // before the prompts it uses and the folder it works in.
    QTemporaryDir folder_;
    ScriptedPrompts prompts_;
    std::unique_ptr<TfmWinMain> window_;
};

TEST_F(ExportCommandsTest, ACancelledDialogStoresNothingAndWritesNothing) {
    MakeFolder("files");
    const std::string subject = SaveSubjectNamed("files/lind.ksq", "Lind");
    struct Case {
        const char* Name;
        const char* Action;
        int FilesChosen;  // the CSV's open dialog answered with this many files (-1: not asked)
        std::vector<std::string> Asked;
    } cases[] = {
        {"FHIR save dialog",
         "ExportFhir1",
         -1,
         {"AskSaveFile Export Current Subject as FHIR|" + InFolder("files/lind.json")}},
        // Both CSV dialogs open in the data folder, which followed the loaded file.
        {"CSV open dialog",
         "ExportCsv1",
         0,
         {"AskOpenFiles Choose Subjects to Export as CSV|" + InFolder("files/")}},
        {"CSV save dialog",
         "ExportCsv1",
         1,
         {"AskOpenFiles Choose Subjects to Export as CSV|" + InFolder("files/"),
          "AskSaveFile Export Subjects as CSV|" + InFolder("files/KESTO subjects.csv")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TfmWinMain& w = Open(subject);
        // The typed text is added to the loaded name, so the screen says "Lindgren" while the
        // record still says "Lind". Storing the page too early would show up in the comparison
        // below.
        QTest::keyClicks(w.DemographicsPage()->EditLastName, "gren");
        const SubjectRecord before = CurrentSubjectRecord;
        // A dialog without a scripted answer counts as cancelled. With one file chosen, the open
        // dialog succeeds and the save dialog is the one cancelled.
        if (c.FilesChosen == 1) prompts_.OpenFilesAnswers.push_back(std::vector<std::string>{subject});

        Trigger(Control<QAction>(w, c.Action));

        EXPECT_EQ(prompts_.Asked, c.Asked);
        EXPECT_TRUE(prompts_.Errors.empty());
        EXPECT_EQ(std::memcmp(&before, &CurrentSubjectRecord, sizeof before), 0);  // the page was not stored
        EXPECT_EQ(Entries(InFolder("files")), QStringList{"lind.ksq"});
        // The edit must survive the cancel on screen, even though it has not reached the record.
        EXPECT_EQ(w.DemographicsPage()->EditLastName->text(), "Lindgren");
    }
}

TEST_F(ExportCommandsTest, FhirExportHoldsTheStoredAndRescoredPageAndPassesTheValidator) {
    MakeFolder("files");
    MakeFolder("out");
    const std::string subject = SaveSubjectNamed("files/lind.ksq", "Lind");
    // The file's bytes before the export, compared at the end to show that exporting does not save
    // the subject.
    const std::string onDisk = ReadAll(subject);
    TfmWinMain& w = Open(subject);
    QTest::keyClicks(w.DemographicsPage()->EditLastName, "gren");
    QTest::mouseClick(Control<QToolButton>(w, "DataEntryButton"), Qt::LeftButton);
    ASSERT_EQ(w.VisiblePage(), Page::ClinicianEntry);
    // The arguments count from zero: item, condition and letter, so 3 stands for D.
    QTest::mouseClick(w.ClinicianPage()->LetterButton(0, 1, 3),
                      Qt::LeftButton);  // item 1, second condition: D
    // Chosen on the graph page only, so finding "Young" in the bundle shows that the export
    // follows the norm set on display.
    w.GraphPage()->DisplayNorms = NormSet::Young;
    const std::string bundlePath = InFolder("out/lind.json");
    prompts_.SaveFileAnswers.push_back(bundlePath);

    Trigger(Control<QAction>(w, "ExportFhir1"));

    ASSERT_TRUE(prompts_.Errors.empty()) << prompts_.Errors.front();
    EXPECT_EQ(CurrentSubjectRecord.Responses[1][0], 'D');
    EXPECT_EQ(CurrentSubjectRecord.Scores(ScoreSecond, BN).Count, 1);  // rescored: Form A item 1 is BN
    const QJsonObject bundle = ParseObject(ReadAll(bundlePath));
    EXPECT_EQ(ResourceOfType(bundle, "Patient")["name"][0]["family"].toString(), "Lindgren");
    const QJsonObject response = ResourceOfType(bundle, "QuestionnaireResponse");
    const QJsonArray second = [&] {  // the group of the second condition
        for (const QJsonValue group : response["item"].toArray())
            if (group["linkId"].toString() == "2") return group["item"].toArray();
        return QJsonArray();
    }();
    // Only the answered item appears; the other 23 of the second condition are left out instead of
    // being written as blanks. Link id "2.1" joins the condition and the item, both counted from
    // 1.
    ASSERT_EQ(second.size(), 1);
    EXPECT_EQ(second[0]["linkId"].toString(), "2.1");
    EXPECT_EQ(second[0]["answer"][0]["valueCoding"]["code"].toString(), "D");
    bool sawYoung = false;
    // Entries without a component yield an empty array here, so the loop can run over the whole
    // bundle without checking types.
    for (const QJsonValue e : bundle["entry"].toArray())
        for (const QJsonValue component : e["resource"]["component"].toArray())
            sawYoung |= component["valueCodeableConcept"]["coding"][0]["code"].toString() == "Young";
    EXPECT_TRUE(sawYoung);
    EXPECT_EQ(ValidatorMessages(bundlePath), "");

    EXPECT_EQ(Entries(InFolder("out")), QStringList{"lind.json"});  // no temporary left
    EXPECT_EQ(ReadAll(subject), onDisk);
    // An export is not a save: the subject stays marked as changed, and the title keeps the
    // subject file's name.
    EXPECT_TRUE(Modified);
    EXPECT_EQ(w.windowTitle(), "KESTO v2.1 - LIND.KSQ");
}

TEST_F(ExportCommandsTest, ABadFhirSettingIsShownNamingItsKeyAndNothingIsWritten) {
    MakeFolder("files");
    MakeFolder("out");
    {
        // The block closes the stream, so the settings are on disk before the window opens in this
        // folder. The value contains spaces and is therefore not a valid URI.
        std::ofstream ini(InFolder("KESTO2.INI"), std::ios::binary);
        ini << "[Fhir]\r\nVisitIdentifierSystem=visits of the clinic\r\n";
    }
    TfmWinMain& w = Open(SaveSubjectNamed("files/lind.ksq", "Lind"));
    // A valid target is given, so the bad setting is the only thing that can keep the folder
    // empty.
    prompts_.SaveFileAnswers.push_back(InFolder("out/lind.json"));

    Trigger(Control<QAction>(w, "ExportFhir1"));

    ASSERT_EQ(prompts_.Errors.size(), 1u);
    EXPECT_NE(prompts_.Errors.front().find("[Fhir] VisitIdentifierSystem"), std::string::npos)
        << prompts_.Errors.front();
    EXPECT_TRUE(Entries(InFolder("out")).isEmpty());
}

TEST_F(ExportCommandsTest, CsvExportHasOneRowPerReadableFileAndNamesTheOthers) {
    MakeFolder("files");
    const std::string a = SaveSubjectNamed("files/a.ksq", "Alpha");
    const std::string b = SaveSubjectNamed("files/b.ksq", "Beta", 0);
    const std::string damaged = InFolder("files/damaged.ksq");
    {
        std::ofstream out(damaged, std::ios::binary);
        out << "KESTO2 but far too short";
    }
    TfmWinMain& w = Open(a);
    QTest::keyClicks(w.DemographicsPage()->EditLastName, "x");  // on screen only: the table reads the files
    const std::string table = InFolder("subjects.csv");
    // The damaged file stands between the two good ones, so the row for b shows that the export
    // goes on after a file it cannot read.
    prompts_.OpenFilesAnswers.push_back(std::vector<std::string>{a, damaged, b});
    prompts_.SaveFileAnswers.push_back(table);

    Trigger(Control<QAction>(w, "ExportCsv1"));

    // One message covers both facts: which file was left out and which table was still written.
    ASSERT_EQ(prompts_.Errors.size(), 1u);
    EXPECT_NE(prompts_.Errors[0].find(damaged), std::string::npos) << prompts_.Errors[0];
    EXPECT_NE(prompts_.Errors[0].find(table), std::string::npos) << prompts_.Errors[0];
    // Each row ends in CR LF, and the empty part after the last one is skipped, which leaves the
    // header and two rows.
    const QStringList lines = QString::fromStdString(ReadAll(table)).split("\r\n", Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 3);
    EXPECT_TRUE(lines[0].startsWith("File,SubjectId,LastName,"));
    EXPECT_TRUE(lines[1].startsWith(QString::fromStdString(a + ",S-Alpha,Alpha,"))) << lines[1].toStdString();
    EXPECT_TRUE(lines[2].startsWith(QString::fromStdString(b + ",S-Beta,Beta,"))) << lines[2].toStdString();
    // The subject on screen is still the one being edited.
    EXPECT_EQ(std::string(CurrentSubjectRecord.LastName), "Alphax");
    EXPECT_EQ(w.DemographicsPage()->EditLastName->text(), "Alphax");
    EXPECT_TRUE(Modified);
}

TEST_F(ExportCommandsTest, AFailedWriteNamesTheFileAndLeavesNothing) {
    for (const char* action : {"ExportFhir1", "ExportCsv1"}) {
        TfmWinMain& w = Open();
        QTest::keyClicks(w.DemographicsPage()->EditLastName, "Holm");
        // The folder "missing" is never made, so opening the target fails for both kinds of
        // export.
        const std::string target = InFolder("missing/export.out");
        if (std::string_view(action) == "ExportCsv1") {
            MakeFolder("files");
            // Added after Open because Open clears the answers. The subject has to be readable, so
            // that the write is the only step that can fail.
            prompts_.OpenFilesAnswers.push_back(
                std::vector<std::string>{SaveSubjectNamed("files/h.ksq", "Holm")});
        }
        prompts_.SaveFileAnswers.push_back(target);

        Trigger(Control<QAction>(w, action));

        ASSERT_EQ(prompts_.Errors.size(), 1u);
        EXPECT_NE(prompts_.Errors[0].find(target), std::string::npos) << prompts_.Errors[0];
        EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(InFolder("missing"))));
        EXPECT_EQ(w.VisiblePage(), Page::Demographics);
        EXPECT_TRUE(Modified);
    }
}

TEST_F(ExportCommandsTest, TheRealDialogsChooseSeveralSubjectsAndAddTheExportExtensions) {
    MakeFolder("files");
    const std::string a = SaveSubjectNamed("files/a.KSQ", "Alpha"),
                      b = SaveSubjectNamed("files/b.KSQ", "Beta");
    QtPrompts prompts;
    QString filter;
    // AskOpenFiles blocks until its dialog closes, so the answer is queued beforehand and runs
    // inside the dialog's own event loop.
    QTimer::singleShot(0, [&filter] {
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (auto* dialog = qobject_cast<QFileDialog*>(widget); dialog && dialog->isVisible()) {
                filter = dialog->nameFilters().join(";");
                // Quoted names separated by spaces are how several files are entered in the name
                // field.
                dialog->selectFile("\"a.KSQ\" \"b.KSQ\"");
                // accept is protected in QFileDialog, so it is called by name through the
                // meta-object.
                QMetaObject::invokeMethod(dialog, "accept");
            }
    });
    const auto chosen = prompts.AskOpenFiles(ChooseCsvSubjectsTitle, InFolder("files/"));
    ASSERT_TRUE(chosen.has_value());
    EXPECT_EQ(*chosen, (std::vector<std::string>{a, b}));
    EXPECT_EQ(filter, SubjectFileFilter);

    // The extension is added only when the name has none; one the user typed, such as .txt, is
    // kept even if it does not match the kind.
    EXPECT_EQ(WithDefaultExtension("/x/bundle", FileKind::Json), "/x/bundle.json");
    EXPECT_EQ(WithDefaultExtension("/x/table", FileKind::Csv), "/x/table.csv");
    EXPECT_EQ(WithDefaultExtension("/x/table.txt", FileKind::Csv), "/x/table.txt");
}

}  // namespace
