// Columns, schema versions and upgrade steps of the patient index, on SQLite and PostgreSQL alike.
#include "index/index_schema.h"

#include "index/index_sql.h"

#include <QStringList>
#include <QVariant>

#include <stdexcept>

using namespace index_sql;

namespace {

// PostgreSQL keeps the version in a table of one row ("Only" is its key and can only be true);
// SQLite in the file's header (PRAGMA user_version).
const char* const PostgresVersionTable =
    R"(CREATE TABLE IF NOT EXISTS "KESTOSchemaVersion"("Only" BOOLEAN PRIMARY KEY DEFAULT TRUE)"
    R"( CHECK ("Only"), "Version" INTEGER NOT NULL))";

// The key of the advisory lock that PostgreSQL upgrades hold: any fixed number that no other program
// on the same server is likely to use ("KESTO" in ASCII).
const char* const PostgresUpgradeLock = "SELECT pg_advisory_xact_lock(323287798863)";

QString Quoted(const char* name) {
    return QString("\"%1\"").arg(name);
}

QString CreateFirstTable() {
    QStringList columns;
    for (const IndexColumn& c : FirstColumns())
        columns << Quoted(c.Name) + " " + c.Type + (QString(c.Name) == "FilePath" ? " PRIMARY KEY" : "");
    return R"(CREATE TABLE IF NOT EXISTS "KESTOData"()" + columns.join(", ") + ")";
}

// Version 1: what a history needs, and the indexes that searches and a patient's visits seek on.
// PostgreSQL's indexes need text_pattern_ops: with its default operator class a B-tree serves no LIKE
// prefix (nor a byte-order range) unless the database's collation is "C".
std::vector<QString> HistoryAndSearchIndexes(bool postgres) {
    std::vector<QString> statements;
    for (const IndexColumn& c : HistoryColumns())
        statements.push_back(QString(R"(ALTER TABLE "KESTOData" ADD COLUMN "%1" %2)").arg(c.Name, c.Type));
    const char* const indexed[][2] = {{"KESTODataPatientIDFolded", "PatientIDFolded"},
                                      {"KESTODataPatientLastNameFolded", "PatientLastNameFolded"},
                                      {"KESTODataTestDate", "TestDate"}};
    for (const auto& index : indexed)
        statements.push_back(QString(R"(CREATE INDEX IF NOT EXISTS "%1" ON "KESTOData"("%2"%3))")
                                 .arg(index[0], index[1], postgres ? " text_pattern_ops" : ""));
    return statements;
}

// Version 2: the search's order (byte order on PostgreSQL too), so that a search most rows match, the
// dialog's empty boxes above all, reads its first page from this index instead of sorting the table.
std::vector<QString> SearchOrderIndex(bool postgres) {
    return {QString(R"(CREATE INDEX IF NOT EXISTS "KESTODataSearchOrder" ON "KESTOData")"
                    R"(("PatientID"%1, "TestDate"%1, "FilePath"%1))")
                .arg(postgres ? R"( COLLATE "C")" : "")};
}

bool TableExists(QSqlDatabase& db, bool postgres, const char* table, const std::string& where) {
    const QString statement =
        postgres ? QString(R"(SELECT to_regclass('"%1"') IS NOT NULL)").arg(table)
                 : QString(R"(SELECT COUNT(*) FROM sqlite_master WHERE type = 'table' AND name = '%1')")
                       .arg(table);
    return ValueOf(db, statement, where, "reading the schema").toBool();
}

int StoredVersion(QSqlDatabase& db, bool postgres, const std::string& where) {
    if (!postgres) return ValueOf(db, "PRAGMA user_version", where, "reading the schema version").toInt();
    if (!TableExists(db, true, "KESTOSchemaVersion", where)) return 0;
    return ValueOf(db, R"(SELECT "Version" FROM "KESTOSchemaVersion")", where, "reading the schema version")
        .toInt();
}

void RefuseNewer(int version, const std::string& where) {
    throw std::runtime_error(
        "Patient index " + where + " was written by a newer version of the program (schema " +
        std::to_string(version) + "; this version knows up to " + std::to_string(CurrentSchemaVersion()) +
        "), so it is neither read nor changed. Use the newer version, or name another "
        "index in the [Database] section of KESTO2.INI.");
}

}  // namespace

const std::vector<IndexColumn>& FirstColumns() {
    static const std::vector<IndexColumn> columns = {
        {"FilePath", "TEXT"},
        {"PatientID", "TEXT"},
        {"PatientLastName", "TEXT"},
        {"PatientFirstName", "TEXT"},
        {"TestDate", "TEXT"},
        {"PatientIDFolded", "TEXT"},
        {"PatientLastNameFolded", "TEXT"},
        {"WrittenAt", "TEXT"},
    };
    return columns;
}

const std::vector<IndexColumn>& HistoryColumns() {
    static const std::vector<IndexColumn> columns = [] {
        std::vector<IndexColumn> list = {
            {"Form", "TEXT"},
            {"TestType", "INTEGER"},
            {"FirstEnabled", "INTEGER"},
            {"SecondEnabled", "INTEGER"},
            {"BirthDate", "TEXT"},
            {"Clinician", "TEXT"},
            {"TestDateIso", "TEXT"},
            {"FileModifiedAt", "TEXT"},
        };
        static const char* const scoreColumns[] = {
            "FirstECCount",  "FirstECMean",  "FirstRVCount",  "FirstRVMean",  "FirstBNCount",  "FirstBNMean",
            "FirstAVCount",  "FirstAVMean",  "SecondECCount", "SecondECMean", "SecondRVCount", "SecondRVMean",
            "SecondBNCount", "SecondBNMean", "SecondAVCount", "SecondAVMean", "ChangeECCount", "ChangeECMean",
            "ChangeRVCount", "ChangeRVMean", "ChangeBNCount", "ChangeBNMean", "ChangeAVCount", "ChangeAVMean",
        };
        for (std::size_t i = 0; i < std::size(scoreColumns); ++i)
            list.push_back({scoreColumns[i], i % 2 == 0 ? "INTEGER" : "DOUBLE PRECISION"});
        for (const char* name : {"FirstGlobal", "SecondGlobal", "ChangeGlobal"})
            list.push_back({name, "DOUBLE PRECISION"});
        return list;
    }();
    return columns;
}

const std::vector<SchemaStep>& SchemaSteps() {
    static const std::vector<SchemaStep> steps = {
        {1, &HistoryAndSearchIndexes},
        {2, &SearchOrderIndex},
    };
    return steps;
}

int CurrentSchemaVersion() {
    return SchemaSteps().back().Version;
}

void EnsureCurrentSchema(QSqlDatabase& db, bool postgres, const std::string& where) {
    // Reading first takes no lock: the usual open of an index of this version writes nothing.
    const int seen = StoredVersion(db, postgres, where);
    if (seen > CurrentSchemaVersion()) RefuseNewer(seen, where);
    if (seen == CurrentSchemaVersion() && TableExists(db, postgres, "KESTOData", where)) return;

    InWriteTransaction(db, postgres, where, [&] {
        if (postgres) {
            Exec(db, PostgresUpgradeLock, where, "waiting for another workstation's upgrade of the index");
            Exec(db, PostgresVersionTable, where, "creating the schema version table");
        }
        // Another workstation may have upgraded while this one waited for the lock.
        int version = StoredVersion(db, postgres, where);
        if (version > CurrentSchemaVersion()) RefuseNewer(version, where);
        if (!TableExists(db, postgres, "KESTOData", where)) {
            try {
                Exec(db, CreateFirstTable(), where, "creating the table \"KESTOData\"");
            } catch (const DatabaseError& e) {
                // An older copy of the program creating the table beside us without the lock: one of
                // the two loses the race on the catalogue (a unique violation), and the next attempt
                // finds the table there.
                if (e.Code != "23505") throw;
                throw DatabaseError(e.what(), e.Code, true);
            }
            version = 0;
        }
        if (version == CurrentSchemaVersion()) return;
        for (const SchemaStep& step : SchemaSteps()) {
            if (step.Version <= version) continue;
            for (const QString& statement : step.Statements(postgres))
                Exec(db, statement, where, "upgrading the index to schema " + std::to_string(step.Version));
        }
        if (postgres) {
            Exec(db,
                 QString(R"(INSERT INTO "KESTOSchemaVersion"("Only", "Version") VALUES (TRUE, %1))"
                         R"( ON CONFLICT ("Only") DO UPDATE SET "Version" = excluded."Version")")
                     .arg(CurrentSchemaVersion()),
                 where, "setting the schema version");
        } else {
            Exec(db, QString("PRAGMA user_version = %1").arg(CurrentSchemaVersion()), where,
                 "setting the schema version");
        }
    });
}

QString UpsertStatement() {
    QStringList names, marks, updates;
    for (const auto* columns : {&FirstColumns(), &HistoryColumns()}) {
        for (const IndexColumn& c : *columns) {
            names << Quoted(c.Name);
            marks << "?";
            if (QString(c.Name) != "FilePath") updates << QString(R"("%1" = excluded."%1")").arg(c.Name);
        }
    }
    return R"(INSERT INTO "KESTOData"()" + names.join(", ") + ") VALUES (" + marks.join(", ") +
           R"() ON CONFLICT ("FilePath") DO UPDATE SET )" + updates.join(", ");
}

QString VisitsStatement() {
    QStringList names;
    for (const auto* columns : {&FirstColumns(), &HistoryColumns()})
        for (const IndexColumn& c : *columns) names << Quoted(c.Name);
    return "SELECT " + names.join(", ") + R"( FROM "KESTOData" WHERE "PatientIDFolded" = ?)";
}
