// The patient index: one row per subject file in a real database (SQLite by default, PostgreSQL by setting).
#pragma once

#include "core/subject_record.h"
#include "index/index_settings.h"

#include <functional>
#include <string>
#include <vector>

class QSqlDatabase;

// One row of the index, texts in UTF-8.
struct IndexEntry {
    std::string FilePath;
    std::string PatientId;
    std::string LastName;
    std::string FirstName;
    std::string TestDate;
};

// What the user typed in the search boxes, untrimmed.
struct IndexSearch {
    std::string Id;
    std::string Name;
    std::string Date;
};

// The row a subject file gives: its absolute, cleaned path and the record's texts converted to UTF-8.
IndexEntry EntryFromRecord(const std::string& filePath, const SubjectRecord& record);
// Now in UTC as ISO 8601 ("2024-05-01T09:30:00Z").
std::string UtcTimestampNow();

// An open connection to the index; the table is created on first use. Every database failure is a
// std::runtime_error with the driver's text and the database it concerns. A database that another
// writer holds is tried again for a while, with growing pauses, before that.
class PatientIndex {
  public:
    explicit PatientIndex(const IndexSettings& settings);
    ~PatientIndex();
    PatientIndex(const PatientIndex&) = delete;
    PatientIndex& operator=(const PatientIndex&) = delete;

    // Inserts the row, or brings the file's row up to date.
    void Record(const IndexEntry& entry, const std::string& writtenAtUtc);
    // The rows whose ID, last name and test date begin with the trimmed boxes (ID and name ignoring
    // case; "%" and "_" are wildcards), ordered by ID, then test date, by byte value. A snapshot.
    std::vector<IndexEntry> Search(const IndexSearch& search) const;

  private:
    void Close();  // closes and removes the Qt connection, once
    // Runs work in one write transaction, rolled back and tried again for a while when the database
    // is busy; the work may run more than once.
    void InTransaction(const std::function<void(QSqlDatabase&)>& work);
    bool TableExists(QSqlDatabase& db) const;

    std::string connection_;  // the Qt connection name, unique per instance
    std::string where_;       // the database, for messages
    bool postgres_;
};

// Records a saved subject file in the index that the settings in startFolder's "KESTO2.INI" name.
// Throws std::runtime_error with the database's message when the index cannot be written.
void RecordSavedSubject(const std::string& startFolder, const std::string& filePath,
                        const SubjectRecord& record);
// The same with the time of writing given.
void RecordSavedSubject(const std::string& startFolder, const std::string& filePath,
                        const SubjectRecord& record, const std::string& writtenAtUtc);
