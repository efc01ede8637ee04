// Bundles posted to a real FHIR engine: Medplum's router over its in-memory repository, run from Node
// on 127.0.0.1 by tools/fhir-test-server, started and stopped by each test. A visit posted again, after
// a rescore, a mended answer or a mended name, replaces its resources; nothing grows.
#include "exports/export_test_support.h"

#include <gtest/gtest.h>

#include <QProcess>

#include <map>

namespace fs = std::filesystem;

namespace {

const std::string ServerTools = std::string(KESTO_SOURCE_DIR) + "/tools/fhir-test-server/";

// The test server: started on a free port of 127.0.0.1, stopped by closing its standard input.
class TestServer {
  public:
    TestServer() {
        process_.setProgram("node");
        process_.setArguments({QString::fromStdString(ServerTools + "server.mjs")});
        process_.setProcessChannelMode(QProcess::SeparateChannels);
        process_.start();
        if (!process_.waitForStarted(30000)) return;
        // The definitions are indexed before it listens: allow it a while on a busy machine.
        while (!process_.canReadLine() && process_.waitForReadyRead(60000)) {
        }
        const std::string line = process_.readLine().trimmed().toStdString();
        if (line.rfind("http://127.0.0.1:", 0) == 0) Base = line;
    }
    ~TestServer() {
        process_.closeWriteChannel();
        if (!process_.waitForFinished(10000)) {
            process_.kill();
            process_.waitForFinished(10000);
        }
    }
    TestServer(const TestServer&) = delete;
    TestServer& operator=(const TestServer&) = delete;

    std::string Base;  // empty when it did not start
    std::string Errors() { return process_.readAllStandardError().toStdString(); }

  private:
    QProcess process_;
};

class FhirServerTest : public CliTest {
  protected:
    void SetUp() override {
        CliTest::SetUp();
        ASSERT_FALSE(server_.Base.empty()) << "the test server did not start: " << server_.Errors();
    }

    // Posts a bundle; the status of each entry of the server's answer.
    std::vector<std::string> Post(const std::string& file) {
        const ProcessRun run = Exec("node", {ServerTools + "client.mjs", server_.Base, "post", file});
        EXPECT_EQ(run.Exit, 0) << run.Out << run.Err;
        std::vector<std::string> statuses;
        std::istringstream lines(run.Out);
        for (std::string line; std::getline(lines, line);) statuses.push_back(line.substr(0, line.find(' ')));
        return statuses;
    }
    Json Get(const std::string& path) {
        const ProcessRun run = Exec("node", {ServerTools + "client.mjs", server_.Base, "get", path});
        EXPECT_EQ(run.Exit, 0) << run.Out << run.Err;
        return ParseJson(run.Out);
    }
    std::vector<Json> Search(const std::string& query) {
        std::vector<Json> found;
        for (const Json& e : Get(query + (query.find('?') == std::string::npos ? "?" : "&") + "_count=1000")
                                 .value("entry", Json::array()))
            found.push_back(e["resource"]);
        return found;
    }
    // How many resources of each type the server holds.
    std::map<std::string, std::size_t> Counts() {
        std::map<std::string, std::size_t> counts;
        for (const char* type :
             {"Patient", "QuestionnaireResponse", "Observation", "Questionnaire", "CodeSystem", "ValueSet"})
            counts[type] = Search(type).size();
        return counts;
    }

    // The transaction bundle of a subject, through the real kesto-cli.
    std::string Exported(const TestSubject& s) {
        fs::create_directories(Dir / "in");
        const std::string subject = s.WriteInto(Dir / "in");
        std::string bundle = Out(fs::path(s.FileName).stem().string() + ".json");
        const ProcessRun run =
            Cli({"export", "--format", "fhir", "--bundle", "transaction", subject, "-o", bundle});
        EXPECT_EQ(run.Exit, 0) << run.Err;
        return bundle;
    }

    TestServer server_;
};

std::vector<std::string> Times(std::size_t n, const std::string& status) {
    return std::vector<std::string>(n, status);
}

TEST_F(FhirServerTest, AVisitPostedAgainReplacesItsResourcesAndNothingGrows) {
    const std::string definitions = Out("definitions.json");
    ASSERT_EQ(Cli({"export", "--format", "fhir", "--definitions", "-o", definitions}).Exit, 0);
    EXPECT_EQ(Post(definitions), Times(16, "201"));
    EXPECT_EQ(Post(definitions), Times(16, "200"));

    TestSubject s;
    s.FileName = "visit.KSQ";
    EXPECT_EQ(Post(Exported(s)), Times(20, "201"));
    const std::map<std::string, std::size_t> once = Counts();
    EXPECT_EQ(once, (std::map<std::string, std::size_t>{{"Patient", 1},
                                                        {"QuestionnaireResponse", 1},
                                                        {"Observation", 18},
                                                        {"Questionnaire", 2},
                                                        {"CodeSystem", 7},
                                                        {"ValueSet", 7}}));
    EXPECT_EQ(Post(Exported(s)), Times(20, "200"));
    EXPECT_EQ(Counts(), once);

    // The stored scores rewritten by kesto-cli rescore: the same visit.
    const std::string file = (Dir / "in" / s.FileName).string();
    ASSERT_EQ(Cli({"rescore", file, "-o", file}).Exit, 0);
    const std::string rescored = Out("rescored.json");
    ASSERT_EQ(Cli({"export", "--format", "fhir", "--bundle", "transaction", file, "-o", rescored}).Exit, 0);
    EXPECT_EQ(Post(rescored), Times(20, "200"));
    EXPECT_EQ(Counts(), once);

    // A mended answer changes a score in place; a mended name leaves the record system's Patient alone.
    s.Second[0] = 'A';
    s.LastName = "Mended";
    const Json mended = ParseJson(FileContents(Exported(s)));
    EXPECT_EQ(Post(Exported(s)), Times(20, "200"));
    EXPECT_EQ(Counts(), once);
    EXPECT_EQ(Search("Patient")[0]["name"][0]["family"], "Tester");
    for (const Json& e : mended["entry"]) {
        const Json& sent = e["resource"];
        if (sent["resourceType"] != "Observation" || !sent.contains("valueQuantity")) continue;
        const std::string value = sent["identifier"][0]["value"];
        SCOPED_TRACE(value);
        const std::vector<Json> held = Search(e["request"]["url"]);
        ASSERT_EQ(held.size(), 1u);
        EXPECT_EQ(held[0]["valueQuantity"], sent["valueQuantity"]);
    }

    // The server resolved the bundle's references to its own resources.
    const std::string patient = "Patient/" + Search("Patient")[0]["id"].get<std::string>();
    const std::string response =
        "QuestionnaireResponse/" + Search("QuestionnaireResponse")[0]["id"].get<std::string>();
    EXPECT_EQ(Search("QuestionnaireResponse")[0]["subject"]["reference"], patient);
    std::set<std::string> observations;
    for (const Json& o : Search("Observation"))
        observations.insert("Observation/" + o["id"].get<std::string>());
    for (const Json& o : Search("Observation")) {
        EXPECT_EQ(o["subject"]["reference"], patient);
        EXPECT_EQ(o["derivedFrom"][0]["reference"], response);
        for (const Json& member : o.value("hasMember", Json::array()))
            EXPECT_EQ(observations.count(member["reference"]), 1u) << member;
    }
}

TEST_F(FhirServerTest, TwoVisitsOfOnePatientShareThePatientAndKeepTheirOwnResources) {
    TestSubject first, later;
    first.FileName = "first.KSQ";
    later.FileName = "later.KSQ";
    later.TestDate = "06/01/2024";
    later.SubjectId = "t-1";  // the same ID in other case is the same patient's visit
    EXPECT_EQ(Post(Exported(first)), Times(20, "201"));
    const std::vector<std::string> second = Post(Exported(later));
    ASSERT_EQ(second.size(), 20u);
    EXPECT_EQ(second[0], "200");  // the Patient found, not made again
    EXPECT_EQ(std::vector<std::string>(second.begin() + 1, second.end()), Times(19, "201"));
    Post(Exported(first));
    Post(Exported(later));
    const auto counts = Counts();
    EXPECT_EQ(counts.at("Patient"), 1u);
    EXPECT_EQ(counts.at("QuestionnaireResponse"), 2u);
    EXPECT_EQ(counts.at("Observation"), 36u);

    // An ID holding the characters FHIR's search syntax escapes still names one visit: its identifier
    // values carry them percent-encoded. (The Patient's own identifier keeps them as typed, escaped in the
    // search; this memory store matches no such identifier, so only the visit's resources are counted.)
    TestSubject odd;
    odd.FileName = "odd.KSQ";
    odd.SubjectId = "A|B,C$D\\E";
    Post(Exported(odd));
    Post(Exported(odd));
    const auto after = Counts();
    EXPECT_EQ(after.at("QuestionnaireResponse"), 3u);
    EXPECT_EQ(after.at("Observation"), 54u);
}

}  // namespace
