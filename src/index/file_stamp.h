// What the index keeps of a subject file to tell that it changed since it was read: its modification
// time to the nanosecond, its size, and which file it is.
#pragma once

#include "core/subject_record.h"

#include <chrono>
#include <optional>
#include <string>

struct FileStamp {
    long long ModifiedNs = 0;  // nanoseconds since 1970 UTC
    long long Size = 0;
    // The device and inode, where the platform has them (else 0): a file replaced by a rename is
    // another file even when its time and size are the same.
    long long Device = 0;
    long long Inode = 0;
    bool operator==(const FileStamp&) const = default;
};

#ifndef _WIN32
struct stat;
// The stamp a status gives (of a path, an open file, or an entry of an open folder).
FileStamp StampOfStat(const struct stat& st);
#endif

// The stamp of the file a path names now, links followed; none when there is no such file.
std::optional<FileStamp> StampOfPath(const std::string& path);

// Reads a subject file and the stamp of the very file it read (taken from the open file, so that a
// file replaced meanwhile cannot lend its time to the content read). Throws SubjectFileError as
// LoadSubjectFile does.
SubjectRecord LoadSubjectWithStamp(const std::string& path, FileStamp& stamp);

// The modification time of a stamp as the index shows it ("2024-05-01T09:30:00Z", whole seconds).
// "yyyy-mm-ddThh:mm:ssZ", whole seconds.
std::string UtcText(std::chrono::system_clock::time_point when);

std::string ModifiedAtText(const FileStamp& stamp);
