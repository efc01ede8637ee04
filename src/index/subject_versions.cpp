// The versions the patient index keeps of each subject file: keeping one beside its row, listing,
// reading one back and forgetting a file's.
#include "index/patient_index.h"

#include "core/record_changes.h"
#include "index/index_file_path.h"
#include "index/index_schema.h"
#include "index/index_sql.h"

#include <QByteArray>
#include <QSqlQuery>
#include <QVariant>

#include <algorithm>
#include <cstring>

using namespace index_sql;

namespace {

QByteArray BlobOf(const SubjectRecord& record) {
    return QByteArray(reinterpret_cast<const char*>(&record), static_cast<qsizetype>(sizeof record));
}

// A version's path as "FilePath" holds it, the same spelling as the file's row.
QString IndexPathOf(const std::string& filePath) {
    return Q(IndexTextOfPath(AbsoluteCleanPath(filePath)));
}

QString LatestVersionStatement() {
    return R"(SELECT "Content" FROM "KESTOVersions" WHERE "FilePath" = ?)"
           R"( ORDER BY "SavedAt" DESC, "ID" DESC LIMIT 1)";
}

QString InsertVersionStatement() {
    return R"(INSERT INTO "KESTOVersions"("FilePath", "SavedAt", "SavedBy", "SavedOn", "ProgramVersion", "Kind",)"
           R"( "Content", "ContentHash", "Changes") VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?))";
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

// Prepares a statement once for the connection's life.
QSqlQuery& Prepared(std::unique_ptr<QSqlQuery>& statement, QSqlDatabase& db, const QString& text,
                    const std::string& where) {
    if (!statement) {
        statement = std::make_unique<QSqlQuery>(db);
        if (!statement->prepare(text)) {
            const QSqlError error = statement->lastError();
            statement.reset();
            Fail(where, "preparing the versions", error);
        }
    }
    return *statement;
}

}  // namespace

bool PatientIndex::KeepVersionInTransaction(QSqlDatabase& db, const std::string& indexPath,
                                            const SubjectRecord& content, const VersionStamp& stamp) {
    const auto doing = [&] {
        return "keeping a version of \"" + PathForDisplay(PathOfIndexText(indexPath)) + "\"";
    };
    QSqlQuery& latest = Prepared(latestVersion_, db, LatestVersionStatement(), where_);
    latest.bindValue(0, Q(indexPath));
    if (!latest.exec()) Fail(where_, doing(), latest.lastError());
    std::optional<SubjectRecord> previous;
    if (latest.next()) {
        const QByteArray bytes = latest.value(0).toByteArray();
        SubjectRecord record{};
        std::memcpy(&record, bytes.constData(),
                    std::min(static_cast<std::size_t>(bytes.size()), sizeof record));
        // The same bytes again are no new version (a short, damaged row never matches).
        if (bytes.size() == static_cast<qsizetype>(sizeof record) &&
            std::memcmp(&record, &content, sizeof record) == 0) {
            latest.finish();
            return false;
        }
        previous = record;
    }
    if (latest.lastError().isValid()) Fail(where_, doing(), latest.lastError());
    latest.finish();

    if (!insertVersion_) insertStamp_.reset();  // a new statement has nothing bound yet
    QSqlQuery& insert = Prepared(insertVersion_, db, InsertVersionStatement(), where_);
    insert.bindValue(0, Q(indexPath));
    // A batch shares one stamp: its values stay bound from one version to the next (binding is a
    // good part of the cost of keeping a version).
    if (!insertStamp_ || insertStamp_->SavedAt != stamp.SavedAt || insertStamp_->SavedBy != stamp.SavedBy ||
        insertStamp_->SavedOn != stamp.SavedOn || insertStamp_->ProgramVersion != stamp.ProgramVersion ||
        insertStamp_->Kind != stamp.Kind) {
        insert.bindValue(1, Q(stamp.SavedAt));
        insert.bindValue(2, Q(stamp.SavedBy));
        insert.bindValue(3, Q(stamp.SavedOn));
        insert.bindValue(4, Q(stamp.ProgramVersion));
        insert.bindValue(5, Q(std::string(VersionKindName(stamp.Kind))));
        insertStamp_ = stamp;
    }
    insert.bindValue(6, BlobOf(content));
    insert.bindValue(7, Q(Sha256Hex(BytesOfRecord(content))));
    insert.bindValue(8, Q(ChangesText(previous, content)));
    if (!insert.exec()) Fail(where_, doing(), insert.lastError());
    return true;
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
    return RecordEach(
        entries.size(), [&](std::size_t i) { return entries[i].Entry.FilePath; },
        [&](QSqlDatabase& db, std::size_t i) {
            // The row first: on PostgreSQL its lock makes a second workstation saving the same file
            // wait here, and then see this version as the latest.
            RecordInTransaction(db, entries[i].Entry, written);
            return KeepVersionInTransaction(db, IndexTextOfPath(entries[i].Entry.FilePath),
                                            entries[i].Content, stamp);
        });
}

bool PatientIndex::KeepVersion(const std::string& filePath, const SubjectRecord& content,
                               const VersionStamp& stamp) {
    bool kept = false;
    const std::string indexPath = S(IndexPathOf(filePath));
    InTransaction([&](QSqlDatabase& db) { kept = KeepVersionInTransaction(db, indexPath, content, stamp); });
    return kept;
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
    QSqlDatabase db = QSqlDatabase::database(Q(connection_), false);
    // Deleted pages are overwritten with zeros instead of being left as they were in the file.
    if (!postgres_) Exec(db, "PRAGMA secure_delete = ON", where_, "setting up the erasure");
    std::size_t deleted = 0;
    const QString path = IndexPathOf(filePath);
    InTransaction([&](QSqlDatabase& transaction) {
        QSqlQuery remove(transaction);
        if (!remove.prepare(R"(DELETE FROM "KESTOVersions" WHERE "FilePath" = ?)"))
            Fail(where_, "preparing the erasure", remove.lastError());
        remove.addBindValue(path);
        if (!remove.exec())
            Fail(where_, "deleting the versions of \"" + PathForDisplay(filePath) + "\"", remove.lastError());
        deleted = static_cast<std::size_t>(std::max(remove.numRowsAffected(), 0));
    });
    if (!postgres_) {
        // The write-ahead log still holds the pages as they were before: write it back into the
        // database file and empty it. Readers that hold an older snapshot may keep part of it for
        // now; SQLite writes the rest back at its next checkpoint.
        QSqlQuery checkpoint(db);
        checkpoint.exec("PRAGMA wal_checkpoint(TRUNCATE)");
        checkpoint.finish();
    }
    return deleted;
}
