// The patient index over Qt Sql: settings, connection, table creation, upsert and the search query.
#include "index/patient_index.h"

#include "core/text_encoding.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include <atomic>
#include <stdexcept>

namespace {

QString Q(const std::string& s) {
    return QString::fromStdString(s);
}
std::string S(const QString& s) {
    return s.toStdString();
}

// A search box's pattern: trimmed text followed by "%"; ID and name are also case-folded to match the
// folded columns, so both databases ignore case alike (SQLite's LIKE alone folds ASCII only).
QString Pattern(const std::string& typed, bool fold) {
    QString text = Q(typed).trimmed();
    if (fold) text = text.toCaseFolded();
    return text + "%";
}

QString FoldedText(const std::string& utf8) {
    return Q(utf8).toCaseFolded();
}

[[noreturn]] void Fail(const std::string& where, const std::string& doing, const QSqlError& error) {
    std::string text = S(error.text().trimmed());
    if (text.empty()) text = "the database gave no reason";
    throw std::runtime_error("Patient index " + where + ": " + doing + " failed: " + text);
}

QSqlDatabase Connection(const std::string& name) {
    return QSqlDatabase::database(Q(name), false);
}

void Exec(QSqlDatabase& db, const QString& statement, const std::string& where, const std::string& doing) {
    QSqlQuery query(db);
    if (!query.exec(statement)) Fail(where, doing, query.lastError());
}

const char* const CreateTable =
    R"(CREATE TABLE IF NOT EXISTS "KESTOData"("FilePath" TEXT PRIMARY KEY, "PatientID" TEXT,)"
    R"( "PatientLastName" TEXT, "PatientFirstName" TEXT, "TestDate" TEXT, "PatientIDFolded" TEXT,)"
    R"( "PatientLastNameFolded" TEXT, "WrittenAt" TEXT))";

const char* const Upsert =
    R"(INSERT INTO "KESTOData"("FilePath", "PatientID", "PatientLastName", "PatientFirstName", "TestDate",)"
    R"( "PatientIDFolded", "PatientLastNameFolded", "WrittenAt") VALUES (?, ?, ?, ?, ?, ?, ?, ?))"
    R"( ON CONFLICT ("FilePath") DO UPDATE SET "PatientID" = excluded."PatientID",)"
    R"( "PatientLastName" = excluded."PatientLastName", "PatientFirstName" = excluded."PatientFirstName",)"
    R"( "TestDate" = excluded."TestDate", "PatientIDFolded" = excluded."PatientIDFolded",)"
    R"( "PatientLastNameFolded" = excluded."PatientLastNameFolded", "WrittenAt" = excluded."WrittenAt")";

// PostgreSQL's LIKE escapes with a backslash unless told otherwise, and sorts by the database's
// collation: both are pinned so that the two databases list the same rows in the same order.
QString SearchStatement(bool postgres) {
    const QString escape = postgres ? " ESCAPE ''" : "";
    const QString collate = postgres ? R"( COLLATE "C")" : "";
    return QString(
               R"(SELECT "PatientID", "PatientLastName", "TestDate", "FilePath", "PatientFirstName")"
               R"( FROM "KESTOData" WHERE "PatientIDFolded" LIKE ?%1 AND "PatientLastNameFolded" LIKE ?%1)"
               R"( AND "TestDate" LIKE ?%1 ORDER BY "PatientID"%2, "TestDate"%2, "FilePath"%2)")
        .arg(escape, collate);
}

std::string Describe(const IndexSettings& settings) {
    if (settings.Driver == IndexSettings::Kind::Sqlite) return "\"" + settings.SqliteFile + "\"";
    return "(PostgreSQL database \"" + settings.Name + "\" on " +
           (settings.Host.empty() ? "localhost" : settings.Host) + ":" + std::to_string(settings.Port) + ")";
}

std::string NewConnectionName() {
    static std::atomic<unsigned> counter{0};
    return "kesto-index-" + std::to_string(++counter);
}

}  // namespace

IndexEntry EntryFromRecord(const std::string& filePath, const SubjectRecord& record) {
    IndexEntry entry;
    entry.FilePath = S(QDir::cleanPath(QFileInfo(Q(filePath)).absoluteFilePath()));
    entry.PatientId = Utf8FromWindows1252(ReadTextField(record.SubjectId));
    entry.LastName = Utf8FromWindows1252(ReadTextField(record.LastName));
    entry.FirstName = Utf8FromWindows1252(ReadTextField(record.FirstName));
    entry.TestDate = Utf8FromWindows1252(ReadTextField(record.TestDate));
    return entry;
}

std::string UtcTimestampNow() {
    return S(QDateTime::currentDateTimeUtc().toString(Qt::ISODate));
}

PatientIndex::PatientIndex(const IndexSettings& settings)
    : connection_(NewConnectionName()),
      where_(Describe(settings)),
      postgres_(settings.Driver == IndexSettings::Kind::Postgres) {
    const QString driver = postgres_ ? "QPSQL" : "QSQLITE";
    if (!QSqlDatabase::isDriverAvailable(driver)) {
        connection_.clear();  // nothing was added, so nothing to remove
        throw std::runtime_error("Patient index " + where_ + ": the Qt database driver " + S(driver) +
                                 " is not installed.");
    }
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(driver, Q(connection_));
        if (postgres_) {
            if (!settings.Host.empty()) db.setHostName(Q(settings.Host));
            db.setPort(settings.Port);
            db.setDatabaseName(Q(settings.Name));
            db.setUserName(Q(settings.User));
            // No password is set: libpq takes it from its password file or PGPASSWORD.
            db.setConnectOptions("connect_timeout=10");
        } else {
            db.setDatabaseName(Q(settings.SqliteFile));
            // Workstations sharing the file wait for each other's writes instead of failing at once.
            db.setConnectOptions("QSQLITE_BUSY_TIMEOUT=5000");
        }
    }
    try {
        QSqlDatabase db = Connection(connection_);
        if (!db.open()) Fail(where_, "opening", db.lastError());
        if (postgres_)  // keeps the server's notice that the table exists off the terminal
            Exec(db, "SET client_min_messages = warning", where_, "setting up");
        else
            Exec(db, "PRAGMA case_sensitive_like = ON", where_, "setting up");
        try {
            Exec(db, CreateTable, where_, "creating the table \"KESTOData\"");
        } catch (const std::runtime_error&) {
            // Two workstations creating a new server's table at once: one of them loses the race on
            // the catalogue, and by then the table exists.
            if (!postgres_) throw;
            Exec(db, CreateTable, where_, "creating the table \"KESTOData\"");
        }
    } catch (...) {
        Close();
        throw;
    }
}

PatientIndex::~PatientIndex() {
    Close();
}

void PatientIndex::Close() {
    if (connection_.empty()) return;
    {
        QSqlDatabase db = Connection(connection_);
        db.close();
    }
    QSqlDatabase::removeDatabase(Q(connection_));
    connection_.clear();
}

void PatientIndex::Record(const IndexEntry& entry, const std::string& writtenAtUtc) {
    QSqlDatabase db = Connection(connection_);
    QSqlQuery query(db);
    if (!query.prepare(Upsert)) Fail(where_, "preparing the update", query.lastError());
    query.addBindValue(Q(entry.FilePath));
    query.addBindValue(Q(entry.PatientId));
    query.addBindValue(Q(entry.LastName));
    query.addBindValue(Q(entry.FirstName));
    query.addBindValue(Q(entry.TestDate));
    query.addBindValue(FoldedText(entry.PatientId));
    query.addBindValue(FoldedText(entry.LastName));
    query.addBindValue(Q(writtenAtUtc));
    if (!query.exec()) Fail(where_, "recording \"" + entry.FilePath + "\"", query.lastError());
}

std::vector<IndexEntry> PatientIndex::Search(const IndexSearch& search) const {
    QSqlDatabase db = Connection(connection_);
    QSqlQuery query(db);
    query.setForwardOnly(true);
    if (!query.prepare(SearchStatement(postgres_))) Fail(where_, "preparing the search", query.lastError());
    query.addBindValue(Pattern(search.Id, true));
    query.addBindValue(Pattern(search.Name, true));
    query.addBindValue(Pattern(search.Date, false));
    if (!query.exec()) Fail(where_, "searching", query.lastError());
    std::vector<IndexEntry> rows;
    while (query.next()) {
        IndexEntry row;
        row.PatientId = S(query.value(0).toString());
        row.LastName = S(query.value(1).toString());
        row.TestDate = S(query.value(2).toString());
        row.FilePath = S(query.value(3).toString());
        row.FirstName = S(query.value(4).toString());
        rows.push_back(std::move(row));
    }
    if (query.lastError().isValid()) Fail(where_, "reading the search result", query.lastError());
    return rows;
}

void RecordSavedSubject(const std::string& startFolder, const std::string& filePath,
                        const SubjectRecord& record, const std::string& writtenAtUtc) {
    PatientIndex index(ReadIndexSettings(IniPathInFolder(startFolder)));
    index.Record(EntryFromRecord(filePath, record), writtenAtUtc);
}

void RecordSavedSubject(const std::string& startFolder, const std::string& filePath,
                        const SubjectRecord& record) {
    RecordSavedSubject(startFolder, filePath, record, UtcTimestampNow());
}
