// kesto-cli history over visits dated as clinicians type them: two-digit years, month names, a month or a
// year alone, and no date at all, in an SQLite and a PostgreSQL index.
#include "index/index_backends.h"
#include "index/index_test_support.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

class CliHistoryDatesTest : public IndexBackendTest {
  protected:
    void SetUp() override {
        IndexBackendTest::SetUp();
        if (HasFatalFailure()) return;
        ini = QString::fromStdString(start.PathOf("KESTO2.INI"));
        if (GetParam() == Backend::Sqlite) WriteBytes(ini.toStdString(), "");
        fs::create_directories(start.PathOf("data"));
        // Saved newest first, so that the order of saving cannot pass for the order of the dates.
        const char* typed[] = {"", "2025-06-01", "03/05/22", "Mar 2021", "01/15/2021", "2021"};
        for (std::size_t i = 0; i < std::size(typed); ++i) {
            const std::string path = start.PathOf("data/v" + std::to_string(i) + ".KSQ");
            WriteSubjectFile(path, Visit("P-1", {"Lund", "Ada", "Dr. Berg"}, typed[i], unsigned(i), 1, 0, 1));
            SetModified(path, 2026, 1, 10 - unsigned(i));
        }
        const CliRun index = Cli({"index", "--ini", ini, QString::fromStdString(start.PathOf("data"))});
        ASSERT_EQ(index.ExitCode, 0) << index.Err;
    }

    // (typed date, ISO date or "null") of each visit, in the order listed.
    std::vector<std::pair<std::string, std::string>> Listed() {
        const CliRun run = Cli({"history", "--ini", ini, "--id", "P-1", "--json"});
        EXPECT_EQ(run.ExitCode, 0) << run.Err;
        std::vector<std::pair<std::string, std::string>> listed;
        for (const QJsonValue v : QJsonDocument::fromJson(QByteArray::fromStdString(run.Out)).array())
            listed.emplace_back(
                v["testDate"].toString().toStdString(),
                v["testDateIso"].isNull() ? "null" : v["testDateIso"].toString().toStdString());
        return listed;
    }

    QString ini;
};

const std::vector<std::pair<std::string, std::string>> OldestFirst = {
    {"2021", "2021"},           {"01/15/2021", "2021-01-15"}, {"Mar 2021", "2021-03"},
    {"03/05/22", "2022-03-05"}, {"2025-06-01", "2025-06-01"}, {"", "null"},
};

TEST_P(CliHistoryDatesTest, EveryDatedVisitIsOrderedOldestFirstAndTheUndatedOneLast) {
    EXPECT_EQ(Listed(), OldestFirst);
}

// A row kept by an older copy of the program holds the typed date without its ISO form.
TEST_P(CliHistoryDatesTest, ARowWithoutItsIsoDateIsDatedFromTheTypedDate) {
    if (GetParam() != Backend::Sqlite) GTEST_SKIP() << "the row is edited through the SQLite file";
    ASSERT_EQ(ExecSqlite(start.SqliteFile(), R"(UPDATE "KESTOData" SET "TestDateIso" = NULL)"), "");
    EXPECT_EQ(Listed(), OldestFirst);
}

INSTANTIATE_TEST_SUITE_P(Databases, CliHistoryDatesTest,
                         ::testing::Values(Backend::Sqlite, Backend::Postgres), BackendName);

}  // namespace
