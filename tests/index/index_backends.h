// The two databases the index tests run on: a fresh SQLite file, or a fresh database on the private
// PostgreSQL server.
#pragma once

#include "index/index_schema.h"
#include "index/index_settings.h"
#include "index/index_test_support.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStringList>
#include <QTextStream>
#include <QVariant>

#include <cstdlib>
#include <map>
#include <string>
#include <vector>

enum class Backend { Sqlite, Postgres };

// The private test server's settings: the environment that scripts/run-tests exports, else the file
// that scripts/pg-test-cluster wrote into this build folder.
inline std::map<std::string, std::string> PostgresTestSettings() {
    std::map<std::string, std::string> settings;
    QFile file(QString(KESTO_BINARY_DIR) + "/pg-test-cluster.env");
    if (file.open(QIODevice::ReadOnly)) {
        QTextStream in(&file);
        while (!in.atEnd()) {
            QString line = in.readLine().trimmed();
            if (line.startsWith("export ")) line = line.mid(7);
            const qsizetype eq = line.indexOf('=');
            if (eq > 0) settings[line.left(eq).toStdString()] = line.mid(eq + 1).toStdString();
        }
    }
    for (const char* key : {"KESTO_PG_HOST", "KESTO_PG_PORT", "KESTO_PG_USER", "KESTO_PG_ERROR"})
        if (const char* value = std::getenv(key)) settings[key] = value;
    return settings;
}

// One database for one test: a fresh SQLite file, or a fresh PostgreSQL database whose collation
// (ICU, English) sorts differently from byte order, so an ordering that forgets its collation shows.
class IndexDatabase {
  public:
    explicit IndexDatabase(Backend backend) : backend_(backend) {}
    ~IndexDatabase() {
        if (!dropName_.empty()) Admin("DROP DATABASE IF EXISTS \"" + dropName_ + "\" WITH (FORCE)");
    }

    // Empty when ready, else why not.
    std::string Prepare(const StartFolderFixture& start) {
        sqliteFile_ = start.SqliteFile();
        if (backend_ == Backend::Sqlite) return {};
        pg_ = PostgresTestSettings();
        if (pg_.count("KESTO_PG_ERROR")) return "the test server did not start: " + pg_["KESTO_PG_ERROR"];
        if (!pg_.count("KESTO_PG_PORT"))
            return "no test server: run scripts/pg-test-cluster start " + std::string(KESTO_BINARY_DIR);
        static int counter = 0;
        const std::string name = "kesto_test_" + std::to_string(QCoreApplication::applicationPid()) + "_" +
                                 std::to_string(++counter);
        const std::string error =
            Admin("CREATE DATABASE \"" + name +
                  "\" TEMPLATE template0 ENCODING 'UTF8' LOCALE_PROVIDER icu ICU_LOCALE 'en-US'"
                  " LOCALE 'C.UTF-8'");
        if (!error.empty()) return error;
        dropName_ = name;
        name_ = name;
        WriteBytes(start.PathOf("KESTO2.INI"), "[Database]\nDriver=PSQL\nHost=" + pg_["KESTO_PG_HOST"] +
                                                   "\nPort=" + pg_["KESTO_PG_PORT"] + "\nName=" + name +
                                                   "\nUser=" + pg_["KESTO_PG_USER"] + "\n");
        return {};
    }

    Backend Kind() const { return backend_; }

    // The rows of one statement, run with bound values on the index's database through a connection
    // of the test's own; "error: ..." as the only value when it fails.
    std::vector<std::vector<QVariant>> Query(const std::string& statement, const QVariantList& values = {}) {
        std::vector<std::vector<QVariant>> rows;
        {
            QSqlDatabase db = Connect("test-query", name_);
            {
                QSqlQuery query(db);
                if (backend_ == Backend::Sqlite) query.exec("PRAGMA case_sensitive_like = ON");
                // Without values the statement runs as it is: PostgreSQL prepares only queries, not DDL.
                const QString text = QString::fromStdString(statement);
                bool ran = false;
                if (values.isEmpty()) {
                    ran = query.exec(text);
                } else if (query.prepare(text)) {
                    for (const QVariant& value : values) query.addBindValue(value);
                    ran = query.exec();
                }
                if (!ran) {
                    rows = {{QVariant("error: " + query.lastError().text())}};
                } else {
                    while (query.next()) {
                        std::vector<QVariant> row;
                        for (int c = 0; c < query.record().count(); ++c) row.push_back(query.value(c));
                        rows.push_back(row);
                    }
                }
            }
            db.close();
        }
        QSqlDatabase::removeDatabase("test-query");
        return rows;
    }

    // The plan the database makes for a statement with these values, one line per step: SQLite's
    // EXPLAIN QUERY PLAN; PostgreSQL's EXPLAIN with the values as real parameters (through a function
    // that passes them to EXECUTE ... USING, since EXPLAIN itself takes no bound values here).
    std::string Plan(const std::string& statement, const QVariantList& values) {
        std::vector<std::vector<QVariant>> rows;
        if (backend_ == Backend::Sqlite) {
            rows = Query("EXPLAIN QUERY PLAN " + statement, values);
        } else {
            std::string numbered, parameters, arguments, passed;
            int n = 0;
            for (const char c : statement) {
                if (c != '?') {
                    numbered += c;
                    continue;
                }
                ++n;
                numbered += "$" + std::to_string(n);
                parameters += (n > 1 ? ", p" : "p") + std::to_string(n) + " text";
                arguments += n > 1 ? ", ?" : "?";
                passed += (n > 1 ? ", p" : "p") + std::to_string(n);
            }
            rows =
                Query("CREATE OR REPLACE FUNCTION kesto_test_plan(" + parameters +
                      ") RETURNS SETOF text LANGUAGE plpgsql AS $body$ BEGIN RETURN QUERY EXECUTE 'EXPLAIN " +
                      QString::fromStdString(numbered).replace("'", "''").toStdString() + "' USING " +
                      passed + "; END $body$");
            if (rows.empty()) rows = Query("SELECT * FROM kesto_test_plan(" + arguments + ")", values);
        }
        std::string plan;
        for (const auto& row : rows) plan += row.back().toString().toStdString() + "\n";
        return plan;
    }

    // A connection of the test's own to the index's database, to hold locks with; the caller closes it
    // and removes it by its name.
    QSqlDatabase Open(const QString& connection) { return Connect(connection, name_); }

  private:
    QSqlDatabase Connect(const QString& connection, const std::string& database) {
        if (backend_ == Backend::Sqlite) {
            QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", connection);
            db.setDatabaseName(QString::fromStdString(sqliteFile_));
            db.open();
            return db;
        }
        QSqlDatabase db = QSqlDatabase::addDatabase("QPSQL", connection);
        db.setHostName(QString::fromStdString(pg_["KESTO_PG_HOST"]));
        db.setPort(std::atoi(pg_["KESTO_PG_PORT"].c_str()));
        db.setUserName(QString::fromStdString(pg_["KESTO_PG_USER"]));
        db.setDatabaseName(QString::fromStdString(database));
        db.open();
        return db;
    }

    std::string Admin(const std::string& statement) {
        std::string error;
        {
            QSqlDatabase db = Connect("test-admin", "postgres");
            if (!db.isOpen()) {
                error = db.lastError().text().toStdString();
            } else {
                QSqlQuery query(db);
                if (!query.exec(QString::fromStdString(statement)))
                    error = query.lastError().text().toStdString();
            }
            db.close();
        }
        QSqlDatabase::removeDatabase("test-admin");
        return error;
    }

    Backend backend_;
    std::map<std::string, std::string> pg_;
    std::string dropName_;
    std::string name_;        // PostgreSQL: the test's database
    std::string sqliteFile_;  // SQLite: the index file
};

inline std::string BackendName(const ::testing::TestParamInfo<Backend>& info) {
    return info.param == Backend::Sqlite ? "Sqlite" : "Postgres";
}

// A test run once on each database: a start folder of its own whose index is a fresh database of the
// backend given. The database is declared after the folder it is prepared in, and derived fixtures'
// members (windows, connections) go before either.
class IndexBackendTest : public ::testing::TestWithParam<Backend> {
  protected:
    void SetUp() override {
        ASSERT_TRUE(start.dir.isValid());
        const std::string problem = database.Prepare(start);
        ASSERT_TRUE(problem.empty()) << problem;  // a server that cannot be reached fails, never skips
    }
    IndexSettings Settings() const { return ReadIndexSettings(IniPathInFolder(start.Folder())); }
    bool Postgres() const { return database.Kind() == Backend::Postgres; }

    // A statement that must succeed (the database helper answers a failure with an "error: ..." row).
    void Run(const std::string& statement, const QVariantList& values = {}) {
        const std::vector<std::vector<QVariant>> rows = database.Query(statement, values);
        ASSERT_TRUE(rows.empty()) << statement << ": " << rows[0][0].toString().toStdString();
    }
    // The index as schema `version` left it, built from the schema's own steps up to that version.
    void WriteIndexAtSchema(int version) {
        QStringList columns;
        for (const IndexColumn& c : FirstColumns())
            columns << QString("\"%1\" %2%3")
                           .arg(c.Name, c.Type, QString(c.Name) == "FilePath" ? " PRIMARY KEY" : "");
        Run("CREATE TABLE \"KESTOData\"(" + columns.join(", ").toStdString() + ")");
        for (const SchemaStep& step : SchemaSteps()) {
            if (step.Version > version) break;
            for (const QString& statement : step.Statements(Postgres())) Run(statement.toStdString());
        }
        if (Postgres()) {
            Run(R"(CREATE TABLE "KESTOSchemaVersion"("Only" BOOLEAN PRIMARY KEY DEFAULT TRUE)"
                R"( CHECK ("Only"), "Version" INTEGER NOT NULL))");
            Run(R"(INSERT INTO "KESTOSchemaVersion" VALUES (TRUE, )" + std::to_string(version) + ")");
        } else {
            Run("PRAGMA user_version = " + std::to_string(version));
        }
    }

    StartFolderFixture start;
    IndexDatabase database{GetParam()};
};
