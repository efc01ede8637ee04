// The visits of one patient from the index: rows of one folded ID, brought up to date from their files,
// oldest first.
#include "index/patient_index.h"

#include "core/real_date.h"
#include "files/file_system.h"
#include "files/subject_file.h"
#include "index/file_stamp.h"
#include "index/index_file_path.h"
#include "index/index_schema.h"
#include "index/index_sql.h"

#include <QSqlQuery>
#include <QVariant>

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <tuple>

using namespace index_sql;

namespace {

// A row as VisitsStatement reads it: the first columns, then the history's (all empty in a row that
// an older version wrote, "Form" among them).
IndexEntry EntryOfRow(const QSqlQuery& query) {
    int column = 0;
    const auto next = [&] { return query.value(column++); };
    const auto text = [&] { return S(next().toString()); };
    IndexEntry entry;
    entry.FilePath = PathOfIndexText(text());
    entry.PatientId = text();
    entry.LastName = text();
    entry.FirstName = text();
    entry.TestDate = text();
    column = int(FirstColumns().size());
    const QVariant form = next();
    if (form.isNull()) return entry;
    VisitDetails& d = entry.Details.emplace();
    d.Form = form.toString() == "B" ? 'B' : 'A';
    d.TestType = next().toInt();
    d.FirstEnabled = next().toInt();
    d.SecondEnabled = next().toInt();
    d.BirthDate = text();
    d.Clinician = text();
    const QVariant iso = next();
    if (!iso.isNull()) d.TestDateIso = S(iso.toString());
    d.FileModifiedAt = text();
    for (int row = 0; row < 3; ++row)
        for (int subscale = 0; subscale < 4; ++subscale) {
            d.Scores.Count[row][subscale] = next().toInt();
            d.Scores.Mean[row][subscale] = next().toDouble();
        }
    for (int row = 0; row < 3; ++row) d.Scores.Global[row] = next().toDouble();
    const QVariant modified = next();
    if (modified.isNull()) return entry;  // recorded before stamps were kept
    FileStamp& stamp = entry.Stamp.emplace();
    stamp.ModifiedNs = modified.toLongLong();
    stamp.Size = next().toLongLong();
    stamp.Device = next().toLongLong();
    stamp.Inode = next().toLongLong();
    return entry;
}

// Whether a row no longer tells what its file holds: it has no details (an older version wrote it), or
// the file changed since. A stamp tells any change, however quick; a row recorded before stamps were
// kept has the whole second of the file's time only.
bool Stale(const IndexEntry& row) {
    if (!row.Details) return true;
    const std::optional<FileStamp> now = StampOfPath(row.FilePath);
    if (row.Stamp) return !now || *now != *row.Stamp;
    return !now || row.Details->FileModifiedAt != ModifiedAtText(*now);
}

PatientVisit VisitOf(const IndexEntry& entry, bool fileMissing) {
    PatientVisit visit;
    visit.FilePath = entry.FilePath;
    visit.PatientId = entry.PatientId;
    visit.LastName = entry.LastName;
    visit.FirstName = entry.FirstName;
    visit.TestDate = entry.TestDate;
    visit.FileMissing = fileMissing;
    // A row an older copy wrote holds the typed date only, or an ISO date read by narrower rules.
    visit.TestDateIso = IsoDateOf(entry.TestDate, DateRole::Test, LocalToday());
    if (!entry.Details) return visit;
    visit.Recorded = true;
    const std::optional<std::string> typedIso = visit.TestDateIso;
    static_cast<VisitDetails&>(visit) = *entry.Details;
    if (!visit.TestDateIso) visit.TestDateIso = typedIso;
    return visit;
}

// Oldest first by the real test date; visits without one after them, by the file's modification time
// (those without that last); the file's path keeps the order fixed among equals.
bool Earlier(const PatientVisit& a, const PatientVisit& b) {
    const auto key = [](const PatientVisit& v) {
        return std::make_tuple(!v.TestDateIso.has_value(), v.TestDateIso.value_or(""),
                               v.FileModifiedAt.empty(), v.FileModifiedAt, v.FilePath);
    };
    return key(a) < key(b);
}

bool IsRegularFile(const std::string& path) {
    std::error_code error;
    return std::filesystem::is_regular_file(PathFromUtf8(path), error);
}

}  // namespace

std::vector<PatientVisit> PatientIndex::Visits(const std::string& patientId) {
    return Visits(patientId, UtcTimestampNow());
}

std::vector<PatientVisit> PatientIndex::Visits(const std::string& patientId, const std::string& nowUtc) {
    const QString folded = Q(patientId).toCaseFolded();
    QSqlDatabase db = QSqlDatabase::database(Q(connection_), false);
    std::vector<IndexEntry> rows;
    RetryWhileBusy([&] {
        rows.clear();
        QSqlQuery query(db);
        query.setForwardOnly(true);
        if (!query.prepare(VisitsStatement())) Fail(where_, "preparing the visits", query.lastError());
        query.addBindValue(folded);
        if (!query.exec()) Fail(where_, "reading the visits of \"" + patientId + "\"", query.lastError());
        while (query.next()) rows.push_back(EntryOfRow(query));
        if (query.lastError().isValid())
            Fail(where_, "reading the visits of \"" + patientId + "\"", query.lastError());
    });

    std::vector<IndexEntry> refreshed;
    std::vector<PatientVisit> visits;
    for (IndexEntry& row : rows) {
        const bool missing = !IsRegularFile(row.FilePath);
        // A row without details, or one whose file was written since (by an older copy of the program
        // or by hand), is read again from its file.
        if (!missing && Stale(row)) {
            try {
                row = ReadVersionedEntry(row.FilePath).Entry;
                refreshed.push_back(row);
            } catch (const SubjectFileError&) {
                // A file that can no longer be read as a subject keeps the row it had.
            }
        }
        if (Q(row.PatientId).toCaseFolded() != folded) continue;  // the file now names someone else
        visits.push_back(VisitOf(row, missing));
    }
    if (!refreshed.empty()) {
        try {
            RecordMany(refreshed, nowUtc);
        } catch (const std::runtime_error&) {
            // Only a cache of the files is lost: the visits are right, and the next history tries again.
        }
    }
    std::sort(visits.begin(), visits.end(), Earlier);
    return visits;
}
