// The patient index: one row per subject file in a real database (SQLite by default, PostgreSQL by setting).
#pragma once

#include "core/patient_visit.h"
#include "core/subject_record.h"
#include "index/file_stamp.h"
#include "index/index_settings.h"
#include "index/subject_version.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace index_sql {
enum class TextBinding;
}

class CopyRows;
class QSqlDatabase;
class QSqlQuery;
class QString;
class QVariant;

// One row of the index, texts in UTF-8.
struct IndexEntry {
    std::string FilePath;  // as the file system names the file: bytes, not necessarily UTF-8
    std::string PatientId;
    std::string LastName;
    std::string FirstName;
    std::string TestDate;
    // Always written by this version; a row that an older version wrote has none. Not read by Search.
    // Scores as `kesto-cli score --json` gives them (recomputed from the answers).
    std::optional<VisitDetails> Details;
    // The file as it was when its content was read; none in a row that an older version wrote. Not
    // read by Search.
    std::optional<FileStamp> Stamp{};
    // The path the file was named by, when that led through a symbolic link to FilePath (its canonical
    // path): rows and versions recorded under it before are moved to FilePath.
    std::string LinkPath{};
};

// What the user typed in the search boxes, untrimmed.
struct IndexSearch {
    std::string Id;
    std::string Name;
    std::string Date;
};

// The row a subject file gives: its canonical path (links resolved), the record's texts converted to
// UTF-8, and its details, the file's modification time read from the file system.
IndexEntry EntryFromRecord(const std::string& filePath, const SubjectRecord& record);
// The same for a path that AbsoluteCleanPath gave already (kesto-cli index cleans each path once).
IndexEntry EntryFromCleanPath(const std::string& absoluteCleanPath, const SubjectRecord& record);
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

// A subject file's row, and the content to keep as a version of the file.
struct VersionedEntry {
    IndexEntry Entry;
    SubjectRecord Content;
};

// Reads a subject file (a path that AbsoluteCleanPath gave) into its row and content, the row's times
// taken from the very file read, so that a file replaced meanwhile cannot pair its time with the old
// content. Throws SubjectFileError. RecordManyWithVersions reads such a file again when it has changed
// by the time it is recorded.
VersionedEntry ReadVersionedEntry(const std::string& absoluteCleanPath);
// The same for a file whose canonical path the caller knows already (from a walk of its folder).
VersionedEntry ReadVersionedEntry(const std::string& absoluteCleanPath, const std::string& canonicalPath);

// What a batch recorded: the files the database refused, and how many versions it kept.
struct RecordedBatch {
    std::vector<RecordProblem> Problems;
    std::size_t VersionsKept = 0;
};

// A QuestionnaireResponse of a FHIR server that a subject file was written from.
struct ImportedFrom {
    std::string Server;  // the server's base URL (which never holds a token)
    std::string ResourceId;
    std::string VersionId;  // meta.versionId; empty when the server gives none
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
    // The same for many rows in one transaction, a few rows to a statement, the statements prepared
    // once per connection. When the database refuses a row, each row is tried again on its own, and
    // the ones it still refuses are returned; the rest are recorded.
    std::vector<RecordProblem> RecordMany(const std::vector<IndexEntry>& entries,
                                          const std::string& writtenAtUtc);

    // For a run about to record many files. In an index that holds no row yet the search indexes
    // (SearchIndexes in index_schema.h) are dropped, to be built once from all the rows by
    // BuildSearchIndexes: kept row by row, their pages, which keys reach in no order, were most of what
    // such a run wrote past a few hundred thousand files, so its cost per file grew with the index.
    // Searches meanwhile read the table itself. True when the run is to build them: they were dropped,
    // or are missing already (a run stopped before it built them). Nothing on PostgreSQL for a role
    // that does not own the table, which may not change its indexes.
    bool DeferSearchIndexes();
    // Builds the search indexes that are missing, in one transaction; nothing when all are there, or
    // when this role may not (as above).
    void BuildSearchIndexes();

    // Which of the files (paths that AbsoluteCleanPath gave) need not be read again: the file's stamp
    // now equals the one stored with its row, the row has its details, the file has a version, and
    // nothing is recorded under the path it was named by when that led through a link. For each file
    // its canonical path when so, else an empty string. Looks at the files' metadata only, never at
    // their content; a few statements for the whole list.
    std::vector<std::string> UnchangedFiles(const std::vector<std::string>& absoluteCleanPaths);
    // A file for UnchangedFiles, with what its caller knows of it already (from a walk of its folder);
    // what it does not know is read from the file system.
    struct FileToCheck {
        std::string Path;                   // as AbsoluteCleanPath gave it
        std::string Canonical;              // as CanonicalPath gives it; empty when not known
        std::optional<FileStamp> Now = {};  // its stamp now; none when not known
    };
    std::vector<std::string> UnchangedFiles(const std::vector<FileToCheck>& files);
    // Records files that UnchangedFiles found unchanged (their canonical paths) as RecordMany would
    // record them again, without reading them: their rows are marked written at writtenAtUtc, and
    // nothing else changes. The rows the database refuses are returned, as by RecordMany.
    std::vector<RecordProblem> RecordUnchanged(const std::vector<std::string>& canonicalPaths,
                                               const std::string& writtenAtUtc);

    // Versions ("KESTOVersions"). A file is named by its path (made absolute and clean, as its row's);
    // a version is kept only when its bytes differ from the file's latest version, so content saved
    // again unchanged adds nothing. Each kept version says what changed since the one before it.

    // Records the row and, in the same transaction, keeps `content` as a version of the file. True
    // when a version was kept.
    bool RecordWithVersion(const IndexEntry& entry, const SubjectRecord& content, const VersionStamp& stamp);
    // RecordMany with a version of each file: rows written at stamp.SavedAt, each row and its version
    // recorded or refused together.
    RecordedBatch RecordManyWithVersions(const std::vector<VersionedEntry>& entries,
                                         const VersionStamp& stamp);
    // Keeps `content` as a version of the file without touching its row. True when kept.
    bool KeepVersion(const std::string& filePath, const SubjectRecord& content, const VersionStamp& stamp);
    // Puts `version` back into the file at filePath, in one transaction: what the file holds now is
    // kept as a version (when no version holds it yet), the restored content is recorded as the
    // file's row and a version of the kind Restore, the file is read once more (content written
    // meanwhile by another program starts the whole again, a few times at most) and then replaced
    // by replaceFile, before the transaction commits. Throws SubjectFileError, with nothing changed,
    // when the file holds something that is not a subject file, and whatever replaceFile throws.
    void RestoreInPlace(const std::string& filePath, const SubjectVersion& version,
                        const std::function<void()>& replaceFile);
    // The versions of one file, newest first (by "SavedAt", then by ID), with their content.
    std::vector<SubjectVersion> Versions(const std::string& filePath) const;
    // The version with this ID, of whichever file; nothing when there is none.
    std::optional<SubjectVersion> VersionWithId(long long id) const;
    // Deletes every version of the file and returns how many there were; other files' versions and
    // the file's row stay. On SQLite the freed pages are overwritten and the log written back into
    // the database file, so that the content does not linger in either.
    std::size_t ForgetVersions(const std::string& filePath);
    // The same, saying whether the content is gone from the database's storage too: on SQLite once the
    // log is written back (which waits for a program that reads an older state of the index), on
    // PostgreSQL once the table is vacuumed (which this does where the role may).
    struct Forgotten {
        std::size_t Deleted = 0;
        std::string Lingering;  // empty when the content is gone; else why not yet, and until when
    };
    Forgotten Forget(const std::string& filePath);

    // Responses imported from a FHIR server ("KESTOImportedResponses"). True when this response was
    // imported before: this version of it, or any version that gave a file of exactly these bytes (a
    // server that keeps no versions, or one that counts a response sent again unchanged as new).
    bool WasImported(const ImportedFrom& from, const SubjectRecord& content) const;
    // Records a file written from a response, in one transaction: its row, its content as a version of
    // the kind Import, and the response it came from.
    void RecordImported(const IndexEntry& entry, const SubjectRecord& content, const ImportedFrom& from,
                        const VersionStamp& stamp);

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
    void Close();              // closes and removes the Qt connection, once
    // Runs work in one write transaction, rolled back and tried again for a while when the database
    // is busy; the work may run more than once.
    void InTransaction(const std::function<void(QSqlDatabase&)>& work);
    // A row to write, and its file's "FilePath" text.
    struct RowToWrite {
        const IndexEntry& Entry;
        const QString& IndexPath;
    };
    // How many rows one statement writes when a list holds many.
    static constexpr int UpsertWidth = 20;
    // Writes the rows inside the caller's transaction.
    void RecordRowsInTransaction(QSqlDatabase& db, const std::vector<RowToWrite>& rows,
                                 const QString& writtenAtUtc);
    // Writes the rows' stamps ("KESTOFileStamps") inside the caller's transaction; `distinct` when the
    // rows name different files, so that a statement may write several.
    void RecordStampsInTransaction(QSqlDatabase& db, const std::vector<RowToWrite>& rows, bool distinct);
    // PostgreSQL: inserts or updates the rows (their values in the order of `columns`, "FilePath"
    // first) through COPY into a temporary table and one statement that merges it into the table,
    // inside the caller's transaction. The rows name different files.
    void MergeThroughCopy(QSqlDatabase& db, const QString& table, const std::vector<QString>& columns,
                          const CopyRows& rows, const std::string& doing);
    // A file's content to keep as a version, named by its "FilePath" text.
    struct PendingVersion {
        const QString& IndexPath;
        const SubjectRecord& Content;
    };
    // Keeps each content whose bytes differ from its file's latest version, inside the caller's
    // transaction, and returns how many it kept. The latest versions of all the files are read with a
    // few statements, not one per file; a file named twice is compared the second time with the first.
    std::size_t KeepVersionsInTransaction(QSqlDatabase& db, const std::vector<PendingVersion>& pending,
                                          const VersionStamp& stamp);
    // Records items [first, last) in one transaction through recordRange, which returns how many
    // versions it kept; when the database refuses the whole, each item is tried on its own and the
    // refused ones are returned, named by pathOf.
    RecordedBatch RecordEach(
        std::size_t count, const std::function<std::string(std::size_t)>& pathOf,
        const std::function<std::size_t(QSqlDatabase&, std::size_t first, std::size_t last)>& recordRange);
    // Whether this connection may drop and make the search indexes (a writable SQLite file; on
    // PostgreSQL, the table's owner).
    bool MayChangeSearchIndexes(QSqlDatabase& db) const;
    // The statements that make the search indexes the database lacks.
    std::vector<QString> MissingSearchIndexes(QSqlDatabase& db) const;
    std::vector<SubjectVersion> ReadVersions(const QString& statement, const QVariant& value,
                                             const std::string& doing) const;

    std::string connection_;  // the Qt connection name, unique per instance
    std::string where_;       // the database, for messages
    bool postgres_;
    bool readOnly_ = false;                        // an SQLite file this user may not write: reads only
    bool writesMany_ = false;                      // set up for statements that write many rows (SQLite)
    index_sql::TextBinding texts_{};               // how texts are bound (index_sql.h); first as UTF-16
    std::unique_ptr<QSqlQuery> upsert_;            // prepared on first use, kept for the connection's life
    std::unique_ptr<QSqlQuery> upsertMany_;        // UpsertWidth rows at once
    std::unique_ptr<QSqlQuery> upsertStamps_;      // one file's stamp
    std::unique_ptr<QSqlQuery> upsertStampsMany_;  // UpsertWidth files' at once
    std::unique_ptr<QSqlQuery> removeStamp_;
    // PostgreSQL: the tables whose rows this connection merges, having met a row already there.
    std::set<std::string> mergeOnly_;
    std::unique_ptr<QSqlQuery> storedStamps_;  // UnchangedFiles' look-up
    std::unique_ptr<QSqlQuery> touch_;         // RecordUnchanged, one row
    std::unique_ptr<QSqlQuery> touchMany_;     // UpsertWidth rows
    std::unique_ptr<QSqlQuery> touchAll_;      // any number of rows (PostgreSQL)
    std::unique_ptr<QSqlQuery> removeOld_;
    std::unique_ptr<QSqlQuery> latestOfOne_;     // the latest version of one file
    std::unique_ptr<QSqlQuery> latestOfMany_;    // of many files at once
    std::unique_ptr<QSqlQuery> insertVersion_;   // one version
    std::unique_ptr<QSqlQuery> insertVersions_;  // many at once
    std::optional<VersionStamp> insertStamp_;    // the stamp bound to insertVersion_
    std::optional<VersionStamp> insertsStamp_;   // to insertVersions_
};

// Records a saved subject file in the index that the settings in startFolder's "KESTO2.INI" name, and
// keeps the saved record as a version of it (of the kind given) in the same transaction. True when a
// version was kept (false: the latest version held the same bytes). Throws std::runtime_error with
// the database's message, and that the version was not recorded, when the index cannot be written.
bool RecordSavedSubject(const std::string& startFolder, const std::string& filePath,
                        const SubjectRecord& record, VersionKind kind = VersionKind::Save);
// The same, stamped as given.
bool RecordSavedSubject(const std::string& startFolder, const std::string& filePath,
                        const SubjectRecord& record, const VersionStamp& stamp);
// The same, a save at the time given.
bool RecordSavedSubject(const std::string& startFolder, const std::string& filePath,
                        const SubjectRecord& record, const std::string& writtenAtUtc);
