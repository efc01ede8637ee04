// The round trip through a real FHIR engine (Medplum's router, tools/fhir-test-server, on 127.0.0.1):
// the examples sent twice leave one set of resources, and fetched back they are the files they were.
#include "fhir/fhir_client.h"

#include "support/process_run.h"

#include <gtest/gtest.h>

#include <QProcess>

#include <cstdlib>
#include <filesystem>

namespace fs = std::filesystem;
using Json = nlohmann::json;

namespace {

class MedplumServer {
  public:
    MedplumServer() {
        process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process_.start("node", {QString(KESTO_SOURCE_DIR) + "/tools/fhir-test-server/server.mjs"});
        if (!process_.waitForStarted(30000)) return;
        while (!process_.canReadLine() && process_.waitForReadyRead(30000)) {
        }
        url_ = process_.readLine().trimmed().toStdString();
    }
    ~MedplumServer() {
        process_.closeWriteChannel();
        if (!process_.waitForFinished(5000)) {
            process_.kill();
            process_.waitForFinished(5000);
        }
    }
    MedplumServer(const MedplumServer&) = delete;
    MedplumServer& operator=(const MedplumServer&) = delete;
    const std::string& Url() const { return url_; }

  private:
    QProcess process_;
    std::string url_;
};

class FhirRoundTripTest : public CliTest {
  protected:
    void SetUp() override {
        CliTest::SetUp();
        unsetenv("KESTO_FHIR_TOKEN");
    }
    // How many resources of a type the server holds, its result pages followed.
    static int Count(const FhirClient& client, const std::string& type) {
        int n = 0;
        client.Search(type + "?_count=50", [&n](const Json& page) {
            for (const Json& entry : page.value("entry", Json::array()))
                n += entry.value("search", Json::object()).value("mode", "match") == "match" ? 1 : 0;
        });
        return n;
    }
};

TEST_F(FhirRoundTripTest, TheExamplesSentTwiceAndFetchedBackAreTheFilesTheyWere) {
    const MedplumServer server;
    ASSERT_EQ(server.Url().rfind("http://127.0.0.1:", 0), 0u) << server.Url();
    const std::string ini = (Dir / "KESTO2.INI").string();  // none: every setting its default
    fs::create_directories(Dir / "in");
    for (const auto& entry : fs::directory_iterator(Examples))
        fs::copy_file(entry.path(), Dir / "in" / entry.path().filename());

    ProcessRun run = Cli({"send", "--server", server.Url(), "--ini", ini, (Dir / "in").string()});
    ASSERT_EQ(run.Exit, 0) << run.Err;
    EXPECT_EQ(run.Out.rfind("definitions: Questionnaire/", 0), 0u) << run.Out;
    FhirConnection connection;
    connection.ServerUrl = server.Url();
    const FhirClient client(connection);
    const char* const types[] = {"Patient", "QuestionnaireResponse", "Observation", "Questionnaire",
                                 "CodeSystem"};
    std::vector<int> counts;
    for (const char* type : types) counts.push_back(Count(client, type));
    EXPECT_EQ(counts[0], 5);  // one patient per example
    EXPECT_EQ(counts[1], 5);

    // A second post of the same visits: nothing grows, no definitions are posted again.
    run = Cli({"send", "--server", server.Url(), "--ini", ini, (Dir / "in").string()});
    ASSERT_EQ(run.Exit, 0) << run.Err;
    EXPECT_EQ(run.Out.find("definitions:"), std::string::npos) << run.Out;
    EXPECT_EQ(run.Out.find(" created"), std::string::npos) << run.Out;
    for (std::size_t i = 0; i < counts.size(); ++i) EXPECT_EQ(Count(client, types[i]), counts[i]) << types[i];

    // Fetched back: the completed responses (FormA_Unanswered's is in progress) are the examples' bytes.
    const fs::path fetched = Dir / "fetched";
    run = Cli({"import", "--server", server.Url(), "--ini", ini, "-o", fetched.string()});
    ASSERT_EQ(run.Exit, 0) << run.Err;
    EXPECT_NE(run.Out.find("4 written, 0 already there, 0 refused"), std::string::npos) << run.Out;
    const std::pair<const char*, const char*> files[] = {
        {"FormA_SecondDisabled.KSQ", "EX-0005_2025-06-11.KSQ"},
        {"FormA_UnaidedAided.KSQ", "EX-0001_2024-03-14.KSQ"},
        {"FormB_AidCompare.KSQ", "EX-0003_2024-09-30.KSQ"},
        {"FormB_FirstAllA.KSQ", "EX-0002_2024-05-02.KSQ"}};
    for (const auto& [example, name] : files)
        EXPECT_EQ(FileContents(fetched / name), FileContents(Examples / example)) << example;
    run = Cli({"import", "--server", server.Url(), "--ini", ini, "-o", fetched.string()});
    EXPECT_NE(run.Out.find("0 written, 4 already there, 0 refused"), std::string::npos) << run.Out;
}

}  // namespace
