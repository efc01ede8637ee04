// The patient index: one row per subject file in a real database (SQLite by default, PostgreSQL by setting).
#pragma once

#include "core/subject_record.h"
#include "index/index_settings.h"
#include "index/patient_visit.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QSqlDatabase;
class QSqlQuery;
class QString;

// What the index keeps of a file beyond the search columns, so that a patient's history never has to
// open every file. Texts in UTF-8; scores as `kesto-cli score --json` gives them (recomputed from the
// answers).
struct VisitDetails {
    std::string BirthDate;
    std::string Clinician;
    char Form = 'A';  // 'A' or 'B'
    int TestType = 0;
    int FirstEnabled = 1;
    int SecondEnabled = 1;
    std::optional<std::string> TestDateIso;  // yyyy-mm-dd when the typed test date is a real date
    std::string FileModifiedAt;              // ISO 8601 UTC; empty when the file system gave none
    VisitScores Scores;
};

// One row of the index, texts in UTF-8.
struct IndexEntry {
    std::string FilePath;  // as the file system names the file: bytes, not necessarily UTF-8
    std::string PatientId;
    std::string LastName;
    std::string FirstName;
    std::string TestDate;
    // Always written by this version; a row that an older version wrote has none. Not read by Search.
    std::optional<VisitDetails> Details;
};

// What the user typed in the search boxes, untrimmed.
struct IndexSearch {
    std::string Id;
    std::string Name;
    std::string Date;
};

// The row a subject file gives: its absolute, cleaned path, the record's texts converted to UTF-8, and
// its details, the file's modification time read from the file system.
IndexEntry EntryFromRecord(const std::string& filePath, const SubjectRecord& record);
// The modification time of a file as the index keeps it ("2024-05-01T09:30:00Z"), or empty when the
// file system cannot say (the file is gone, for one).
std::string FileModifiedAtText(const std::string& filePath);
// Now in UTC as ISO 8601 ("2024-05-01T09:30:00Z").
std::string UtcTimestampNow();

// A file the database refused to record, and why.
struct RecordProblem {
    std::string FilePath;
    std::string Reason;
};

// How many rows RecordMany is best given at once: one transaction each, so that a run that is killed
// loses at most the batch it was writing, while the commits stay few.
inline constexpr std::size_t RecordBatchSize = 2000;

// An open connection to the index; the table is created on first use, and an index that an older
// version wrote is upgraded in place (see index_schema.h); one that a newer version wrote is refused. Every
// database failure is a std::runtime_error with the driver's text and the database it concerns. A database
// that another writer holds is tried again for a while, with growing pauses, before that.
class PatientIndex {
  public:
    explicit PatientIndex(const IndexSettings& settings);
    ~PatientIndex();
    PatientIndex(const PatientIndex&) = delete;
    PatientIndex& operator=(const PatientIndex&) = delete;

    // Inserts the row, or brings the file's row up to date.
    void Record(const IndexEntry& entry, const std::string& writtenAtUtc);
    // The same for many rows in one transaction, through one statement prepared once per connection.
    // When the database refuses a row, each row is tried again on its own, and the ones it still
    // refuses are returned; the rest are recorded.
    std::vector<RecordProblem> RecordMany(const std::vector<IndexEntry>& entries,
                                          const std::string& writtenAtUtc);
    // The rows whose ID, last name and test date begin with the trimmed boxes (ID and name ignoring
    // case; "%" and "_" are wildcards), ordered by ID, then test date, by byte value. A snapshot.
    std::vector<IndexEntry> Search(const IndexSearch& search) const;
    // The visits of one patient: the rows whose folded ID equals the folded ID given (exactly, no
    // wildcards), oldest first by the real test date, then those without one by the file's
    // modification time. A row without details (written by an older version), or whose file changed
    // since it was written, is first brought up to date from its file; only this patient's rows are
    // read. A row whose file is gone keeps what it had and is marked FileMissing; no row is deleted.
    // When the brought-up rows cannot be written back (the database refuses or stays busy), the
    // visits are still returned as the files give them.
    std::vector<PatientVisit> Visits(const std::string& patientId);
    // The same, with the time written into the rows it brings up to date.
    std::vector<PatientVisit> Visits(const std::string& patientId, const std::string& nowUtc);

  private:
    friend class SearchPages;  // reads a search a page at a time on this connection (search_pages.h)
    void Close();  // closes and removes the Qt connection, once
    // Runs work in one write transaction, rolled back and tried again for a while when the database
    // is busy; the work may run more than once.
    void InTransaction(const std::function<void(QSqlDatabase&)>& work);
    void RecordInTransaction(QSqlDatabase& db, const IndexEntry& entry, const QString& writtenAtUtc);

    std::string connection_;  // the Qt connection name, unique per instance
    std::string where_;       // the database, for messages
    bool postgres_;
    std::unique_ptr<QSqlQuery> upsert_;  // prepared on first use, kept for the connection's life
    std::unique_ptr<QSqlQuery> removeOld_;
};

// Records a saved subject file in the index that the settings in startFolder's "KESTO2.INI" name.
// Throws std::runtime_error with the database's message when the index cannot be written.
void RecordSavedSubject(const std::string& startFolder, const std::string& filePath,
                        const SubjectRecord& record);
// The same with the time of writing given.
void RecordSavedSubject(const std::string& startFolder, const std::string& filePath,
                        const SubjectRecord& record, const std::string& writtenAtUtc);
