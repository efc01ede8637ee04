// Helpers for the index tests: a temporary start folder, subject files with chosen texts, a raw table reader,
// kesto-cli runs.
#pragma once

#include "core/subject_record.h"
#include "files/subject_file.h"

#include <QDir>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QVariant>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <vector>

// A subject record whose texts are the given Windows-1252 bytes.
inline SubjectRecord SubjectWith(const std::string& id, const std::string& last, const std::string& first,
                                 const std::string& testDate) {
    SubjectRecord record{};
    WriteTextField(record.Signature, "KESTO2");
    WriteTextField(record.SubjectId, id);
    WriteTextField(record.LastName, last);
    WriteTextField(record.FirstName, first);
    WriteTextField(record.TestDate, testDate);
    return record;
}

// Who a visit is of, beside the patient ID: the names and the clinician written into its record.
struct VisitPerson {
    std::string Last, First, Clinician;
};

// A subject with answers of its own (seeded), form, test type and conditions as given.
inline SubjectRecord Visit(const std::string& id, const VisitPerson& person, const std::string& testDate,
                           unsigned seed, int formA, int testType, int secondEnabled) {
    SubjectRecord record = SubjectWith(id, person.Last, person.First, testDate);
    WriteTextField(record.BirthDate, "02/03/1950");
    WriteTextField(record.Clinician, person.Clinician);
    record.FormA = formA;
    record.TestType = testType;
    record.FirstEnabled = 1;
    record.SecondEnabled = secondEnabled;
    std::mt19937 random(seed);
    for (auto& condition : record.Responses)
        for (char& answer : condition) answer = "ABCDEFGN"[random() % 8];
    return record;
}

// Dates a file's last change to 10:00 UTC of the day, as when it was saved then.
inline void SetModified(const std::string& path, int year, unsigned month, unsigned day) {
    using namespace std::chrono;
    const sys_seconds when = sys_days{std::chrono::year{year} / month / day} + hours{10};
    std::filesystem::last_write_time(path, file_clock::from_sys(when));
}

inline void WriteBytes(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

// The record's 592 bytes written plainly (no flush to disk), for tests that need thousands of files.
inline void WriteSubjectBytes(const std::string& path, const SubjectRecord& record) {
    WriteBytes(path, std::string(reinterpret_cast<const char*>(&record), sizeof record));
}

inline std::string ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The start folder of a test installation, as the program holds it: absolute, ending in a separator.
struct StartFolderFixture {
    // QTemporaryDir removes through QString names, which cannot name files whose names are not UTF-8.
    ~StartFolderFixture() {
        std::error_code ignored;
        std::filesystem::remove_all(dir.path().toStdString(), ignored);
    }
    QTemporaryDir dir;
    std::string Folder() const { return dir.path().toStdString() + "/"; }
    std::string PathOf(const std::string& name) const {
        return dir.filePath(QString::fromStdString(name)).toStdString();
    }
    std::string SqliteFile() const { return PathOf("KESTO2.sqlite"); }
};

// Every row of "KESTOData" in an SQLite file, column name -> value, read through a connection of its own.
inline std::vector<std::map<std::string, std::string>> ReadSqliteTable(const std::string& file) {
    std::vector<std::map<std::string, std::string>> rows;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "test-reader");
        db.setDatabaseName(QString::fromStdString(file));
        if (db.open()) {
            QSqlQuery query(db);
            query.exec(
                R"(SELECT "FilePath", "PatientID", "PatientLastName", "PatientFirstName", "TestDate",)"
                R"( "PatientIDFolded", "PatientLastNameFolded", "WrittenAt" FROM "KESTOData" ORDER BY "FilePath")");
            while (query.next()) {
                std::map<std::string, std::string> row;
                for (int c = 0; c < 8; ++c)
                    row[query.record().fieldName(c).toStdString()] = query.value(c).toString().toStdString();
                rows.push_back(row);
            }
        }
        db.close();
    }
    QSqlDatabase::removeDatabase("test-reader");
    return rows;
}

// Runs statements on an SQLite file through a connection of its own; returns the first column of the
// last statement's first row ("" when none), or "error: ..." when a statement fails.
inline std::string ExecSqlite(const std::string& file, const std::vector<std::string>& statements) {
    std::string result;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "test-exec");
        db.setDatabaseName(QString::fromStdString(file));
        if (!db.open()) {
            result = "error: " + db.lastError().text().toStdString();
        } else {
            for (const std::string& statement : statements) {
                QSqlQuery query(db);
                if (!query.exec(QString::fromStdString(statement))) {
                    result = "error: " + query.lastError().text().toStdString();
                    break;
                }
                result = query.next() ? query.value(0).toString().toStdString() : std::string();
            }
        }
        db.close();
    }
    QSqlDatabase::removeDatabase("test-exec");
    return result;
}
inline std::string ExecSqlite(const std::string& file, const std::string& statement) {
    return ExecSqlite(file, std::vector<std::string>{statement});
}

inline std::string SqliteJournalMode(const std::string& file) {
    return ExecSqlite(file, "PRAGMA journal_mode");
}

#ifdef KESTO_CLI_PATH
struct CliRun {
    int ExitCode;  // -1 when kesto-cli did not end normally
    std::string Out;
    std::string Err;
};

// Runs kesto-cli with the arguments, in the folder given (its working folder) or else in the test's own,
// stderr a pipe rather than a terminal.
inline CliRun Cli(const QString& folder, const QStringList& args) {
    QProcess process;
    if (!folder.isEmpty()) process.setWorkingDirectory(folder);
    process.start(KESTO_CLI_PATH, args);
    process.waitForFinished(60000);
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            process.readAllStandardOutput().toStdString(), process.readAllStandardError().toStdString()};
}
inline CliRun Cli(const QStringList& args) {
    return Cli(QString(), args);
}
#endif
