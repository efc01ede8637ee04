// The real kesto-cli keeping and restoring versions of subject files, on SQLite and PostgreSQL: index
// runs, versions, restore and forget.
#include "index/index_backends.h"
#include "index/index_test_support.h"
#include "index/patient_index.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include <string>
#include <vector>

namespace {

using ::testing::HasSubstr;
using ::testing::Not;

struct CliRun {
    int ExitCode;
    std::string Out;
    std::string Err;
};

class CliVersionsTest : public ::testing::TestWithParam<Backend> {
  protected:
    void SetUp() override {
        ASSERT_TRUE(start.dir.isValid());
        const std::string problem = database.Prepare(start);
        ASSERT_TRUE(problem.empty()) << problem;
        ASSERT_TRUE(QDir(QString::fromStdString(start.Folder())).mkpath("data/old"));
        first = Subject("Nieminen");
        WriteSubjectFile(A(), first);
        WriteSubjectFile(start.PathOf("data/old/b.KSQ"), Subject("Other"));
    }
    std::string A() const { return start.PathOf("data/a.KSQ"); }
    std::string Data() const { return start.PathOf("data"); }

    static SubjectRecord Subject(const std::string& last) {
        SubjectRecord record = SubjectWith("C1", last, "Eino", "03/14/2024");
        for (auto& condition : record.Responses)
            for (char& answer : condition) answer = 'D';
        return record;
    }

    // Runs kesto-cli in the start folder on the test's database (--ini appended).
    CliRun Cli(QStringList args) const {
        args << "--ini" << QString::fromStdString(start.PathOf("KESTO2.INI"));
        QProcess process;
        process.setWorkingDirectory(QString::fromStdString(start.Folder()));
        process.start(KESTO_CLI_PATH, args);
        process.waitForFinished(60000);
        return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
                process.readAllStandardOutput().toStdString(), process.readAllStandardError().toStdString()};
    }
    std::vector<SubjectVersion> Versions(const std::string& path) const {
        return PatientIndex(ReadIndexSettings(IniPathInFolder(start.Folder()))).Versions(path);
    }
    // The lines of `kesto-cli versions`, each split at its tabs.
    std::vector<std::vector<std::string>> Listed(const std::string& path) const {
        const CliRun run = Cli({"versions", QString::fromStdString(path)});
        EXPECT_EQ(run.ExitCode, 0) << run.Err;
        std::vector<std::vector<std::string>> lines;
        for (const QString& line : QString::fromStdString(run.Out).split('\n', Qt::SkipEmptyParts)) {
            std::vector<std::string> fields;
            for (const QString& field : line.split('\t')) fields.push_back(field.toStdString());
            lines.push_back(fields);
        }
        return lines;
    }

    StartFolderFixture start;
    IndexDatabase database{GetParam()};
    SubjectRecord first{};
};

TEST_P(CliVersionsTest, IndexKeepsABaselineAndThenOnlyWhatChangedElsewhere) {
    const CliRun baseline = Cli({"index", QString::fromStdString(Data())});
    ASSERT_EQ(baseline.ExitCode, 0) << baseline.Err;
    EXPECT_EQ(baseline.Out, "recorded 2 subject files in the patient index\n");
    ASSERT_EQ(Versions(A()).size(), 1u);
    EXPECT_EQ(Versions(A())[0].Kind, "index");
    EXPECT_EQ(Versions(A())[0].Changes, "First version");

    // Nothing changed: nothing new.
    ASSERT_EQ(Cli({"index", QString::fromStdString(Data())}).ExitCode, 0);
    EXPECT_EQ(Versions(A()).size(), 1u);
    EXPECT_EQ(Versions(start.PathOf("data/old/b.KSQ")).size(), 1u);

    // Another workstation changes one file: the next run keeps that one version.
    SubjectRecord changed = first;
    WriteTextField(changed.BirthDate, "01/01/1950");
    changed.Responses[1][0] = 'A';
    WriteSubjectFile(A(), changed);
    ASSERT_EQ(Cli({"index", QString::fromStdString(Data())}).ExitCode, 0);
    const std::vector<SubjectVersion> versions = Versions(A());
    ASSERT_EQ(versions.size(), 2u);
    EXPECT_EQ(versions[0].Kind, "index");
    EXPECT_EQ(versions[0].Changes, "Birth Date; Second 1");
    EXPECT_EQ(versions[0].Content, ReadBytes(A()));
    EXPECT_EQ(Versions(start.PathOf("data/old/b.KSQ")).size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Databases, CliVersionsTest, ::testing::Values(Backend::Sqlite, Backend::Postgres),
                         BackendName);

}  // namespace
