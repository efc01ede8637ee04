// The patient index over Qt Sql: connection, table and index creation, recording in batches, search.
#include "index/patient_index.h"

#include "core/text_encoding.h"
#include "index/index_file_path.h"
#include "index/index_search_query.h"
#include "index/index_sql.h"

#include <QDateTime>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include <atomic>
#include <optional>
#include <stdexcept>

using namespace index_sql;

namespace {

QString FoldedText(const std::string& utf8) {
    return Q(utf8).toCaseFolded();
}

QSqlDatabase Connection(const std::string& name) {
    return QSqlDatabase::database(Q(name), false);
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

const char* const DeleteRow = R"(DELETE FROM "KESTOData" WHERE "FilePath" = ?)";

// A file whose path holds "%" was recorded under its path as it stands before paths were escaped: the
// text of that row, when it can only be such a row (see PathOfIndexText), so that recording the file
// anew replaces it instead of leaving the file two rows.
std::optional<QString> UnescapedSpellingOf(const std::string& path) {
    if (path.find('%') == std::string::npos || PathForDisplay(path) != path) return std::nullopt;
    if (PathOfIndexText(path) != path) return std::nullopt;  // the escaped text of another file
    return Q(path);
}

// The indexes that searches and the visits of a patient seek on. PostgreSQL's need text_pattern_ops:
// with its default operator class a B-tree serves no LIKE prefix (or byte-order range) unless the
// database's collation is "C".
struct SearchIndex {
    const char* Name;
    const char* Column;
};
constexpr SearchIndex SearchIndexes[] = {{"KESTODataPatientIDFolded", "PatientIDFolded"},
                                         {"KESTODataPatientLastNameFolded", "PatientLastNameFolded"},
                                         {"KESTODataTestDate", "TestDate"}};

std::string Describe(const IndexSettings& settings) {
    if (settings.Driver == IndexSettings::Kind::Sqlite)
        return "\"" + PathForDisplay(settings.SqliteFile) + "\"";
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
    entry.FilePath = AbsoluteCleanPath(filePath);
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
            // Runs and saves writing the file at once wait for each other instead of failing at once.
            db.setConnectOptions("QSQLITE_BUSY_TIMEOUT=" + QString::number(SqliteBusyTimeoutMs));
        }
    }
    try {
        QSqlDatabase db = Connection(connection_);
        if (!db.open()) Fail(where_, "opening", db.lastError());
        if (postgres_) {
            // Keeps the server's notice that the table exists off the terminal.
            Exec(db, "SET client_min_messages = warning", where_, "setting up");
        } else {
            // The write-ahead log lets searches read while an index run or a save writes, and writers
            // append instead of locking readers out. Switching to it needs the file to itself for a
            // moment, so a busy file is waited for. NORMAL syncing is safe with the log: a crash loses
            // no committed row, a power cut at most the last commits.
            RetryWhileBusy([&] { Exec(db, "PRAGMA journal_mode = WAL", where_, "setting up"); });
            Exec(db, "PRAGMA synchronous = NORMAL", where_, "setting up");
            Exec(db, "PRAGMA case_sensitive_like = ON", where_, "setting up");
        }
        if (!TableExists(db)) {
            InTransaction([&](QSqlDatabase& tx) {
                try {
                    Exec(tx, CreateTable, where_, "creating the table \"KESTOData\"");
                } catch (const DatabaseError& e) {
                    // Two workstations creating a new server's table at once: one of them loses the race
                    // on the catalogue (a unique violation), and the next attempt finds the table there.
                    if (e.Code != "23505") throw;
                    throw DatabaseError(e.what(), e.Code, true);
                }
            });
        }
        CreateMissingIndexes(db);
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
    upsert_.reset();  // statements go before their connection
    removeOld_.reset();
    {
        QSqlDatabase db = Connection(connection_);
        db.close();
    }
    QSqlDatabase::removeDatabase(Q(connection_));
    connection_.clear();
}

bool PatientIndex::TableExists(QSqlDatabase& db) const {
    const QString statement = postgres_ ? R"(SELECT to_regclass('"KESTOData"') IS NOT NULL)"
                                        : R"(SELECT COUNT(*) FROM sqlite_master WHERE name = 'KESTOData')";
    return ValueOf(db, statement, where_, "reading the schema").toBool();
}

void PatientIndex::InTransaction(const std::function<void(QSqlDatabase&)>& work) {
    QSqlDatabase db = Connection(connection_);
    // SQLite: take the write lock at the start, so that a transaction never has to upgrade a read lock
    // (which fails at once when another writer got there first, however long the busy timeout).
    const QString begin = postgres_ ? "BEGIN" : "BEGIN IMMEDIATE";
    RetryWhileBusy([&] {
        Exec(db, begin, where_, "starting a transaction");
        try {
            work(db);
            Exec(db, "COMMIT", where_, "committing");
        } catch (...) {
            QSqlQuery rollback(db);
            rollback.exec("ROLLBACK");  // the failure being reported matters, not this one's
            throw;
        }
    });
}

void PatientIndex::CreateMissingIndexes(QSqlDatabase& db) {
    // Looked up first, so that an open of an index that has them takes no lock on the table.
    int present = 0;
    for (const SearchIndex& index : SearchIndexes) {
        const QString statement =
            postgres_ ? QString(R"(SELECT to_regclass('"%1"') IS NOT NULL)").arg(index.Name)
                      : QString(R"(SELECT COUNT(*) FROM sqlite_master WHERE type = 'index' AND name = '%1')")
                            .arg(index.Name);
        present += ValueOf(db, statement, where_, "reading the schema").toBool() ? 1 : 0;
    }
    if (present == int(std::size(SearchIndexes))) return;
    InTransaction([&](QSqlDatabase& tx) {
        for (const SearchIndex& index : SearchIndexes)
            Exec(tx,
                 QString(R"(CREATE INDEX IF NOT EXISTS "%1" ON "KESTOData"("%2"%3))")
                     .arg(index.Name, index.Column, postgres_ ? " text_pattern_ops" : ""),
                 where_, "creating the index \"" + std::string(index.Name) + "\"");
    });
}

void PatientIndex::RecordInTransaction(QSqlDatabase& db, const IndexEntry& entry,
                                       const QString& writtenAtUtc) {
    if (!upsert_) {
        upsert_ = std::make_unique<QSqlQuery>(db);
        if (!upsert_->prepare(Upsert)) Fail(where_, "preparing the update", upsert_->lastError());
    }
    const std::string recording = "recording \"" + PathForDisplay(entry.FilePath) + "\"";
    QSqlQuery& upsert = *upsert_;
    upsert.bindValue(0, Q(IndexTextOfPath(entry.FilePath)));
    upsert.bindValue(1, Q(entry.PatientId));
    upsert.bindValue(2, Q(entry.LastName));
    upsert.bindValue(3, Q(entry.FirstName));
    upsert.bindValue(4, Q(entry.TestDate));
    upsert.bindValue(5, FoldedText(entry.PatientId));
    upsert.bindValue(6, FoldedText(entry.LastName));
    upsert.bindValue(7, writtenAtUtc);
    if (!upsert.exec()) Fail(where_, recording, upsert.lastError());

    if (const std::optional<QString> oldSpelling = UnescapedSpellingOf(entry.FilePath)) {
        if (!removeOld_) {
            removeOld_ = std::make_unique<QSqlQuery>(db);
            if (!removeOld_->prepare(DeleteRow))
                Fail(where_, "preparing the update", removeOld_->lastError());
        }
        removeOld_->bindValue(0, *oldSpelling);
        if (!removeOld_->exec()) Fail(where_, recording, removeOld_->lastError());
    }
}

std::vector<RecordProblem> PatientIndex::RecordMany(const std::vector<IndexEntry>& entries,
                                                    const std::string& writtenAtUtc) {
    if (entries.empty()) return {};
    const QString written = Q(writtenAtUtc);
    try {
        InTransaction([&](QSqlDatabase& db) {
            for (const IndexEntry& entry : entries) RecordInTransaction(db, entry, written);
        });
        return {};
    } catch (const DatabaseError& e) {
        // A database that stayed busy refuses no row in particular: the caller hears of it.
        if (e.Busy) throw;
        if (entries.size() == 1) return {{entries.front().FilePath, e.what()}};
    }
    // The database refused a row and the whole batch was rolled back: each row on its own now, so
    // that only the refused ones stay out.
    std::vector<RecordProblem> problems;
    for (const IndexEntry& entry : entries) {
        try {
            InTransaction([&](QSqlDatabase& db) { RecordInTransaction(db, entry, written); });
        } catch (const DatabaseError& e) {
            if (e.Busy) throw;
            problems.push_back({entry.FilePath, e.what()});
        }
    }
    return problems;
}

void PatientIndex::Record(const IndexEntry& entry, const std::string& writtenAtUtc) {
    const std::vector<RecordProblem> problems = RecordMany({entry}, writtenAtUtc);
    if (!problems.empty()) throw std::runtime_error(problems.front().Reason);
}

std::vector<IndexEntry> PatientIndex::Search(const IndexSearch& search) const {
    QSqlDatabase db = Connection(connection_);
    std::vector<IndexEntry> rows;
    // A reader is only ever busy while another connection recovers or switches the journal.
    RetryWhileBusy([&] {
        rows.clear();
        QSqlQuery query(db);
        query.setForwardOnly(true);
        const SearchQuery statement = BuildSearchQuery(search, postgres_);
        if (!query.prepare(statement.Text)) Fail(where_, "preparing the search", query.lastError());
        for (const QVariant& value : statement.Values) query.addBindValue(value);
        if (!query.exec()) Fail(where_, "searching", query.lastError());
        while (query.next()) {
            IndexEntry row;
            row.PatientId = S(query.value(0).toString());
            row.LastName = S(query.value(1).toString());
            row.TestDate = S(query.value(2).toString());
            row.FilePath = PathOfIndexText(S(query.value(3).toString()));
            row.FirstName = S(query.value(4).toString());
            rows.push_back(std::move(row));
        }
        if (query.lastError().isValid()) Fail(where_, "reading the search result", query.lastError());
    });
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
