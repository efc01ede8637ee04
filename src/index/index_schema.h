// The columns of "KESTOData", its schema versions, and the in-place upgrade from one version to the next.
#pragma once

#include <QSqlDatabase>
#include <QString>

#include <string>
#include <vector>

struct IndexColumn {
    const char* Name;
    const char* Type;  // as both databases read it: TEXT, INTEGER or DOUBLE PRECISION
};

// The table "KESTOData" as the first version created it (version 0, before versions were kept), and the
// columns that version 1 added for a patient's history. Rows are written and read in this order: the first
// columns, then the history columns.
const std::vector<IndexColumn>& FirstColumns();
const std::vector<IndexColumn>& HistoryColumns();

// One step of the schema: the statements that bring an index of the version before to Version. The
// steps run in order, each once; a later version appends its step to SchemaSteps. A step changes the
// schema only (tables, columns, indexes): it never rewrites rows, so that opening a large index stays quick.
struct SchemaStep {
    int Version;
    std::vector<QString> (*Statements)(bool postgres);
};
const std::vector<SchemaStep>& SchemaSteps();
// The version this program writes: the last step's.
int CurrentSchemaVersion();

// Brings the index to the current version: creates the table in a database that has none, upgrades an
// older one in place in one transaction, and leaves an index of the current version alone without
// writing to it. On PostgreSQL the upgrade holds a lock for its transaction and reads the version
// again under it, so two workstations never upgrade at once. An index of a newer version is refused
// with a std::runtime_error and left as it is.
void EnsureCurrentSchema(QSqlDatabase& db, bool postgres, const std::string& where);

// Inserts `rows` rows with every column or updates the rows of their "FilePath": the values of row r
// in the order above, column c named index_sql::Placeholder(r * columns + c), the texts bound as
// index_sql::TextValue gives them. The rows of one statement name different files (PostgreSQL refuses
// to update a row twice in one statement).
QString UpsertStatement(int rows = 1);
// Every column (in the order above) of the rows whose folded ID is the bound value.
QString VisitsStatement();

// "KESTOVersions" (schema 2): the versions of each file, newest first by "SavedAt" and then "ID".
// The columns every read of versions gives, in this order.
inline constexpr const char* VersionColumns =
    R"("ID", "FilePath", "SavedAt", "SavedBy", "SavedOn", "ProgramVersion", "Kind", "Content", "ContentHash", "Changes")";
