// The patient index over Qt Sql: the connection, recording in batches, and the search of the dialog.
#include "index/patient_index.h"

#include "core/text_encoding.h"
#include "files/file_system.h"
#include "index/index_file_path.h"
#include "index/index_schema.h"
#include "index/index_search_query.h"
#include "index/index_sql.h"
#include "index/pq_driver.h"

#include <QSet>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <QVariant>

#include <atomic>
#include <cctype>
#include <exception>
#include <filesystem>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <system_error>

#ifndef _WIN32
#include <unistd.h>
#endif

using namespace index_sql;
namespace fs = std::filesystem;

namespace {

QString FoldedText(const std::string& utf8) {
    return Q(utf8).toCaseFolded();
}

QSqlDatabase Connection(const std::string& name) {
    return QSqlDatabase::database(Q(name), false);
}

const char* const DeleteRow = R"(DELETE FROM "KESTOData" WHERE "FilePath" = ?)";

// A file whose path holds "%" was recorded under its path as it stands before paths were escaped: the
// text of that row, when it can only be such a row (see PathOfIndexText), so that recording the file
// anew replaces it instead of leaving the file two rows.
std::optional<QString> UnescapedSpellingOf(const std::string& path) {
    if (path.find('%') == std::string::npos || PathForDisplay(path) != path) return std::nullopt;
    if (PathOfIndexText(path) != path) return std::nullopt;  // the escaped text of another file
    return Q(path);
}

std::string Describe(const IndexSettings& settings) {
    if (settings.Driver == IndexSettings::Kind::Sqlite) {
        // Appended piece by piece: GCC 12 warns falsely (-Wrestrict) on "literal" + string when optimising.
        std::string quoted = "\"";
        quoted += PathForDisplay(settings.SqliteFile);
        quoted += '"';
        return quoted;
    }
    return "(PostgreSQL database \"" + settings.Name + "\" on " +
           (settings.Host.empty() ? "localhost" : settings.Host) + ":" + std::to_string(settings.Port) + ")";
}

// How an SQLite index is opened. One that this user may not write (a copy on a CD, a read-only share,
// a viewer's account) is opened read-only, so that it can still be searched. A reader of a database in
// write-ahead-log mode needs the "-shm" file beside it: where that file is not there already, and cannot
// or must not be made (it would belong to this user and lock the writers out), the database is opened
// as immutable, which reads no log, and so only when the log holds nothing.
enum class SqliteOpening { Writable, ReadOnly, Immutable };

SqliteOpening SqliteOpeningOf(const std::string& file, const std::string& where) {
#ifndef _WIN32
    std::error_code error;
    const fs::path path = PathFromUtf8(file);
    if (!fs::exists(path, error)) return SqliteOpening::Writable;  // made here, or the open says why
    const fs::path folder = path.has_parent_path() ? path.parent_path() : fs::path(".");
    if (::access(file.c_str(), W_OK) == 0 && ::access(folder.c_str(), W_OK) == 0)
        return SqliteOpening::Writable;
    // The header's read and write versions are 2 in write-ahead-log mode.
    char header[20] = {};
    std::ifstream in(path, std::ios::binary);
    const bool logged = in.read(header, sizeof header) && header[18] == 2;
    if (!logged) return SqliteOpening::ReadOnly;
    const fs::path wal = fs::path(path) += "-wal";
    const fs::path shm = fs::path(path) += "-shm";
    if (fs::exists(wal, error) && fs::exists(shm, error)) return SqliteOpening::ReadOnly;
    const auto walSize = fs::exists(wal, error) ? fs::file_size(wal, error) : 0;
    if (error || walSize > 0)
        throw std::runtime_error(
            "Patient index " + where +
            " may not be written here, and its log (\"-wal\" file) still holds changes that "
            "only a user who may write it can write back: open it once as such a user "
            "(which checkpoints it), then it can be read here.");
    return SqliteOpening::Immutable;
#else
    (void)file;
    (void)where;
    return SqliteOpening::Writable;
#endif
}

bool HasIndexTable(QSqlDatabase& db) {
    QSqlQuery query(db);
    return query.exec(R"(SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'KESTOData')") &&
           query.next();
}

// A "file:" URI of the path for SQLite, every byte but the unreserved ones and "/" percent-encoded.
std::string ImmutableUri(const std::string& file) {
    static constexpr char Hex[] = "0123456789ABCDEF";
    std::string uri = "file:";
    for (const char c : AbsoluteCleanPath(file)) {
        const auto byte = static_cast<unsigned char>(c);
        if (std::isalnum(byte) || c == '/' || c == '-' || c == '.' || c == '_' || c == '~') {
            uri += c;
        } else {
            uri += '%';
            uri += Hex[byte >> 4];
            uri += Hex[byte & 0xF];
        }
    }
    return uri + "?immutable=1";
}

std::string NewConnectionName() {
    static std::atomic<unsigned> counter{0};
    return "kesto-index-" + std::to_string(++counter);
}

}  // namespace

PatientIndex::PatientIndex(const IndexSettings& settings)
    : connection_(NewConnectionName()),
      where_(Describe(settings)),
      postgres_(settings.Driver == IndexSettings::Kind::Postgres) {
    const QString driver = postgres_ ? PostgresDriverName() : "QSQLITE";
    if (!QSqlDatabase::isDriverAvailable(driver)) {
        connection_.clear();  // nothing was added, so nothing to remove
        throw std::runtime_error("Patient index " + where_ + ": the Qt database driver " + S(driver) +
                                 " is not installed.");
    }
    const SqliteOpening opening =
        postgres_ ? SqliteOpening::Writable : SqliteOpeningOf(settings.SqliteFile, where_);
    readOnly_ = opening != SqliteOpening::Writable;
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
            // Runs and saves writing the file at once wait for each other instead of failing at once.
            QString options = "QSQLITE_BUSY_TIMEOUT=" + QString::number(SqliteBusyTimeoutMs);
            if (opening == SqliteOpening::Immutable) {
                db.setDatabaseName(Q(ImmutableUri(settings.SqliteFile)));
                options += ";QSQLITE_OPEN_READONLY;QSQLITE_OPEN_URI";
            } else {
                db.setDatabaseName(Q(settings.SqliteFile));
                if (opening == SqliteOpening::ReadOnly) options += ";QSQLITE_OPEN_READONLY";
            }
            db.setConnectOptions(options);
        }
    }
    try {
        QSqlDatabase db = Connection(connection_);
        if (!db.open()) Fail(where_, "opening", db.lastError());
        if (postgres_) {
            // Keeps the server's notices (a table that exists) off the terminal; a lock held elsewhere
            // (an upgrade, a row being written) is waited for a while, then tried again as busy.
            Exec(db, "SET client_min_messages = warning", where_, "setting up");
            Exec(db, "SET lock_timeout = '10s'", where_, "setting up");
        } else {
            // Before anything that writes: an index that is not ours, or a newer one, is left byte for
            // byte as it was (switching the journal rewrites the file's header).
            const int seen = CheckSchemaBeforeWriting(db, false, where_);
            if (readOnly_ && (seen != CurrentSchemaVersion() || !HasIndexTable(db)))
                throw std::runtime_error(
                    "Patient index " + where_ +
                    " is read-only here, and it holds no index of this version (schema " +
                    std::to_string(seen) +
                    "): open it once where it may be written, which brings it up to date.");
            if (!readOnly_) {
                // The write-ahead log lets searches read while an index run or a save writes, and
                // writers append instead of locking readers out. Switching to it needs the file to
                // itself for a moment, so a busy file is waited for. NORMAL syncing is safe with the
                // log: a crash loses no committed row, a power cut at most the last commits.
                RetryWhileBusy([&] { Exec(db, "PRAGMA journal_mode = WAL", where_, "setting up"); });
                Exec(db, "PRAGMA synchronous = NORMAL", where_, "setting up");
            }
            Exec(db, "PRAGMA case_sensitive_like = ON", where_, "setting up");
        }
        if (!readOnly_) EnsureCurrentSchema(db, postgres_, where_);
        // The encoding of an SQLite file is fixed when its first table is made.
        if (!postgres_ && ValueOf(db, "PRAGMA encoding", where_, "setting up").toString() == "UTF-8")
            texts_ = TextBinding::Utf8Bytes;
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
    upsertMany_.reset();
    upsertStamps_.reset();
    upsertStampsMany_.reset();
    removeStamp_.reset();
    storedStamps_.reset();
    touch_.reset();
    touchMany_.reset();
    touchAll_.reset();
    removeOld_.reset();
    latestOfOne_.reset();
    latestOfMany_.reset();
    insertVersion_.reset();
    insertVersions_.reset();
    insertStamp_.reset();
    insertsStamp_.reset();
    {
        QSqlDatabase db = Connection(connection_);
        db.close();
    }
    QSqlDatabase::removeDatabase(Q(connection_));
    connection_.clear();
}

void PatientIndex::InTransaction(const std::function<void(QSqlDatabase&)>& work) {
    if (readOnly_)
        throw std::runtime_error("Patient index " + where_ +
                                 " is read-only: the file or its folder may not be written here, so nothing "
                                 "was recorded in it.");
    QSqlDatabase db = Connection(connection_);
    InWriteTransaction(db, postgres_, where_, [&] { work(db); });
}

void PatientIndex::RecordRowsInTransaction(QSqlDatabase& db, const std::vector<RowToWrite>& rows,
                                           const QString& writtenAtUtc) {
    const int columns = int(FirstColumns().size() + HistoryColumns().size());
    const QVariant written = TextValue(texts_, writtenAtUtc);
    const auto text = [&](const std::string& utf8) { return TextValue(texts_, utf8); };
    // Hands one entry's values, in the order of the columns, to put.
    const auto putRow = [&](const RowToWrite& row, const auto& put) {
        int column = 0;
        const auto bind = [&](const QVariant& value) {
            put(value);
            ++column;
        };
        const IndexEntry& entry = row.Entry;
        bind(TextValue(texts_, row.IndexPath));
        bind(text(entry.PatientId));
        bind(text(entry.LastName));
        bind(text(entry.FirstName));
        bind(text(entry.TestDate));
        bind(TextValue(texts_, FoldedText(entry.PatientId)));
        bind(TextValue(texts_, FoldedText(entry.LastName)));
        bind(written);
        if (entry.Details) {
            const VisitDetails& d = *entry.Details;
            bind(text(std::string(1, d.Form)));
            bind(d.TestType);
            bind(d.FirstEnabled);
            bind(d.SecondEnabled);
            bind(text(d.BirthDate));
            bind(text(d.Clinician));
            bind(d.TestDateIso ? text(*d.TestDateIso) : QVariant());
            bind(d.FileModifiedAt.empty() ? QVariant() : text(d.FileModifiedAt));
            for (int t = 0; t < 3; ++t)
                for (int s = 0; s < 4; ++s) {
                    bind(d.Scores.Count[t][s]);
                    bind(d.Scores.Mean[t][s]);
                }
            for (int t = 0; t < 3; ++t) bind(d.Scores.Global[t]);
        } else {
            while (column < columns) bind(QVariant());
        }
    };
    // Binds row r of a statement to one entry's values.
    const auto bindRow = [&](QSqlQuery& upsert, int r, const RowToWrite& row) {
        int column = r * columns;
        putRow(row, [&](const QVariant& value) { BindAt(upsert, column++, value); });
    };
    const auto prepared = [&](std::unique_ptr<QSqlQuery>& statement, int width) -> QSqlQuery& {
        if (!statement) {
            statement = std::make_unique<QSqlQuery>(db);
            if (!statement->prepare(UpsertStatement(width))) {
                const QSqlError error = statement->lastError();
                statement.reset();
                Fail(where_, "preparing the update", error);
            }
        }
        return *statement;
    };
    const auto recording = [&](std::size_t first, std::size_t count) {
        if (count > 1) return "recording " + std::to_string(count) + " files";
        return "recording \"" + PathForDisplay(rows[first].Entry.FilePath) + "\"";
    };

    // A few rows to a statement: one statement for each row costs as much again as the row itself.
    // The rows of a statement must name different files; a list that names one twice is written a
    // row at a time.
    std::size_t first = 0;
    bool distinct = false;
    if (rows.size() >= std::size_t(UpsertWidth)) {
        QSet<QString> named;
        for (const RowToWrite& row : rows) named.insert(row.IndexPath);
        distinct = std::size_t(named.size()) == rows.size();
        if (distinct && postgres_) {
            CopyRows copied;
            for (const RowToWrite& row : rows) {
                putRow(row, [&](const QVariant& value) { copied.Add(value); });
                copied.EndRow();
            }
            std::vector<QString> names;
            for (const auto* list : {&FirstColumns(), &HistoryColumns()})
                for (const IndexColumn& c : *list) names.push_back(c.Name);
            MergeThroughCopy(db, "KESTOData", names, copied, recording(0, rows.size()));
            first = rows.size();
        } else if (distinct) {
            QSqlQuery& upsert = prepared(upsertMany_, UpsertWidth);
            for (; first + UpsertWidth <= rows.size(); first += UpsertWidth) {
                for (int r = 0; r < UpsertWidth; ++r) bindRow(upsert, r, rows[first + std::size_t(r)]);
                if (!upsert.exec()) Fail(where_, recording(first, UpsertWidth), upsert.lastError());
            }
        }
    }
    for (; first < rows.size(); ++first) {
        QSqlQuery& upsert = prepared(upsert_, 1);
        bindRow(upsert, 0, rows[first]);
        if (!upsert.exec()) Fail(where_, recording(first, 1), upsert.lastError());
    }

    RecordStampsInTransaction(db, rows, distinct);

    for (std::size_t i = 0; i < rows.size(); ++i) {
        const std::optional<QString> oldSpelling = UnescapedSpellingOf(rows[i].Entry.FilePath);
        if (!oldSpelling) continue;
        if (!removeOld_) {
            removeOld_ = std::make_unique<QSqlQuery>(db);
            if (!removeOld_->prepare(DeleteRow)) {
                const QSqlError error = removeOld_->lastError();
                removeOld_.reset();
                Fail(where_, "preparing the update", error);
            }
        }
        removeOld_->bindValue(0, *oldSpelling);
        if (!removeOld_->exec()) Fail(where_, recording(i, 1), removeOld_->lastError());
    }

    // A file named through a link is recorded under its own path; what was recorded under the link's
    // path (by an older version, or where the link could not be followed) moves to it.
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const std::string& linkPath = rows[i].Entry.LinkPath;
        if (linkPath.empty()) continue;
        const QString linkText = Q(IndexTextOfPath(linkPath));
        for (const char* statement : {R"(DELETE FROM "KESTOData" WHERE "FilePath" = ?)",
                                      R"(DELETE FROM "KESTOFileStamps" WHERE "FilePath" = ?)",
                                      R"(UPDATE "KESTOVersions" SET "FilePath" = ? WHERE "FilePath" = ?)"}) {
            QSqlQuery move(db);
            if (!move.prepare(statement)) Fail(where_, "preparing the update", move.lastError());
            if (QString(statement).startsWith("UPDATE")) move.addBindValue(rows[i].IndexPath);
            move.addBindValue(linkText);
            if (!move.exec()) Fail(where_, recording(i, 1), move.lastError());
        }
    }
}

void PatientIndex::RecordStampsInTransaction(QSqlDatabase& db, const std::vector<RowToWrite>& rows,
                                             bool distinct) {
    const int columns = int(StampColumns().size()) + 1;
    const auto prepared = [&](std::unique_ptr<QSqlQuery>& statement, const QString& text) -> QSqlQuery& {
        if (!statement) {
            statement = std::make_unique<QSqlQuery>(db);
            if (!statement->prepare(text)) {
                const QSqlError error = statement->lastError();
                statement.reset();
                Fail(where_, "preparing the update", error);
            }
        }
        return *statement;
    };
    const auto bindRow = [&](QSqlQuery& upsert, int r, const RowToWrite& row) {
        const FileStamp& stamp = *row.Entry.Stamp;
        int column = r * columns;
        BindAt(upsert, column++, TextValue(texts_, row.IndexPath));
        for (const long long value : {stamp.ModifiedNs, stamp.Size, stamp.Device, stamp.Inode})
            BindAt(upsert, column++, QVariant(qlonglong(value)));
    };
    const auto fail = [&](const RowToWrite& row, const QSqlQuery& query) {
        Fail(where_, "recording \"" + PathForDisplay(row.Entry.FilePath) + "\"", query.lastError());
    };
    std::vector<const RowToWrite*> stamped;
    stamped.reserve(rows.size());
    for (const RowToWrite& row : rows) {
        if (row.Entry.Stamp) {
            stamped.push_back(&row);
            continue;
        }
        // A row written without a stamp keeps none from before, which would tell of another content.
        QSqlQuery& remove = prepared(removeStamp_, R"(DELETE FROM "KESTOFileStamps" WHERE "FilePath" = ?)");
        remove.bindValue(0, row.IndexPath);
        if (!remove.exec()) fail(row, remove);
    }
    std::size_t first = 0;
    if (distinct && postgres_ && stamped.size() >= std::size_t(UpsertWidth)) {
        CopyRows copied;
        for (const RowToWrite* row : stamped) {
            copied.Add(TextValue(texts_, row->IndexPath));
            const FileStamp& stamp = *row->Entry.Stamp;
            for (const long long value : {stamp.ModifiedNs, stamp.Size, stamp.Device, stamp.Inode})
                copied.Add(QVariant(qlonglong(value)));
            copied.EndRow();
        }
        std::vector<QString> names{"FilePath"};
        for (const IndexColumn& c : StampColumns()) names.push_back(c.Name);
        MergeThroughCopy(db, "KESTOFileStamps", names, copied,
                         "recording the stamps of " + std::to_string(stamped.size()) + " files");
        first = stamped.size();
    }
    if (distinct) {
        for (; first + UpsertWidth <= stamped.size(); first += UpsertWidth) {
            QSqlQuery& upsert = prepared(upsertStampsMany_, UpsertStampsStatement(UpsertWidth));
            for (int r = 0; r < UpsertWidth; ++r) bindRow(upsert, r, *stamped[first + std::size_t(r)]);
            if (!upsert.exec()) fail(*stamped[first], upsert);
        }
    }
    for (; first < stamped.size(); ++first) {
        QSqlQuery& upsert = prepared(upsertStamps_, UpsertStampsStatement(1));
        bindRow(upsert, 0, *stamped[first]);
        if (!upsert.exec()) fail(*stamped[first], upsert);
    }
}

namespace {

// How many files one look-up of stored stamps names; a shorter list is padded with its first file.
constexpr int StampLookupWidth = 250;

// The stored stamp of each of StampLookupWidth files (:v(2i) its "FilePath" text, :v(2i+1) the text of
// the path it was named by, or NULL) whose row is complete: details written, a version kept, and
// nothing left under the other path for a record to move. One index seek per table and file.
QString StoredStampsStatement() {
    QStringList files;
    for (int i = 0; i < StampLookupWidth; ++i)
        files << QString("(%1, %2, %3)")
                     .arg(i)
                     .arg(TextParameter(Placeholder(2 * i)), TextParameter(Placeholder(2 * i + 1)));
    QStringList columns;
    for (const IndexColumn& c : StampColumns()) columns << QString(R"(s."%1")").arg(c.Name);
    return "SELECT p.column1, " + columns.join(", ") + " FROM (VALUES " + files.join(", ") +
           R"() AS p JOIN "KESTOFileStamps" AS s ON s."FilePath" = p.column2)"
           R"( JOIN "KESTOData" AS d ON d."FilePath" = p.column2 WHERE d."Form" IS NOT NULL)"
           R"( AND EXISTS (SELECT 1 FROM "KESTOVersions" AS v WHERE v."FilePath" = p.column2))"
           R"( AND NOT EXISTS (SELECT 1 FROM "KESTOData" AS o WHERE o."FilePath" = p.column3))"
           R"( AND NOT EXISTS (SELECT 1 FROM "KESTOFileStamps" AS o WHERE o."FilePath" = p.column3))"
           R"( AND NOT EXISTS (SELECT 1 FROM "KESTOVersions" AS o WHERE o."FilePath" = p.column3))";
}

// PostgreSQL: the same for a whole list at once, its paths and link paths as two text arrays (:v0, :v1).
// Hundreds of parameters and a VALUES list of as many rows cost the server more to parse and plan
// than the look-up itself.
QString StoredStampsOfArraysStatement() {
    QStringList columns;
    for (const IndexColumn& c : StampColumns()) columns << QString(R"(s."%1")").arg(c.Name);
    return "SELECT p.n - 1, " + columns.join(", ") + " FROM unnest(CAST(" + Placeholder(0) +
           " AS text[]), CAST(" + Placeholder(1) +
           R"( AS text[])) WITH ORDINALITY AS p(path, link, n))"
           R"( JOIN "KESTOFileStamps" AS s ON s."FilePath" = p.path)"
           R"( JOIN "KESTOData" AS d ON d."FilePath" = p.path WHERE d."Form" IS NOT NULL)"
           R"( AND EXISTS (SELECT 1 FROM "KESTOVersions" AS v WHERE v."FilePath" = p.path))"
           R"( AND NOT EXISTS (SELECT 1 FROM "KESTOData" AS o WHERE o."FilePath" = p.link))"
           R"( AND NOT EXISTS (SELECT 1 FROM "KESTOFileStamps" AS o WHERE o."FilePath" = p.link))"
           R"( AND NOT EXISTS (SELECT 1 FROM "KESTOVersions" AS o WHERE o."FilePath" = p.link))";
}

// A PostgreSQL array literal of texts, NULL for a null value.
QString TextArray(const std::vector<QVariant>& values) {
    QString array = "{";
    for (const QVariant& value : values) {
        if (array.size() > 1) array += ',';
        if (value.isNull()) {
            array += "NULL";
            continue;
        }
        array += '"';
        for (const QChar c : value.toString()) {
            if (c == '"' || c == '\\') array += '\\';
            array += c;
        }
        array += '"';
    }
    return array + "}";
}

}  // namespace

std::vector<std::string> PatientIndex::UnchangedFiles(const std::vector<std::string>& absoluteCleanPaths) {
    std::vector<FileToCheck> files;
    files.reserve(absoluteCleanPaths.size());
    for (const std::string& path : absoluteCleanPaths) files.push_back({path, {}});
    return UnchangedFiles(files);
}

std::vector<std::string> PatientIndex::UnchangedFiles(const std::vector<FileToCheck>& files) {
    std::vector<std::string> unchanged(files.size());
    if (files.empty()) return unchanged;
    struct Named {
        std::string Canonical;
        QVariant Text, LinkText;
    };
    std::vector<Named> named;
    named.reserve(files.size());
    for (const FileToCheck& given : files) {
        const std::string& path = given.Path;
        Named file{given.Canonical.empty() ? CanonicalPath(path) : given.Canonical, {}, {}};
        // A path that holds "%" may have an older, unescaped row beside it, which only a record
        // removes: such a file is never looked up (a NULL path matches no row).
        if (path.find('%') == std::string::npos && file.Canonical.find('%') == std::string::npos)
            file.Text = TextValue(texts_, IndexTextOfPath(file.Canonical));
        if (file.Canonical != path) file.LinkText = TextValue(texts_, IndexTextOfPath(path));
        named.push_back(std::move(file));
    }
    std::vector<std::optional<FileStamp>> stored(named.size());
    QSqlDatabase db = Connection(connection_);
    if (!storedStamps_) {
        storedStamps_ = std::make_unique<QSqlQuery>(db);
        storedStamps_->setForwardOnly(true);
        if (!storedStamps_->prepare(postgres_ ? StoredStampsOfArraysStatement() : StoredStampsStatement())) {
            const QSqlError error = storedStamps_->lastError();
            storedStamps_.reset();
            Fail(where_, "preparing the look-up of file stamps", error);
        }
    }
    QSqlQuery& lookup = *storedStamps_;
    const auto readStamps = [&](std::size_t first) {
        while (lookup.next()) {
            const std::size_t at = first + lookup.value(0).toUInt();
            if (at >= named.size() || at < first) continue;  // the padding
            FileStamp& stamp = stored[at].emplace();
            stamp.ModifiedNs = lookup.value(1).toLongLong();
            stamp.Size = lookup.value(2).toLongLong();
            stamp.Device = lookup.value(3).toLongLong();
            stamp.Inode = lookup.value(4).toLongLong();
        }
    };
    const std::string doing = "reading the stamps of " + std::to_string(named.size()) + " files";
    if (postgres_) {
        std::vector<QVariant> paths, links;
        for (const Named& file : named) {
            paths.push_back(file.Text);
            links.push_back(file.LinkText);
        }
        const QString pathArray = TextArray(paths), linkArray = TextArray(links);
        RetryWhileBusy([&] {
            BindAt(lookup, 0, pathArray);
            BindAt(lookup, 1, linkArray);
            if (!lookup.exec()) Fail(where_, doing, lookup.lastError());
            readStamps(0);
            if (lookup.lastError().isValid()) Fail(where_, doing, lookup.lastError());
            lookup.finish();
        });
    }
    for (std::size_t first = 0; !postgres_ && first < named.size(); first += StampLookupWidth) {
        RetryWhileBusy([&] {
            for (std::size_t k = 0; k < std::size_t(StampLookupWidth); ++k) {
                const Named& file = named[first + k < named.size() ? first + k : first];
                BindAt(lookup, int(2 * k), file.Text);
                BindAt(lookup, int(2 * k + 1), file.LinkText);
            }
            if (!lookup.exec()) Fail(where_, doing, lookup.lastError());
            readStamps(first);
            if (lookup.lastError().isValid()) Fail(where_, doing, lookup.lastError());
            // An open statement would hold SQLite's read snapshot against the writers.
            lookup.finish();
        });
    }
    for (std::size_t i = 0; i < named.size(); ++i) {
        if (!stored[i]) continue;
        const std::optional<FileStamp> now = files[i].Now ? files[i].Now : StampOfPath(named[i].Canonical);
        if (now && *now == *stored[i]) unchanged[i] = std::move(named[i].Canonical);
    }
    return unchanged;
}

std::vector<RecordProblem> PatientIndex::RecordUnchanged(const std::vector<std::string>& canonicalPaths,
                                                         const std::string& writtenAtUtc) {
    const QVariant written = TextValue(texts_, writtenAtUtc);
    std::vector<QVariant> texts;
    texts.reserve(canonicalPaths.size());
    for (const std::string& path : canonicalPaths) texts.push_back(TextValue(texts_, IndexTextOfPath(path)));
    const auto statement = [](int rows) -> QString {
        // PostgreSQL: every file of a range at once, their paths as a text array.
        if (rows == 0)
            return R"(UPDATE "KESTOData" SET "WrittenAt" = )" + TextParameter(Placeholder(0)) +
                   R"( WHERE "FilePath" = ANY(CAST()" + Placeholder(1) + " AS text[]))";
        QStringList marks;
        for (int r = 1; r <= rows; ++r) marks << TextParameter(Placeholder(r));
        return R"(UPDATE "KESTOData" SET "WrittenAt" = )" + TextParameter(Placeholder(0)) +
               R"( WHERE "FilePath" IN ()" + marks.join(", ") + ")";
    };
    const auto prepared = [&](QSqlDatabase& db, std::unique_ptr<QSqlQuery>& query, int rows) -> QSqlQuery& {
        if (!query) {
            query = std::make_unique<QSqlQuery>(db);
            if (!query->prepare(statement(rows))) {
                const QSqlError error = query->lastError();
                query.reset();
                Fail(where_, "preparing the update", error);
            }
        }
        return *query;
    };
    return RecordEach(
               canonicalPaths.size(), [&](std::size_t i) { return canonicalPaths[i]; },
               [&](QSqlDatabase& db, std::size_t first, std::size_t last) {
                   const auto run = [&](QSqlQuery& touch, std::size_t from, int rows) {
                       BindAt(touch, 0, written);
                       for (int r = 0; r < rows; ++r) BindAt(touch, r + 1, texts[from + std::size_t(r)]);
                       if (!touch.exec())
                           Fail(where_,
                                rows > 1 ? "recording " + std::to_string(rows) + " files"
                                         : "recording \"" + PathForDisplay(canonicalPaths[from]) + "\"",
                                touch.lastError());
                   };
                   std::size_t at = first;
                   if (postgres_ && last - first > 1) {
                       // One statement for the whole range: a round trip to the server for every few
                       // rows was most of a run over unchanged files.
                       QSqlQuery& touch = prepared(db, touchAll_, 0);
                       BindAt(touch, 0, written);
                       const std::vector<QVariant> range(texts.begin() + std::ptrdiff_t(first),
                                                         texts.begin() + std::ptrdiff_t(last));
                       BindAt(touch, 1, TextArray(range));
                       if (!touch.exec())
                           Fail(where_, "recording " + std::to_string(last - first) + " files",
                                touch.lastError());
                       at = last;
                   }
                   for (; at + UpsertWidth <= last; at += UpsertWidth)
                       run(prepared(db, touchMany_, UpsertWidth), at, UpsertWidth);
                   for (; at < last; ++at) run(prepared(db, touch_, 1), at, 1);
                   return std::size_t{0};
               })
        .Problems;
}

void PatientIndex::MergeThroughCopy(QSqlDatabase& db, const QString& table,
                                    const std::vector<QString>& columns, const CopyRows& rows,
                                    const std::string& doing) {
    // A table of the session's own, made on first use (and again after a rollback took it away),
    // emptied once its rows are merged.
    const QString batch = R"(pg_temp.")" + table + R"(Batch")";
    QStringList names, updates;
    for (const QString& c : columns) {
        names << '"' + c + '"';
        if (c != "FilePath") updates << QString(R"("%1" = excluded."%1")").arg(c);
    }
    const QString list = names.join(", ");
    QSqlError error;
    // Rows of files new to the table (a first run over a folder) go straight in, at half the cost of
    // the merge. The first batch that meets a row already there (or fails for any reason) is undone to
    // its savepoint and merged, and so is every later batch of the run.
    if (!mergeOnly_.contains(table.toStdString())) {
        Exec(db, "SAVEPOINT kesto_direct_copy", where_, doing);
        const bool copied = CopyIntoTable(db, "COPY \"" + table + "\"(" + list + ") FROM STDIN", rows, error);
        Exec(db, copied ? "RELEASE SAVEPOINT kesto_direct_copy" : "ROLLBACK TO SAVEPOINT kesto_direct_copy",
             where_, doing);
        if (copied) return;
        mergeOnly_.insert(table.toStdString());
    }
    Exec(db, "CREATE TEMPORARY TABLE IF NOT EXISTS " + batch + R"( (LIKE ")" + table + R"("))", where_,
         doing);
    if (!CopyIntoTable(db, "COPY " + batch + "(" + list + ") FROM STDIN", rows, error))
        Fail(where_, doing, error);
    Exec(db,
         "INSERT INTO \"" + table + "\"(" + list + ") SELECT " + list + " FROM " + batch +
             " ON CONFLICT (\"FilePath\") DO UPDATE SET " + updates.join(", "),
         where_, doing);
    // Not DELETE: nothing vacuums a temporary table, and a scan would read every deleted row again.
    Exec(db, "TRUNCATE " + batch, where_, doing);
}

RecordedBatch PatientIndex::RecordEach(
    std::size_t count, const std::function<std::string(std::size_t)>& pathOf,
    const std::function<std::size_t(QSqlDatabase&, std::size_t, std::size_t)>& recordRange) {
    RecordedBatch recorded;
    if (count == 0) return recorded;
    if (count > 1 && !postgres_ && !writesMany_) {
        // A statement that writes many rows keeps what its pages held, to undo it alone should it
        // fail; past a few dozen pages SQLite spills that to a temporary file, written and thrown away
        // for every statement. In memory it is a few hundred kilobytes; the database file and its
        // log are written as before, so a crash still loses at most the batch being written.
        QSqlDatabase db = Connection(connection_);
        Exec(db, "PRAGMA temp_store = MEMORY", where_, "setting up");
        writesMany_ = true;
    }
    try {
        // A busy database runs the work again, and the count with it.
        InTransaction([&](QSqlDatabase& db) { recorded.VersionsKept = recordRange(db, 0, count); });
        return recorded;
    } catch (const DatabaseError& e) {
        // A database that stayed busy refuses no row in particular: the caller hears of it.
        if (e.Busy) throw;
        recorded.VersionsKept = 0;
        if (count == 1) {
            recorded.Problems.push_back({pathOf(0), e.what()});
            return recorded;
        }
    }
    // The database refused a row and the whole batch was rolled back: each row on its own now, so
    // that only the refused ones stay out.
    for (std::size_t i = 0; i < count; ++i) {
        try {
            std::size_t kept = 0;
            InTransaction([&](QSqlDatabase& db) { kept = recordRange(db, i, i + 1); });
            recorded.VersionsKept += kept;
        } catch (const DatabaseError& e) {
            if (e.Busy) throw;
            recorded.Problems.push_back({pathOf(i), e.what()});
        }
    }
    return recorded;
}

bool PatientIndex::MayChangeSearchIndexes(QSqlDatabase& db) const {
    if (readOnly_) return false;
    // On PostgreSQL only the table's owner (or a member of its role) may drop or make its indexes: a
    // workstation's role that may only read and write rows leaves them as they are.
    return !postgres_ ||
           ValueOf(
               db,
               R"(SELECT pg_has_role(relowner, 'USAGE') FROM pg_class WHERE oid = to_regclass('"KESTOData"'))",
               where_, "looking up who owns the index")
               .toBool();
}

bool PatientIndex::DeferSearchIndexes() {
    QSqlDatabase db = Connection(connection_);
    if (!MayChangeSearchIndexes(db)) return false;
    bool deferred = false;
    InTransaction([&](QSqlDatabase& writing) {
        deferred = !MissingSearchIndexes(writing).empty();
        if (deferred ||
            ValueOf(writing, R"(SELECT EXISTS (SELECT 1 FROM "KESTOData"))", where_, "setting up the run")
                .toBool())
            return;
        for (const SearchIndex& index : SearchIndexes(postgres_))
            Exec(writing, "DROP INDEX IF EXISTS \"" + index.Name + '"', where_, "setting up the run");
        deferred = true;
    });
    return deferred;
}

std::vector<QString> PatientIndex::MissingSearchIndexes(QSqlDatabase& db) const {
    const std::string doing = "looking for the search indexes";
    QSqlQuery query(db);
    query.setForwardOnly(true);
    // PostgreSQL: the index as the table's name finds it, on the search path.
    if (!query.prepare(postgres_
                           ? "SELECT 1 WHERE to_regclass(" + TextParameter(Placeholder(0)) + ") IS NOT NULL"
                           : "SELECT 1 FROM sqlite_master WHERE type = 'index' AND name = " + Placeholder(0)))
        Fail(where_, doing, query.lastError());
    std::vector<QString> missing;
    for (const SearchIndex& index : SearchIndexes(postgres_)) {
        BindAt(query, 0, postgres_ ? '"' + index.Name + '"' : index.Name);
        if (!query.exec()) Fail(where_, doing, query.lastError());
        if (!query.next()) missing.push_back(index.Statement);
        if (query.lastError().isValid()) Fail(where_, doing, query.lastError());
        query.finish();
    }
    return missing;
}

void PatientIndex::BuildSearchIndexes() {
    QSqlDatabase db = Connection(connection_);
    if (!MayChangeSearchIndexes(db) || MissingSearchIndexes(db).empty()) return;
    const auto build = [&] {
        InTransaction([&](QSqlDatabase& writing) {
            if (postgres_)
                Exec(writing, PostgresSchemaLock(), where_,
                     "waiting for another workstation's search indexes");
            for (const QString& statement : MissingSearchIndexes(writing))
                Exec(writing, statement, where_, "building the search indexes");
        });
    };
    if (postgres_) return build();
    // The keys are sorted in temporary files, on a few threads: sorted in memory (as a run that writes
    // many rows sets up) a million keys would take a hundred megabytes and many times as long.
    const auto sortIn = [&](const char* store, int threads) {
        Exec(db, QString("PRAGMA temp_store = %1").arg(store), where_, "setting up the search indexes");
        Exec(db, QString("PRAGMA threads = %1").arg(threads), where_, "setting up the search indexes");
    };
    sortIn("FILE", 4);
    std::exception_ptr failure;
    try {
        build();
    } catch (...) {
        failure = std::current_exception();
    }
    sortIn(writesMany_ ? "MEMORY" : "DEFAULT", 0);
    if (failure) std::rethrow_exception(failure);
}

std::vector<RecordProblem> PatientIndex::RecordMany(const std::vector<IndexEntry>& entries,
                                                    const std::string& writtenAtUtc) {
    const QString written = Q(writtenAtUtc);
    std::vector<QString> indexPaths;
    indexPaths.reserve(entries.size());
    for (const IndexEntry& e : entries) indexPaths.push_back(Q(IndexTextOfPath(e.FilePath)));
    return RecordEach(
               entries.size(), [&](std::size_t i) { return entries[i].FilePath; },
               [&](QSqlDatabase& db, std::size_t first, std::size_t last) {
                   std::vector<RowToWrite> rows;
                   rows.reserve(last - first);
                   for (std::size_t i = first; i < last; ++i) rows.push_back({entries[i], indexPaths[i]});
                   RecordRowsInTransaction(db, rows, written);
                   return std::size_t{0};
               })
        .Problems;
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

bool RecordSavedSubject(const std::string& startFolder, const std::string& filePath,
                        const SubjectRecord& record, const VersionStamp& stamp) {
    try {
        PatientIndex index(ReadIndexSettings(IniPathInFolder(startFolder)));
        return index.RecordWithVersion(EntryFromRecord(filePath, record), record, stamp);
    } catch (const std::exception& e) {
        throw std::runtime_error(std::string(e.what()) +
                                 "\n\nThe file was saved, but the patient index did not record it, so this "
                                 "version of it was not recorded either.");
    }
}

bool RecordSavedSubject(const std::string& startFolder, const std::string& filePath,
                        const SubjectRecord& record, VersionKind kind) {
    return RecordSavedSubject(startFolder, filePath, record, StampNow(kind));
}

bool RecordSavedSubject(const std::string& startFolder, const std::string& filePath,
                        const SubjectRecord& record, const std::string& writtenAtUtc) {
    return RecordSavedSubject(startFolder, filePath, record, StampAt(VersionKind::Save, writtenAtUtc));
}
