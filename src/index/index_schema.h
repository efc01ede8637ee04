// The columns of "KESTOData", its schema versions, and the in-place upgrade from one version to the next.
#pragma once

#include <QSqlDatabase>
#include <QString>

#include <string>
#include <vector>

struct IndexColumn {
    const char* Name;
    const char* Type;  // as both databases read it: TEXT, INTEGER, BIGINT or DOUBLE PRECISION
};

// The table "KESTOData" as the first version created it (version 0, before versions were kept), and the
// columns that version 1 added for a patient's history. Rows are written and read in this order: the first
// columns, then the history columns.
const std::vector<IndexColumn>& FirstColumns();
const std::vector<IndexColumn>& HistoryColumns();
// "KESTOFileStamps" (schema 4): beside "FilePath", the stamp of the file when its row was written
// (file_stamp.h), in this order. A row written without one has none here.
const std::vector<IndexColumn>& StampColumns();
// The indexes of "KESTOData" that searches and histories seek on, which recording never reads: each one's
// name and the statement that makes it (IF NOT EXISTS), as the schema's steps make it.
struct SearchIndex {
    QString Name;
    QString Statement;
};
std::vector<SearchIndex> SearchIndexes(bool postgres);
// "KESTOImportedResponses" (schema 6): a response of a FHIR server written into a subject file, by the
// server's base URL, the response's id and meta.versionId (empty when the server gives none) and the
// SHA-256 of the file's bytes as written; then the file's "FilePath" text and the time (UTC).
const std::vector<IndexColumn>& ImportedResponseColumns();

// One step of the schema: the statements that bring an index of the version before to Version. The
// steps run in order, each once; a later version appends its step to SchemaSteps. A step changes the
// schema (tables, columns, indexes); only where rows must change for the new version to be right does it
// also run Rewrite, in the same transaction, after its statements.
struct SchemaStep {
    int Version;
    std::vector<QString> (*Statements)(bool postgres);
    void (*Rewrite)(QSqlDatabase& db, bool postgres, const std::string& where) = nullptr;
};
const std::vector<SchemaStep>& SchemaSteps();
// The version this program writes: the last step's.
int CurrentSchemaVersion();

// PostgreSQL: takes the lock that an upgrade holds until its transaction ends; building the search
// indexes holds it too, so that two workstations never make one index at once.
QString PostgresSchemaLock();
// Brings the index to the current version: creates the table in a database that has none, upgrades an
// older one in place in one transaction, and leaves an index of the current version alone without
// writing to it. On PostgreSQL the upgrade holds a lock for its transaction and reads the version
// again under it, so two workstations never upgrade at once. An index of a newer version is refused
// with a std::runtime_error and left as it is.
void EnsureCurrentSchema(QSqlDatabase& db, bool postgres, const std::string& where);
// The checks EnsureCurrentSchema makes before it writes anything, by themselves and with reads only: an
// index of a newer version, or tables named as ours that lack columns some version of ours has (another
// program's table), are refused with a std::runtime_error naming the database and what is missing.
// Returns the stored version. SQLite callers run it before anything that writes, the journal mode too.
int CheckSchemaBeforeWriting(QSqlDatabase& db, bool postgres, const std::string& where);

// Inserts `rows` rows with every column or updates the rows of their "FilePath": the values of row r
// in the order above, column c named index_sql::Placeholder(r * columns + c), the texts bound as
// index_sql::TextValue gives them. The rows of one statement name different files (PostgreSQL refuses
// to update a row twice in one statement).
QString UpsertStatement(int rows = 1);
// Inserts or updates the stamps of `rows` files: row r's "FilePath" at Placeholder(r * 5), then its
// stamp's columns in the order of StampColumns.
QString UpsertStampsStatement(int rows);
// Every column (in the order above) of the rows whose folded ID is the bound value, then the columns of
// each row's stamp (NULL when it has none).
QString VisitsStatement();

// "KESTOVersions" (schema 2): the versions of each file, newest first by "SavedAt" and then "ID".
// The columns every read of versions gives, in this order.
inline constexpr const char* VersionColumns =
    R"("ID", "FilePath", "SavedAt", "SavedBy", "SavedOn", "ProgramVersion", "Kind", "Content", "ContentHash", "Changes")";
