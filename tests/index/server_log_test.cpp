// PostgreSQL's server log after writes that the server refuses (a role without INSERT on the versions,
// a CHECK constraint that refuses a row): it names the failures, never the subject's values, and
// neither do the messages the program gives.
#include "index/index_backends.h"
#include "index/index_test_support.h"
#include "index/patient_index.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QByteArray>

#include <string>
#include <vector>

namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using Rows = std::vector<std::vector<QVariant>>;

class ServerLogTest : public IndexBackendTest {};

TEST_P(ServerLogTest, RefusedWritesLeaveNoPatientValueInTheServersLog) {
    const std::string id = "LOGTEST-7731", last = "Kallioniemi", first = "Saimaa";
    SubjectRecord record = SubjectWith(id, last, first, "04/05/2024");
    WriteTextField(record.Clinician, "Dr. Longname");
    const std::string path = start.PathOf("a.KSQ");
    WriteSubjectFile(path, record);
    { const PatientIndex create(Settings()); }

    // A workstation's role that may write rows but not versions.
    std::map<std::string, std::string> pg = PostgresTestSettings();
    const std::string role = "kesto_desk_" + std::to_string(QCoreApplication::applicationPid());
    ASSERT_EQ(database.Query("CREATE ROLE " + role + " LOGIN"), Rows{});
    for (const char* grant : {R"(GRANT SELECT, INSERT, UPDATE, DELETE ON "KESTOData", "KESTOFileStamps" TO )",
                              R"(GRANT SELECT ON "KESTOVersions", "KESTOSchemaVersion" TO )"})
        ASSERT_EQ(database.Query(grant + role), Rows{});
    StartFolderFixture desk;
    WriteBytes(desk.PathOf("KESTO2.INI"),
               "[Database]\nDriver=PSQL\nHost=" + pg["KESTO_PG_HOST"] + "\nPort=" + pg["KESTO_PG_PORT"] +
                   "\nName=" + database.Query("SELECT current_database()")[0][0].toString().toStdString() +
                   "\nUser=" + role + "\n");
    std::vector<std::string> messages;
    try {
        RecordSavedSubject(desk.Folder(), path, record, "2024-05-01T09:00:00Z");
    } catch (const std::runtime_error& e) {
        messages.push_back(e.what());
    }
    // A constraint that refuses the row itself; the server's own DETAIL would repeat the row.
    ASSERT_EQ(database.Query(R"(ALTER TABLE "KESTOData" ADD CONSTRAINT "short_clinician")"
                             R"( CHECK (length("Clinician") < 8))"),
              Rows{});
    try {
        RecordSavedSubject(start.Folder(), path, record, "2024-05-01T09:00:00Z");
    } catch (const std::runtime_error& e) {
        messages.push_back(e.what());
    }
    database.Query("DROP OWNED BY " + role);
    database.Query("DROP ROLE " + role);

    ASSERT_EQ(messages.size(), 2u);
    EXPECT_THAT(messages[0], HasSubstr("permission denied for table KESTOVersions"));
    EXPECT_THAT(messages[1], HasSubstr("violates check constraint \"short_clinician\""));
    const std::string log = ReadBytes(pg["KESTO_PG_DIR"] + "/server.log");
    // The failures are there, so their statements were logged ...
    EXPECT_THAT(log, HasSubstr("permission denied for table KESTOVersions"));
    EXPECT_THAT(log, HasSubstr("short_clinician"));
    // ... but not one value of the subject: names, ID, the path, nor the content (bytea shows as hex).
    // The messages name the file, never what it holds.
    const std::string hexName = QByteArray::fromStdString(last).toHex().toStdString();
    for (const std::string& value : {id, last, first, hexName}) {
        EXPECT_THAT(log, Not(HasSubstr(value))) << value;
        for (const std::string& message : messages) EXPECT_THAT(message, Not(HasSubstr(value))) << value;
    }
    EXPECT_THAT(log, Not(HasSubstr(path)));
}

INSTANTIATE_TEST_SUITE_P(Databases, ServerLogTest, ::testing::Values(Backend::Postgres), BackendName);

}  // namespace
