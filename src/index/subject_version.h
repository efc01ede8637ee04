// A kept version of a subject file: its 592 bytes, who kept them, when, where and why, and what changed.
#pragma once

#include "core/sha256.h"
#include "core/subject_record.h"

#include <optional>
#include <string>
#include <string_view>

// Why a version was kept: the program saved the file; `kesto-cli index` (or a save that found the
// file changed on disk) met content that no version held yet; a restored version was saved; a
// session of `kesto-cli tablet` ended; `kesto-cli import --server` wrote the file from a server's
// response.
enum class VersionKind { Save, Index, Restore, Tablet, Import };
// "save", "index", "restore", "tablet", "import": the words of the column "Kind".
std::string_view VersionKindName(VersionKind kind);

// Who keeps a version, where, when and with which program.
struct VersionStamp {
    std::string SavedAt;  // ISO 8601 UTC, as the rows' "WrittenAt": "2024-05-01T09:30:00Z"
    std::string SavedBy;  // the operating system's user name
    std::string SavedOn;  // the host name
    std::string ProgramVersion;
    VersionKind Kind = VersionKind::Save;
};

// The stamp of this process now: its user, its host, this program's version.
VersionStamp StampNow(VersionKind kind);
// The same at a given time (ISO 8601 UTC), for callers that hold "now" already.
VersionStamp StampAt(VersionKind kind, const std::string& savedAtUtc);

// One row of "KESTOVersions". Content holds the file's bytes as they were: exactly 592 bytes for
// every version this program keeps.
struct SubjectVersion {
    long long Id = 0;
    std::string FilePath;  // the file's path as the file system names it (decoded from the index)
    std::string SavedAt;
    std::string SavedBy;
    std::string SavedOn;
    std::string ProgramVersion;
    std::string Kind;  // as stored: "save", "index", "restore", "tablet" or "import"
    std::string Content;
    std::string ContentHash;  // SHA-256 of Content, 64 lower-case hex digits
    std::string Changes;      // what differs from the version before it (see ChangesText)
};

// The record a version holds (zeros past the end of a short one).
SubjectRecord RecordOfVersion(const SubjectVersion& version);
// A record's 592 bytes (their "ContentHash" is Sha256Hex of them).
std::string BytesOfRecord(const SubjectRecord& record);
