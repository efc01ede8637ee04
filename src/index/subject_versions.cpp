// The versions the patient index keeps of each subject file: keeping one beside its row, listing,
// reading one back and forgetting a file's.
#include "index/patient_index.h"

#include "core/record_changes.h"
#include "files/file_system.h"
#include "files/subject_file.h"
#include "index/file_stamp.h"
#include "index/index_file_path.h"
#include "index/index_schema.h"
#include "index/index_sql.h"
#include "index/pq_driver.h"

#include <QByteArray>
#include <QHash>
#include <QSqlQuery>
#include <QStringList>
#include <QVariant>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <exception>
#include <filesystem>
#include <functional>
#include <system_error>
#include <thread>
#include <vector>

using namespace index_sql;

namespace {

QByteArray BlobOf(const SubjectRecord& record) {
    return QByteArray(reinterpret_cast<const char*>(&record), static_cast<qsizetype>(sizeof record));
}

// A version's path as "FilePath" holds it, the same spelling as the file's row (links resolved).
QString IndexPathOf(const std::string& filePath) {
    return Q(IndexTextOfPath(CanonicalPath(filePath)));
}

// How many files one lookup of latest versions names: a batch of kesto-cli index takes a few of them
// instead of one statement per file. A shorter list is padded with its first file.
constexpr int LatestLookupWidth = 500;

// The content of the latest version of one file (:v0), none when it has none.
QString LatestOfOneStatement() {
    return R"(SELECT "Content" FROM "KESTOVersions" WHERE "FilePath" = )" + TextParameter(Placeholder(0)) +
           R"( ORDER BY "SavedAt" DESC, "ID" DESC LIMIT 1)";
}

// The same for LatestLookupWidth files at once: each file's position in the list and the content of
// its latest version (NULL when it has none); one index seek per file, as for one.
QString LatestOfManyStatement() {
    QStringList files;
    for (int i = 0; i < LatestLookupWidth; ++i)
        files << QString("(%1, %2)").arg(i).arg(TextParameter(Placeholder(i)));
    return R"(SELECT p.column1, (SELECT w."Content" FROM "KESTOVersions" AS w WHERE w."FilePath" = p.column2)"
           R"( ORDER BY w."SavedAt" DESC, w."ID" DESC LIMIT 1) FROM (VALUES )" +
           files.join(", ") + ") AS p";
}

// How many versions one insert writes when a list keeps many: one statement per version costs about
// as much again as the row it writes (the statement's own transaction, and the list of kinds that the
// table's check is tested against, made anew for each statement).
constexpr int InsertWidth = 50;
constexpr int VersionValues = 9;  // the values of one version, in the order of the statement's columns

// Inserts `rows` versions, the values of row r at Placeholder(VersionValues * r + column).
QString InsertVersionsStatement(int rows) {
    QStringList tuples;
    for (int r = 0; r < rows; ++r) {
        QStringList values;
        // Every value is a text but the content.
        for (int c = 0; c < VersionValues; ++c) {
            const QString mark = Placeholder(VersionValues * r + c);
            values << (c == 6 ? mark : TextParameter(mark));
        }
        tuples << "(" + values.join(", ") + ")";
    }
    return R"(INSERT INTO "KESTOVersions"("FilePath", "SavedAt", "SavedBy", "SavedOn", "ProgramVersion", "Kind",)"
           R"( "Content", "ContentHash", "Changes") VALUES )" +
           tuples.join(", ");
}

SubjectVersion VersionOfRow(const QSqlQuery& query) {
    SubjectVersion v;
    v.Id = query.value(0).toLongLong();
    v.FilePath = PathOfIndexText(S(query.value(1).toString()));
    v.SavedAt = S(query.value(2).toString());
    v.SavedBy = S(query.value(3).toString());
    v.SavedOn = S(query.value(4).toString());
    v.ProgramVersion = S(query.value(5).toString());
    v.Kind = S(query.value(6).toString());
    const QByteArray content = query.value(7).toByteArray();
    v.Content.assign(content.constData(), static_cast<std::size_t>(content.size()));
    v.ContentHash = S(query.value(8).toString());
    v.Changes = S(query.value(9).toString());
    return v;
}

// Prepares a statement once for the connection's life (its text is made only then: the widest run to
// thousands of characters).
QSqlQuery& Prepared(std::unique_ptr<QSqlQuery>& statement, QSqlDatabase& db,
                    const std::function<QString()>& text, const std::string& where) {
    if (!statement) {
        statement = std::make_unique<QSqlQuery>(db);
        if (!statement->prepare(text())) {
            const QSqlError error = statement->lastError();
            statement.reset();
            Fail(where, "preparing the versions", error);
        }
    }
    return *statement;
}

// A content that a list keeps as a new version: its position in the list, its bytes, the content it
// follows (none for a file's first version), and its hash and changes once worked out.
struct NewVersion {
    std::size_t At;
    QByteArray Content;
    std::optional<SubjectRecord> Previous;
    QVariant Hash;  // bound as index_sql::TextValue gives them
    QVariant Changes;
};

// Runs work(0) ... work(count - 1), shared out among a few threads when there are enough items for it
// to pay; each item is worked on by one thread. A failure of any item is thrown once all are done.
void ForEachInParallel(std::size_t count, const std::function<void(std::size_t)>& work) {
    constexpr std::size_t ItemsPerThread = 200;
    constexpr std::size_t MostThreads = 4;
    const std::size_t cores = std::max(1u, std::thread::hardware_concurrency());
    const std::size_t threads = std::min({MostThreads, cores, count / ItemsPerThread});
    if (threads <= 1) {
        for (std::size_t i = 0; i < count; ++i) work(i);
        return;
    }
    std::vector<std::exception_ptr> failures(threads);
    const auto share = [&](std::size_t t) {
        try {
            for (std::size_t i = t * count / threads; i < (t + 1) * count / threads; ++i) work(i);
        } catch (...) {
            failures[t] = std::current_exception();
        }
    };
    {
        std::vector<std::jthread> helpers;
        for (std::size_t t = 1; t < threads; ++t) helpers.emplace_back(share, t);
        share(0);
    }  // the helpers are joined here
    for (const std::exception_ptr& failure : failures)
        if (failure) std::rethrow_exception(failure);
}

// The file of an entry read again when it is no longer the file that was read (its stamp differs),
// until it holds still; none when it is unchanged. A file that keeps changing, or that can no longer
// be read, is refused (as a database refusal: RecordEach then records the other files without it).
std::optional<VersionedEntry> ReadAgainIfChanged(const VersionedEntry& entry) {
    constexpr int Attempts = 3;
    std::optional<VersionedEntry> fresh;
    const FileStamp* read = &*entry.Entry.Stamp;
    for (int attempt = 0; attempt < Attempts; ++attempt) {
        const std::optional<FileStamp> now = StampOfPath(entry.Entry.FilePath);
        if (now && *now == *read) return fresh;
        try {
            fresh = ReadVersionedEntry(entry.Entry.FilePath);
        } catch (const SubjectFileError& e) {
            throw DatabaseError(std::string(e.what()) + " (it changed while it was being recorded)", "",
                                false);
        }
        fresh->Entry.LinkPath = entry.Entry.LinkPath;
        read = &*fresh->Entry.Stamp;
    }
    throw DatabaseError("\"" + PathForDisplay(entry.Entry.FilePath) +
                            "\" kept changing while it was being recorded; it was not recorded",
                        "", false);
}

// PostgreSQL: one transaction at a time compares a file's content with its latest version and keeps
// it, so two workstations saving one file never keep the same content twice. The lock is an advisory
// one on a hash of the file's path (a row lock finds no row at a file's first save), held to the end
// of the transaction; the key pair's first half keeps it apart from other advisory locks. The hash
// falls into one of a few buckets: each lock takes a slot of the server's shared lock table, which a
// batch of thousands of files must not fill, and two files sharing a bucket only wait for each other.
// SQLite's write transaction holds the whole database already.
void LockFilesForVersions(QSqlDatabase& db, const std::vector<QString>& indexPaths,
                          const std::string& where) {
    constexpr int FileLockClass = 0x4B535146;  // "KSQF"
    constexpr std::uint32_t Buckets = 64;
    std::vector<int> keys;
    keys.reserve(indexPaths.size());
    for (const QString& path : indexPaths) {
        // FNV-1a of the path's UTF-8: the same number on every workstation.
        std::uint32_t hash = 2166136261u;
        for (const char c : path.toUtf8()) hash = (hash ^ static_cast<unsigned char>(c)) * 16777619u;
        keys.push_back(static_cast<int>(hash % Buckets));
    }
    // Always taken in the same order, so that two batches never wait for each other's.
    std::sort(keys.begin(), keys.end());
    keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
    constexpr std::size_t Width = 100;
    for (std::size_t first = 0; first < keys.size(); first += Width) {
        const std::size_t count = std::min(Width, keys.size() - first);
        QStringList marks;
        for (std::size_t k = 0; k < count; ++k) marks << "(CAST(? AS integer))";
        QSqlQuery lock(db);
        if (!lock.prepare("SELECT pg_advisory_xact_lock(" + QString::number(FileLockClass) +
                          ", k.column1) FROM (VALUES " + marks.join(", ") + ") AS k"))
            Fail(where, "preparing the versions", lock.lastError());
        for (std::size_t k = 0; k < count; ++k) lock.addBindValue(keys[first + k]);
        if (!lock.exec())
            Fail(where, "waiting for another workstation's save of the same file", lock.lastError());
        lock.finish();
    }
}

}  // namespace

std::size_t PatientIndex::KeepVersionsInTransaction(QSqlDatabase& db,
                                                    const std::vector<PendingVersion>& pending,
                                                    const VersionStamp& stamp) {
    if (pending.empty()) return 0;
    const auto doing = [&] {
        if (pending.size() > 1)
            return "reading the latest versions of " + std::to_string(pending.size()) + " files";
        return "keeping a version of \"" + PathForDisplay(PathOfIndexText(S(pending[0].IndexPath))) + "\"";
    };

    if (postgres_) {
        std::vector<QString> paths;
        paths.reserve(pending.size());
        for (const PendingVersion& version : pending) paths.push_back(version.IndexPath);
        LockFilesForVersions(db, paths, where_);
    }

    // The content of each file's latest version, by position in `pending`.
    std::vector<std::optional<QByteArray>> latest(pending.size());
    const auto read = [&](QSqlQuery& lookup, bool positioned, std::size_t first) {
        if (!lookup.exec()) Fail(where_, doing(), lookup.lastError());
        while (lookup.next()) {
            // The padding of a short list lies past its end.
            const std::size_t at = first + (positioned ? lookup.value(0).toUInt() : 0);
            const QVariant content = lookup.value(positioned ? 1 : 0);
            if (at < pending.size() && !content.isNull()) latest[at] = content.toByteArray();
        }
        if (lookup.lastError().isValid()) Fail(where_, doing(), lookup.lastError());
        lookup.finish();
    };
    if (pending.size() == 1) {
        QSqlQuery& lookup = Prepared(latestOfOne_, db, LatestOfOneStatement, where_);
        BindAt(lookup, 0, TextValue(texts_, pending[0].IndexPath));
        read(lookup, false, 0);
    } else {
        QSqlQuery& lookup = Prepared(latestOfMany_, db, LatestOfManyStatement, where_);
        for (std::size_t first = 0; first < pending.size(); first += LatestLookupWidth) {
            for (std::size_t k = 0; k < std::size_t(LatestLookupWidth); ++k) {
                const std::size_t at = first + k < pending.size() ? first + k : first;
                BindAt(lookup, int(k), TextValue(texts_, pending[at].IndexPath));
            }
            read(lookup, true, first);
        }
    }

    // Which contents are new, each with the one it follows. A file named again in the same list is
    // compared with what the list kept of it before.
    std::vector<NewVersion> kept;
    QHash<QString, QByteArray> keptHere;
    for (std::size_t i = 0; i < pending.size(); ++i) {
        const PendingVersion& version = pending[i];
        QByteArray content = BlobOf(version.Content);
        const auto earlier = keptHere.constFind(version.IndexPath);
        const std::optional<QByteArray>& before =
            earlier != keptHere.cend() ? std::optional(*earlier) : latest[i];
        NewVersion found{i, content, std::nullopt, {}, {}};
        if (before) {
            // The same bytes again are no new version (a short, damaged row never matches).
            if (*before == content) continue;
            SubjectRecord record{};
            std::memcpy(&record, before->constData(),
                        std::min(static_cast<std::size_t>(before->size()), sizeof record));
            found.Previous = record;
        }
        keptHere.insert(version.IndexPath, content);
        kept.push_back(std::move(found));
    }

    // The hash and the changes, worked out only for the versions kept, are most of what keeping one
    // costs besides the database: a large batch shares them out among a few threads.
    ForEachInParallel(kept.size(), [&](std::size_t k) {
        NewVersion& version = kept[k];
        const SubjectRecord& content = pending[version.At].Content;
        version.Hash = TextValue(texts_, Sha256Hex(BytesOfRecord(content)));
        version.Changes = TextValue(texts_, ChangesText(version.Previous, content));
    });

    // Inserts kept[first, first + rows) through a statement for that many, whose stamp stays bound
    // from one use to the next while it is the same (binding is a good part of keeping a version).
    const auto insert = [&](std::unique_ptr<QSqlQuery>& statement, std::optional<VersionStamp>& bound,
                            std::size_t first, int rows) {
        if (!statement) bound.reset();  // a new statement has nothing bound yet
        QSqlQuery& query = Prepared(
            statement, db, [&] { return InsertVersionsStatement(rows); }, where_);
        const bool sameStamp = bound && bound->SavedAt == stamp.SavedAt && bound->SavedBy == stamp.SavedBy &&
                               bound->SavedOn == stamp.SavedOn &&
                               bound->ProgramVersion == stamp.ProgramVersion && bound->Kind == stamp.Kind;
        const QVariant stampValues[] = {TextValue(texts_, stamp.SavedAt), TextValue(texts_, stamp.SavedBy),
                                        TextValue(texts_, stamp.SavedOn),
                                        TextValue(texts_, stamp.ProgramVersion),
                                        TextValue(texts_, std::string(VersionKindName(stamp.Kind)))};
        for (int r = 0; r < rows; ++r) {
            const NewVersion& version = kept[first + std::size_t(r)];
            const int at = VersionValues * r;
            BindAt(query, at, TextValue(texts_, pending[version.At].IndexPath));
            if (!sameStamp)
                for (int c = 0; c < 5; ++c) BindAt(query, at + 1 + c, stampValues[c]);
            BindAt(query, at + 6, version.Content);
            BindAt(query, at + 7, version.Hash);
            BindAt(query, at + 8, version.Changes);
        }
        bound = stamp;
        if (!query.exec()) {
            const std::string what =
                rows == 1 ? "a version of \"" +
                                PathForDisplay(PathOfIndexText(S(pending[kept[first].At].IndexPath))) + "\""
                          : std::to_string(rows) + " versions";
            Fail(where_, "keeping " + what, query.lastError());
        }
    };
    std::size_t first = 0;
    if (postgres_ && kept.size() >= std::size_t(InsertWidth)) {
        // Straight into the table, in the order kept (the IDs follow it, as with the inserts).
        CopyRows copied;
        const QVariant stampValues[] = {TextValue(texts_, stamp.SavedAt), TextValue(texts_, stamp.SavedBy),
                                        TextValue(texts_, stamp.SavedOn),
                                        TextValue(texts_, stamp.ProgramVersion),
                                        TextValue(texts_, std::string(VersionKindName(stamp.Kind)))};
        for (const NewVersion& version : kept) {
            copied.Add(TextValue(texts_, pending[version.At].IndexPath));
            for (const QVariant& value : stampValues) copied.Add(value);
            copied.Add(version.Content);
            copied.Add(version.Hash);
            copied.Add(version.Changes);
            copied.EndRow();
        }
        QSqlError error;
        if (!CopyIntoTable(
                db,
                R"(COPY "KESTOVersions"("FilePath", "SavedAt", "SavedBy", "SavedOn", "ProgramVersion",)"
                R"( "Kind", "Content", "ContentHash", "Changes") FROM STDIN)",
                copied, error))
            Fail(where_, "keeping " + std::to_string(kept.size()) + " versions", error);
        first = kept.size();
    }
    for (; first + InsertWidth <= kept.size(); first += InsertWidth)
        insert(insertVersions_, insertsStamp_, first, InsertWidth);
    for (; first < kept.size(); ++first) insert(insertVersion_, insertStamp_, first, 1);
    return kept.size();
}

bool PatientIndex::RecordWithVersion(const IndexEntry& entry, const SubjectRecord& content,
                                     const VersionStamp& stamp) {
    const RecordedBatch recorded = RecordManyWithVersions({{entry, content}}, stamp);
    if (!recorded.Problems.empty()) throw std::runtime_error(recorded.Problems.front().Reason);
    return recorded.VersionsKept == 1;
}

RecordedBatch PatientIndex::RecordManyWithVersions(const std::vector<VersionedEntry>& entries,
                                                   const VersionStamp& stamp) {
    const QString written = Q(stamp.SavedAt);
    std::vector<QString> indexPaths;
    indexPaths.reserve(entries.size());
    for (const VersionedEntry& e : entries) indexPaths.push_back(Q(IndexTextOfPath(e.Entry.FilePath)));
    return RecordEach(
        entries.size(), [&](std::size_t i) { return entries[i].Entry.FilePath; },
        [&](QSqlDatabase& db, std::size_t first, std::size_t last) {
            // A file read some time ago may have been replaced since: looked at again now that the
            // transaction holds the database, and read again when it changed.
            std::vector<VersionedEntry> reread;
            reread.reserve(last - first);
            std::vector<const VersionedEntry*> current(last - first);
            for (std::size_t i = first; i < last; ++i) {
                current[i - first] = &entries[i];
                if (!entries[i].Entry.Stamp) continue;
                if (std::optional<VersionedEntry> fresh = ReadAgainIfChanged(entries[i])) {
                    reread.push_back(std::move(*fresh));
                    current[i - first] = &reread.back();
                }
            }
            // The rows first: on PostgreSQL their locks make a second workstation saving one of the
            // files wait here, and then see this version as the latest.
            std::vector<RowToWrite> rows;
            std::vector<PendingVersion> pending;
            rows.reserve(last - first);
            pending.reserve(last - first);
            for (std::size_t i = first; i < last; ++i) {
                rows.push_back({current[i - first]->Entry, indexPaths[i]});
                pending.push_back({indexPaths[i], current[i - first]->Content});
            }
            RecordRowsInTransaction(db, rows, written);
            return KeepVersionsInTransaction(db, pending, stamp);
        });
}

bool PatientIndex::KeepVersion(const std::string& filePath, const SubjectRecord& content,
                               const VersionStamp& stamp) {
    std::size_t kept = 0;
    const QString indexPath = IndexPathOf(filePath);
    InTransaction([&](QSqlDatabase& db) {
        kept = KeepVersionsInTransaction(db, {{indexPath, content}}, stamp);
    });
    return kept == 1;
}

std::vector<SubjectVersion> PatientIndex::ReadVersions(const QString& statement, const QVariant& value,
                                                       const std::string& doing) const {
    QSqlDatabase db = QSqlDatabase::database(Q(connection_), false);
    std::vector<SubjectVersion> versions;
    RetryWhileBusy([&] {
        versions.clear();
        QSqlQuery query(db);
        query.setForwardOnly(true);
        if (!query.prepare(statement)) Fail(where_, "preparing the versions", query.lastError());
        query.addBindValue(value);
        if (!query.exec()) Fail(where_, doing, query.lastError());
        while (query.next()) versions.push_back(VersionOfRow(query));
        if (query.lastError().isValid()) Fail(where_, doing, query.lastError());
    });
    return versions;
}

std::vector<SubjectVersion> PatientIndex::Versions(const std::string& filePath) const {
    return ReadVersions(
        QString("SELECT ") + VersionColumns +
            R"( FROM "KESTOVersions" WHERE "FilePath" = ? ORDER BY "SavedAt" DESC, "ID" DESC)",
        IndexPathOf(filePath), "reading the versions of \"" + PathForDisplay(filePath) + "\"");
}

std::optional<SubjectVersion> PatientIndex::VersionWithId(long long id) const {
    std::vector<SubjectVersion> found =
        ReadVersions(QString("SELECT ") + VersionColumns + R"( FROM "KESTOVersions" WHERE "ID" = ?)",
                     QVariant(id), "reading version " + std::to_string(id));
    if (found.empty()) return std::nullopt;
    return std::move(found.front());
}

std::size_t PatientIndex::ForgetVersions(const std::string& filePath) {
    return Forget(filePath).Deleted;
}

PatientIndex::Forgotten PatientIndex::Forget(const std::string& filePath) {
    QSqlDatabase db = QSqlDatabase::database(Q(connection_), false);
    // Deleted pages are overwritten with zeros instead of being left as they were in the file.
    if (!postgres_) Exec(db, "PRAGMA secure_delete = ON", where_, "setting up the erasure");
    Forgotten forgotten;
    // Under the file's own path, and under the path it was named by, where an older version recorded it.
    const QString path = IndexPathOf(filePath);
    const QString named = Q(IndexTextOfPath(AbsoluteCleanPath(filePath)));
    InTransaction([&](QSqlDatabase& transaction) {
        QSqlQuery remove(transaction);
        if (!remove.prepare(R"(DELETE FROM "KESTOVersions" WHERE "FilePath" = ? OR "FilePath" = ?)"))
            Fail(where_, "preparing the erasure", remove.lastError());
        remove.addBindValue(path);
        remove.addBindValue(named);
        if (!remove.exec())
            Fail(where_, "deleting the versions of \"" + PathForDisplay(filePath) + "\"", remove.lastError());
        forgotten.Deleted = static_cast<std::size_t>(std::max(remove.numRowsAffected(), 0));
    });
    if (!postgres_) {
        // The write-ahead log still holds the pages as they were before: write it back into the
        // database file and empty it. A program reading an older state of the index keeps the log
        // busy; it is tried for a while (each try waits as a busy statement does).
        constexpr int Attempts = 3;
        for (int attempt = 0; attempt < Attempts; ++attempt) {
            QSqlQuery checkpoint(db);
            const bool ran = checkpoint.exec("PRAGMA wal_checkpoint(TRUNCATE)") && checkpoint.next();
            const bool busy = !ran || checkpoint.value(0).toInt() != 0;
            checkpoint.finish();
            if (!busy) return forgotten;
        }
        forgotten.Lingering =
            "another program has the patient index " + where_ +
            " open and reads an older state of it, so the erased versions stay in the index's log file "
            "until it closes the index; the erasure completes then";
        return forgotten;
    }
    // PostgreSQL keeps deleted rows in the table's storage until the table is vacuumed, which its
    // owner (or a superuser, or the database's owner) may do.
    const QVariant may = ValueOf(
        db,
        R"(SELECT (SELECT rolsuper FROM pg_roles WHERE rolname = current_user) OR pg_has_role(c.relowner, 'USAGE'))"
        R"( OR pg_has_role((SELECT datdba FROM pg_database WHERE datname = current_database()), 'USAGE'))"
        R"( FROM pg_class AS c WHERE c.oid = to_regclass('"KESTOVersions"'))",
        where_, "reading the rights on the versions");
    const std::string vacuum = "VACUUM \"KESTOVersions\"";
    if (!may.toBool()) {
        forgotten.Lingering =
            "this database role may not vacuum the table \"KESTOVersions\" of the patient index " + where_ +
            ", so the deleted versions stay in the database's storage until its "
            "administrator runs " +
            vacuum;
        return forgotten;
    }
    QSqlQuery run(db);
    if (!run.exec(Q(vacuum))) {
        forgotten.Lingering = "the deleted versions stay in the database's storage until " + vacuum +
                              " runs on the patient index " + where_ +
                              ", which failed here: " + S(run.lastError().databaseText().section('\n', 0, 0));
    }
    return forgotten;
}

namespace {

// The file changed between the two reads of a restore: the restore starts afresh.
struct ChangedDuringRestore {};

std::optional<SubjectRecord> ContentIfAny(const std::string& filePath) {
    std::error_code error;
    if (!std::filesystem::exists(PathFromUtf8(filePath), error) && !error) return std::nullopt;
    return LoadSubjectFile(filePath);
}

bool SameBytes(const std::optional<SubjectRecord>& a, const std::optional<SubjectRecord>& b) {
    if (!a || !b) return a.has_value() == b.has_value();
    return std::memcmp(&*a, &*b, sizeof *a) == 0;
}

}  // namespace

void PatientIndex::RestoreInPlace(const std::string& filePath, const SubjectVersion& version,
                                  const std::function<void()>& replaceFile) {
    const SubjectRecord restored = RecordOfVersion(version);
    const QString indexPath = IndexPathOf(filePath);
    constexpr int Attempts = 5;
    for (int attempt = 1;; ++attempt) {
        try {
            InTransaction([&](QSqlDatabase& db) {
                // Read only now that the transaction holds the index: a save that wrote the file while
                // this waited is what the file holds, and is kept.
                const std::optional<SubjectRecord> current = ContentIfAny(filePath);
                if (current)
                    KeepVersionsInTransaction(db, {{indexPath, *current}}, StampNow(VersionKind::Index));
                // The row's stamp stays empty: the file is replaced after this, and the next history
                // reads its stamp from the file.
                IndexEntry entry = EntryFromRecord(filePath, restored);
                entry.Stamp.reset();
                if (entry.Details) entry.Details->FileModifiedAt.clear();
                RecordRowsInTransaction(db, {{entry, indexPath}}, Q(StampNow(VersionKind::Restore).SavedAt));
                KeepVersionsInTransaction(db, {{indexPath, restored}}, StampNow(VersionKind::Restore));
                // Once more just before the file is replaced: what another program wrote meanwhile
                // would otherwise be kept nowhere.
                if (!SameBytes(ContentIfAny(filePath), current)) throw ChangedDuringRestore{};
                replaceFile();
            });
            return;
        } catch (const ChangedDuringRestore&) {
            if (attempt == Attempts)
                throw std::runtime_error("\"" + PathForDisplay(filePath) +
                                         "\" kept changing while it was being restored, so it was left as "
                                         "it is; try again once it is no longer being written.");
        }
    }
}
