// The responses of FHIR servers that subject files were imported from: asking after one, recording one.
#include "index/patient_index.h"

#include "core/sha256.h"
#include "index/index_file_path.h"
#include "index/index_sql.h"

#include <QSqlQuery>
#include <QVariant>

using namespace index_sql;

namespace {

// Lookup and recording both hash through here, so a stored "ContentHash" and one asked after come
// from the same serialization of a record.
QString HashOf(const SubjectRecord& content) {
    return Q(Sha256Hex(BytesOfRecord(content)));
}

}  // namespace

// A response counts as imported when server and resource ID match and either the version ID or the
// content hash does. A new version number with unchanged content is therefore still found.
bool PatientIndex::WasImported(const ImportedFrom& from, const SubjectRecord& content) const {
    QSqlDatabase db = QSqlDatabase::database(Q(connection_), false);
    bool found = false;
    const std::string doing = "looking up QuestionnaireResponse/" + from.ResourceId;
    RetryWhileBusy([&] {
        QSqlQuery query(db);
        query.setForwardOnly(true);
        // The test against '' keeps two responses without a version ID from matching on that
        // alone; for them only the content hash decides.
        if (!query.prepare(R"(SELECT 1 FROM "KESTOImportedResponses" WHERE "Server" = ? AND "ResourceID" = ?)"
                           R"( AND (("VersionID" = ? AND "VersionID" <> '') OR "ContentHash" = ?) LIMIT 1)"))
            Fail(where_, doing, query.lastError());
        for (const QString& value : {Q(from.Server), Q(from.ResourceId), Q(from.VersionId), HashOf(content)})
            query.addBindValue(value);
        if (!query.exec()) Fail(where_, doing, query.lastError());
        found = query.next();
        // next() returns false both at the end of the rows and on a failed fetch; without this
        // check a failure would read as "not imported".
        if (query.lastError().isValid()) Fail(where_, doing, query.lastError());
    });
    return found;
}

void PatientIndex::RecordImported(const IndexEntry& entry, const SubjectRecord& content,
                                  const ImportedFrom& from, const VersionStamp& stamp) {
    // The same escaped text goes into the index row, the version and the import record, so all
    // three name the file alike.
    const QString indexPath = Q(IndexTextOfPath(entry.FilePath));
    InTransaction([&](QSqlDatabase& db) {
        RecordRowsInTransaction(db, {{entry, indexPath}}, Q(stamp.SavedAt));
        KeepVersionsInTransaction(db, {{indexPath, content}}, stamp);
        QSqlQuery insert(db);
        const std::string doing = "recording QuestionnaireResponse/" + from.ResourceId;
        // Another workstation's run may have recorded the same response a moment ago.
        if (!insert.prepare(R"(INSERT INTO "KESTOImportedResponses"("Server", "ResourceID", "VersionID",)"
                            R"( "ContentHash", "FilePath", "ImportedAt") VALUES (?, ?, ?, ?, ?, ?))"
                            R"( ON CONFLICT DO NOTHING)"))
            Fail(where_, doing, insert.lastError());
        for (const QString& value : {Q(from.Server), Q(from.ResourceId), Q(from.VersionId), HashOf(content),
                                     indexPath, Q(stamp.SavedAt)})
            insert.addBindValue(value);
        // On a conflict the earlier import row keeps its "FilePath" and "ImportedAt", while the
        // index row and version written above still stand.
        if (!insert.exec()) Fail(where_, doing, insert.lastError());
    });
}
