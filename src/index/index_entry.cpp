// The row of the index that a subject file gives: texts in UTF-8, the history's details, times in UTC.
#include "index/patient_index.h"

#include "core/real_date.h"
#include "core/text_encoding.h"
#include "files/file_system.h"
#include "index/file_stamp.h"
#include "index/index_file_path.h"

#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <system_error>

// Gives an empty text when the time cannot be read, a missing file included; the error_code
// overload reports that without throwing.
std::string FileModifiedAtText(const std::string& filePath) {
    std::error_code error;
    const auto modified = std::filesystem::last_write_time(PathFromUtf8(filePath), error);
    if (error) return {};
    // The file clock's epoch is up to the implementation, so the time is converted to the system
    // clock before it is formatted.
    return UtcText(std::chrono::file_clock::to_sys(modified));
}

IndexEntry EntryFromRecord(const std::string& filePath, const SubjectRecord& record) {
    return EntryFromCleanPath(AbsoluteCleanPath(filePath), record);
}

namespace {

// Expects a path already absolute and clean, since any difference from the canonical path is taken
// to mean a link. An empty canonicalPath has it resolved here; no stamp leaves FileModifiedAt
// empty.
IndexEntry EntryOf(const std::string& absoluteCleanPath, const SubjectRecord& record,
                   const std::optional<FileStamp>& stamp, const std::string& canonicalPath = {}) {
    IndexEntry entry;
    entry.FilePath = canonicalPath.empty() ? CanonicalPath(absoluteCleanPath) : canonicalPath;
    // If /data/cur links to /data/2024, "/data/cur/a.ksq" gives FilePath "/data/2024/a.ksq" and
    // LinkPath "/data/cur/a.ksq".
    if (entry.FilePath != absoluteCleanPath) entry.LinkPath = absoluteCleanPath;
    entry.Stamp = stamp;
    entry.PatientId = Utf8FromWindows1252(ReadTextField(record.SubjectId));
    entry.LastName = Utf8FromWindows1252(ReadTextField(record.LastName));
    entry.FirstName = Utf8FromWindows1252(ReadTextField(record.FirstName));
    entry.TestDate = Utf8FromWindows1252(ReadTextField(record.TestDate));
    VisitDetails& details = entry.Details.emplace();
    details.BirthDate = Utf8FromWindows1252(ReadTextField(record.BirthDate));
    details.Clinician = Utf8FromWindows1252(ReadTextField(record.Clinician));
    // Every FormA value other than 1 is shown as form B.
    details.Form = record.FormA == 1 ? 'A' : 'B';
    details.TestType = record.TestType;
    details.FirstEnabled = record.FirstEnabled;
    details.SecondEnabled = record.SecondEnabled;
    details.TestDateIso = IsoDateOf(ReadTextField(record.TestDate), DateRole::Test, LocalToday());
    details.FileModifiedAt = stamp ? ModifiedAtText(*stamp) : std::string();
    details.Scores = VisitScoresOf(record);
    return entry;
}

}  // namespace

// The stamp is that of the file at the time of this call, not of when the record was read;
// ReadVersionedEntry takes both from one open file.
IndexEntry EntryFromCleanPath(const std::string& absoluteCleanPath, const SubjectRecord& record) {
    return EntryOf(absoluteCleanPath, record, StampOfPath(absoluteCleanPath));
}

VersionedEntry ReadVersionedEntry(const std::string& absoluteCleanPath) {
    FileStamp stamp;
    // This call fills stamp, so it has to come before EntryOf; its SubjectFileError passes on to
    // the caller.
    const SubjectRecord record = LoadSubjectWithStamp(absoluteCleanPath, stamp);
    return {EntryOf(absoluteCleanPath, record, stamp), record};
}

// For callers that have already resolved the path: a canonicalPath that is not empty is used as
// given, without looking at the file system again.
VersionedEntry ReadVersionedEntry(const std::string& absoluteCleanPath, const std::string& canonicalPath) {
    FileStamp stamp;
    const SubjectRecord record = LoadSubjectWithStamp(absoluteCleanPath, stamp);
    return {EntryOf(absoluteCleanPath, record, stamp, canonicalPath), record};
}

std::string UtcTimestampNow() {
    return UtcText(std::chrono::system_clock::now());
}
