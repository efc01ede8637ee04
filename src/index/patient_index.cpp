// The patient index over Qt Sql: settings, connection, table creation, upsert and the search query.
#include "index/patient_index.h"

#include "core/text_encoding.h"
#include "index/index_file_path.h"

#include <QDateTime>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <optional>
#include <random>
#include <stdexcept>
#include <thread>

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

// A database failure; Busy when another writer holds the database, so that trying again may work.
class DatabaseError : public std::runtime_error {
  public:
    DatabaseError(const std::string& text, const QString& code, bool busy)
        : std::runtime_error(text), Code(code), Busy(busy) {}
    QString Code;  // the driver's error code (SQLite's result code, PostgreSQL's SQLSTATE)
    bool Busy;
};

// SQLite's "database is locked" and "table is locked" (primary codes 5 and 6, whatever the extended
// code); PostgreSQL's deadlock, serialization failure and lock timeout.
bool IsBusy(const QSqlError& error) {
    const QString code = error.nativeErrorCode();
    if (code == "40P01" || code == "40001" || code == "55P03") return true;
    bool numeric = false;
    const int value = code.toInt(&numeric);
    return numeric && ((value & 0xFF) == 5 || (value & 0xFF) == 6);
}

[[noreturn]] void Fail(const std::string& where, const std::string& doing, const QSqlError& error) {
    std::string text = S(error.text().trimmed());
    if (text.empty()) text = "the database gave no reason";
    throw DatabaseError("Patient index " + where + ": " + doing + " failed: " + text, error.nativeErrorCode(),
                        IsBusy(error));
}

// How long a busy database is tried again before the operation gives up. SQLite itself waits up to
// SqliteBusyTimeoutMs inside each statement; around that, a whole transaction is rolled back and
// tried again after a growing pause (a writer may have to start afresh to see the other's commit).
constexpr auto BusyPatience = std::chrono::seconds(20);
constexpr int SqliteBusyTimeoutMs = 2000;

template <typename Work>
void RetryWhileBusy(const Work& work) {
    using namespace std::chrono_literals;
    const auto deadline = std::chrono::steady_clock::now() + BusyPatience;
    std::minstd_rand jitter(std::random_device{}());
    auto pause = std::chrono::milliseconds(10);
    for (;;) {
        try {
            work();
            return;
        } catch (const DatabaseError& e) {
            if (!e.Busy || std::chrono::steady_clock::now() + pause > deadline) throw;
        }
        // A random share of the pause keeps waiting writers from waking in step.
        std::this_thread::sleep_for(pause + std::chrono::milliseconds(jitter() % (pause.count() / 2 + 1)));
        pause = std::min(pause * 2, std::chrono::milliseconds(1000));
    }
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

const char* const DeleteRow = R"(DELETE FROM "KESTOData" WHERE "FilePath" = ?)";

// A file whose path holds "%" was recorded under its path as it stands before paths were escaped: the
// text of that row, when it can only be such a row (see PathOfIndexText), so that recording the file
// anew replaces it instead of leaving the file two rows.
std::optional<QString> UnescapedSpellingOf(const std::string& path) {
    if (path.find('%') == std::string::npos || PathForDisplay(path) != path) return std::nullopt;
    if (PathOfIndexText(path) != path) return std::nullopt;  // the escaped text of another file
    return Q(path);
}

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

bool PatientIndex::TableExists(QSqlDatabase& db) const {
    QSqlQuery query(db);
    const QString statement = postgres_ ? R"(SELECT to_regclass('"KESTOData"') IS NOT NULL)"
                                        : R"(SELECT COUNT(*) FROM sqlite_master WHERE name = 'KESTOData')";
    bool exists = false;
    RetryWhileBusy([&] {
        if (!query.exec(statement) || !query.next()) Fail(where_, "reading the schema", query.lastError());
        exists = query.value(0).toBool();
    });
    return exists;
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

void PatientIndex::Record(const IndexEntry& entry, const std::string& writtenAtUtc) {
    const QString path = Q(IndexTextOfPath(entry.FilePath));
    const std::optional<QString> oldSpelling = UnescapedSpellingOf(entry.FilePath);
    InTransaction([&](QSqlDatabase& db) {
        QSqlQuery query(db);
        if (!query.prepare(Upsert)) Fail(where_, "preparing the update", query.lastError());
        query.addBindValue(path);
        query.addBindValue(Q(entry.PatientId));
        query.addBindValue(Q(entry.LastName));
        query.addBindValue(Q(entry.FirstName));
        query.addBindValue(Q(entry.TestDate));
        query.addBindValue(FoldedText(entry.PatientId));
        query.addBindValue(FoldedText(entry.LastName));
        query.addBindValue(Q(writtenAtUtc));
        if (!query.exec())
            Fail(where_, "recording \"" + PathForDisplay(entry.FilePath) + "\"", query.lastError());
        if (oldSpelling) {
            QSqlQuery remove(db);
            if (!remove.prepare(DeleteRow)) Fail(where_, "preparing the update", remove.lastError());
            remove.addBindValue(*oldSpelling);
            if (!remove.exec())
                Fail(where_, "recording \"" + PathForDisplay(entry.FilePath) + "\"", remove.lastError());
        }
    });
}

std::vector<IndexEntry> PatientIndex::Search(const IndexSearch& search) const {
    QSqlDatabase db = Connection(connection_);
    std::vector<IndexEntry> rows;
    // A reader is only ever busy while another connection recovers or switches the journal.
    RetryWhileBusy([&] {
        rows.clear();
        QSqlQuery query(db);
        query.setForwardOnly(true);
        if (!query.prepare(SearchStatement(postgres_)))
            Fail(where_, "preparing the search", query.lastError());
        query.addBindValue(Pattern(search.Id, true));
        query.addBindValue(Pattern(search.Name, true));
        query.addBindValue(Pattern(search.Date, false));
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
