// The FHIR server's menu entries through the real main window: a response opened as a new unsaved
// subject, a refused one changing nothing, the current subject sent to the test peer.
#include "shell/winmain.h"

#include "core/questionnaire.h"
#include "exports/fhir_bundle.h"
#include "exports/fhir_definitions.h"
#include "fhir/fhir_client.h"
#include "fhir/fhir_connection.h"
#include "fhir/fhir_test_server.h"
#include "files/subject_file.h"
#include "pages/page1.h"
#include "shell/window_test_support.h"
#include "support/scripted_prompts.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QCoreApplication>
#include <QLineEdit>
#include <QMenu>
#include <QTemporaryDir>
#include <QTest>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>

namespace {

// One value serves three users: the environment the window reads, the test server that is started
// with it, and the client that checks the result, so a send can only succeed if the window passes
// it on.
constexpr const char* Token = "gui-T0ken";

class FhirCommandsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(folder_.isValid());
        // The 1 makes setenv replace a value already present in the environment of whoever runs
        // the tests.
        setenv(FhirTokenVariable, Token, 1);
    }
    void TearDown() override {
        // The window goes while the variable, the prompts and the folder still exist.
        window_.reset();
        unsetenv(FhirTokenVariable);
    }
    std::string InFolder(const std::string& name) const { return folder_.path().toStdString() + "/" + name; }

    // Replaces any earlier window. An empty argument starts without a file, otherwise that file is
    // the subject shown. The prompts start empty again, so a test has to queue its answers after
    // this call; queued before, they would be lost.
    TfmWinMain& Open(const std::string& argument = "") {
        // The old window must be gone before the prompts it was given are overwritten.
        window_.reset();
        prompts_ = ScriptedPrompts{};
        window_ = std::make_unique<TfmWinMain>(prompts_, folder_.path().toStdString() + "/", argument,
                                               [] { return Today; });
        window_->show();
        QCoreApplication::processEvents();
        return *window_;
    }
    // Builds the record through the global CurrentSubjectRecord, which it resets. Tests therefore
    // call it before Open(); called later, it would wipe the subject the window is showing.
    SubjectRecord Subject(const std::string& lastName, const std::string& id) const {
        ResetSubjectRecord(Today);
        SubjectRecord record = CurrentSubjectRecord;
        WriteTextField(record.LastName, lastName);
        WriteTextField(record.SubjectId, id);
        // Exactly 24 answers are copied, with no terminating zero: ABCDEFG three times is 21, and
        // ABC fills the rest.
        std::memcpy(record.Responses[0], "ABCDEFGABCDEFGABCDEFGABC", 24);
        std::memcpy(record.Responses[1], "GGGGGGGGGGGGGGGGGGGGGGGG", 24);
        return record;
    }
    QTemporaryDir folder_;
    ScriptedPrompts prompts_;
    std::unique_ptr<TfmWinMain> window_;
};

TEST_F(FhirCommandsTest, AnImportedResponseIsANewSubjectMarkedModifiedAndNotSaved) {
    const std::string saved = InFolder("saved.KSQ");
    WriteSubjectFile(saved, Subject("Saved", "S-1"));
    const std::string response = InFolder("response.json");
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before the window reads it.
    std::ofstream(response, std::ios::binary) << FhirBundleJson(Subject("Imported", "I-2"), NormSet::Linear,
                                                                BundleType::Collection, FhirSettings{});
    TfmWinMain& w = Open(saved);
    prompts_.OpenAnswers.push_back(response);

    Trigger(Control<QAction>(w, "ImportFhir1"));

    ASSERT_TRUE(prompts_.Errors.empty()) << prompts_.Errors.front();
    ASSERT_EQ(prompts_.Asked.size(), 1u);
    // Finding the text at position 0 means "starts with". The bar closes the title, so a longer
    // title would not match, while what follows it is left open.
    EXPECT_EQ(prompts_.Asked[0].rfind(std::string("AskOpenFile ") + ImportFhirTitle + "|", 0), 0u);
    EXPECT_EQ(w.DemographicsPage()->EditLastName->text(), "Imported");
    EXPECT_EQ(std::string(CurrentSubjectRecord.Responses[1], 24), "GGGGGGGGGGGGGGGGGGGGGGGG");
    EXPECT_EQ(CurrentSubjectRecord.Scores(ScoreSecond, EC).Count, 6);  // scored
    EXPECT_TRUE(Modified);
    // The window had saved.KSQ open. If its path survived the import, a plain save would write the
    // imported subject over it.
    EXPECT_EQ(CurrentFilePath, "");
    EXPECT_EQ(w.windowTitle(), "KESTO v2.1");
    EXPECT_EQ(ReadTextField(LoadSubjectFile(saved).LastName), "Saved");  // the file shown before: untouched
}

TEST_F(FhirCommandsTest, ARefusedResponseIsNamedAndChangesNothing) {
    const std::string saved = InFolder("saved.KSQ");
    WriteSubjectFile(saved, Subject("Saved", "S-1"));
    std::string bundle =
        FhirBundleJson(Subject("Imported", "I-2"), NormSet::Linear, BundleType::Collection, FhirSettings{});
    // The outer search starts at the response, so an equal linkId earlier in the bundle stays as
    // it is. Both texts are 16 characters long. If the item were not found, replace would throw,
    // and the test could not pass on an unchanged bundle.
    bundle.replace(bundle.find("\"linkId\": \"2.24\"", bundle.find("QuestionnaireResponse")), 16,
                   "\"linkId\": \"2.99\"");
    const std::string response = InFolder("response.json");
    std::ofstream(response, std::ios::binary) << bundle;
    TfmWinMain& w = Open(saved);
    prompts_.OpenAnswers.push_back(response);

    Trigger(Control<QAction>(w, "ImportFhir1"));

    ASSERT_EQ(prompts_.Errors.size(), 1u);
    EXPECT_NE(prompts_.Errors[0].find("unknown item 2.99"), std::string::npos) << prompts_.Errors[0];
    EXPECT_EQ(w.DemographicsPage()->EditLastName->text(), "Saved");
    EXPECT_FALSE(Modified);
    EXPECT_EQ(CurrentFilePath, saved);
}

TEST_F(FhirCommandsTest, SendIsOfferedWithAServerAndNamesTheOutcome) {
    TestFhirServer server(Token);
    ASSERT_NE(server.Port(), 0);
    const std::string saved = InFolder("saved.KSQ");
    WriteSubjectFile(saved, Subject("Saved", "S-1"));
    TfmWinMain& w = Open(saved);
    // Emits what opening the menu would emit, then looks for the action in the menu's list, so
    // each call sees the state of that moment.
    const auto offered = [&w] {
        emit Control<QMenu>(w, "ReportsMenu")->aboutToShow();
        return Control<QMenu>(w, "ReportsMenu")->actions().contains(Control<QAction>(w, "SendFhir1"));
    };
    EXPECT_FALSE(offered());  // no settings file: no server
    // Written while the window is already open: the second look must find the server without a
    // restart.
    WriteIni(folder_.path().toStdString(), "[Fhir]\nServerUrl=" + server.BaseUrl() + "\n");
    EXPECT_TRUE(offered());
    QTest::keyClicks(w.DemographicsPage()->EditLastName, "-Typed");

    Trigger(Control<QAction>(w, "SendFhir1"));

    ASSERT_TRUE(prompts_.Errors.empty()) << prompts_.Errors.front();
    ASSERT_EQ(prompts_.Informations.size(), 1u);
    const std::string& message = prompts_.Informations[0];
    const std::string lead = "Sent to " + server.BaseUrl() + ": Patient/";
    ASSERT_EQ(message.rfind(lead, 0), 0u) << message;
    EXPECT_NE(message.find(" created, QuestionnaireResponse/"), std::string::npos) << message;
    // The id runs from the end of the lead to the next space: "Patient/17 created, ..." gives
    // "17".
    const std::string patientId = message.substr(lead.size(), message.find(' ', lead.size()) - lead.size());
    // Our definitions went first: the visit's bundle refers to its Questionnaire on the server.
    const FhirClient client(FhirConnection{server.BaseUrl(), {}, 10, Token});
    EXPECT_FALSE(client
                     .Get("Questionnaire?url=" + QueryValue(QuestionnaireUrl(FhirSettings{}, true)) +
                          "&version=" + QuestionnaireVersion)["entry"]
                     .empty());
    const nlohmann::json patient = client.Get("Patient/" + patientId);
    // A patient stored without a name makes at(0) throw, which fails the test as well.
    EXPECT_EQ(patient.value("name", nlohmann::json::array()).at(0).value("family", ""),
              "Saved-Typed");  // stored first
    // Any busy cursor set for the sending must have been taken off again.
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);

    // Without an ID# nothing is sent.
    w.DemographicsPage()->EditID->clear();
    Trigger(Control<QAction>(w, "SendFhir1"));
    ASSERT_EQ(prompts_.Errors.size(), 1u);
    EXPECT_NE(prompts_.Errors[0].find("no ID#"), std::string::npos) << prompts_.Errors[0];
    // Still the one message of the first send.
    EXPECT_EQ(prompts_.Informations.size(), 1u);
}

}  // namespace
