// The round trip through a real FHIR engine (Medplum's router, tools/fhir-test-server, on 127.0.0.1):
// the examples sent twice leave one set of resources, and fetched back they are the files they were.
#include "fhir/fhir_client.h"
#include "files/subject_file.h"

#include "support/process_run.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QVariant>

#include <cstdlib>
#include <filesystem>
#include <regex>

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

// The rows of a statement on an SQLite file, each row's columns joined by '|'.
std::vector<std::string> SqliteRows(const fs::path& file, const QString& statement) {
    std::vector<std::string> rows;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "round-trip-reader");
        db.setDatabaseName(QString::fromStdString(file.string()));
        EXPECT_TRUE(db.open());
        QSqlQuery query(db);
        EXPECT_TRUE(query.exec(statement)) << statement.toStdString();
        while (query.next()) {
            std::string row;
            for (int c = 0; c < query.record().count(); ++c)
                row += (c > 0 ? "|" : "") + query.value(c).toString().toStdString();
            rows.push_back(row);
        }
    }
    QSqlDatabase::removeDatabase("round-trip-reader");
    return rows;
}

// The index decides what was imported: a second fetch writes nothing though the clinician moved the
// files away or edited one in place, and a response changed on the server (a new meta.versionId) comes
// again into a new file beside the edited one.
TEST_F(FhirRoundTripTest, AnImportedResponseIsSkippedWhereverItsFileWentUntilTheServerHasANewVersion) {
    const MedplumServer server;
    ASSERT_EQ(server.Url().rfind("http://127.0.0.1:", 0), 0u) << server.Url();
    const std::string ini = (Dir / "KESTO2.INI").string();  // the index: KESTO2.sqlite beside it
    fs::create_directories(Dir / "in");
    for (const auto& entry : fs::directory_iterator(Examples))
        fs::copy_file(entry.path(), Dir / "in" / entry.path().filename());
    ASSERT_EQ(Cli({"send", "--server", server.Url(), "--ini", ini, (Dir / "in").string()}).Exit, 0);

    const fs::path fetched = Dir / "fetched", moved = Dir / "moved";
    ProcessRun run = Cli({"import", "--server", server.Url(), "--ini", ini, "-o", fetched.string()});
    ASSERT_EQ(run.Exit, 0) << run.Err;
    ASSERT_NE(run.Out.find("4 written, 0 already there, 0 refused"), std::string::npos) << run.Out;
    std::smatch match;
    ASSERT_TRUE(std::regex_search(
        run.Out, match, std::regex(R"(QuestionnaireResponse/([^ ]+) -> [^\n]*EX-0001_2024-03-14\.KSQ)")))
        << run.Out;
    const std::string responseId = match[1];

    // The clinician moves three files away and edits the fourth where it is.
    const fs::path kept = fetched / "EX-0001_2024-03-14.KSQ";
    fs::create_directories(moved);
    for (const auto& entry : fs::directory_iterator(fetched))
        if (entry.path() != kept) fs::rename(entry.path(), moved / entry.path().filename());
    SubjectRecord edited = LoadSubjectFile(kept.string());
    WriteTextField(edited.Comments, "Checked at the follow-up visit.");
    WriteSubjectFile(kept.string(), edited);
    const std::string editedBytes = FileContents(kept);
    run = Cli({"import", "--server", server.Url(), "--ini", ini, "-o", fetched.string()});
    ASSERT_EQ(run.Exit, 0) << run.Err;
    EXPECT_EQ(run.Out, "0 written, 4 already there, 0 refused\n");
    EXPECT_EQ(std::distance(fs::directory_iterator(fetched), fs::directory_iterator()), 1);
    EXPECT_EQ(FileContents(kept), editedBytes);

    // An answer changed and sent again: the server keeps the response's id and gives it a new version.
    const fs::path changed = Dir / "in" / "FormA_UnaidedAided.KSQ";
    SubjectRecord record = LoadSubjectFile(changed.string());
    record.Responses[0][0] = record.Responses[0][0] == 'A' ? 'B' : 'A';
    WriteSubjectFile(changed.string(), record);
    run = Cli({"send", "--server", server.Url(), "--ini", ini, changed.string()});
    ASSERT_EQ(run.Exit, 0) << run.Err;
    ASSERT_NE(run.Out.find("QuestionnaireResponse/" + responseId + " updated"), std::string::npos) << run.Out;
    run = Cli({"import", "--server", server.Url(), "--ini", ini, "-o", fetched.string()});
    ASSERT_EQ(run.Exit, 0) << run.Err;
    EXPECT_NE(run.Out.find("1 written, 3 already there, 0 refused"), std::string::npos) << run.Out;
    const fs::path again = fetched / "EX-0001_2024-03-14-2.KSQ";
    EXPECT_EQ(FileContents(again).substr(400, 48), FileContents(changed).substr(400, 48));
    EXPECT_EQ(FileContents(kept), editedBytes);
    run = Cli({"import", "--server", server.Url(), "--ini", ini, "-o", fetched.string()});
    EXPECT_EQ(run.Out, "0 written, 4 already there, 0 refused\n") << run.Err;

    // The index keeps both versions of the response by the server's own id and version, each with the
    // file it went into, and the files' contents as versions of the kind "import".
    FhirConnection connection;
    connection.ServerUrl = server.Url();
    const std::string version = FhirClient(connection)
                                    .Get("QuestionnaireResponse/" + responseId)["meta"]["versionId"]
                                    .get<std::string>();
    const fs::path index = Dir / "KESTO2.sqlite";
    const std::vector<std::string> imported =
        SqliteRows(index, QString(R"(SELECT "Server", "VersionID" = '%1', "VersionID" <> '', "FilePath")"
                                  R"( FROM "KESTOImportedResponses" WHERE "ResourceID" = '%2' ORDER BY 2, 4)")
                              .arg(QString::fromStdString(version), QString::fromStdString(responseId)));
    const std::string prefix = server.Url() + "|";
    EXPECT_EQ(imported, (std::vector<std::string>{prefix + "0|1|" + fs::canonical(kept).string(),
                                                  prefix + "1|1|" + fs::canonical(again).string()}));
    EXPECT_EQ(SqliteRows(index, R"(SELECT COUNT(*) FROM "KESTOImportedResponses")"),
              std::vector<std::string>{"5"});
    EXPECT_EQ(SqliteRows(index, R"(SELECT "Kind", COUNT(*) FROM "KESTOVersions" GROUP BY "Kind")"),
              std::vector<std::string>{"import|5"});
}

}  // namespace
