// The subject file: exactly the 592 bytes of a SubjectRecord, read whole and written safely.
#pragma once

#include "core/subject_record.h"

#include <filesystem>
#include <stdexcept>
#include <string>

// A file that cannot be read or written, or that is not a subject file; the text names the path.
class SubjectFileError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// Reads a subject file into a buffer and returns it; throws SubjectFileError (with the path and the
// system's message, the file's size when it is not 592 bytes, or what it is when it is not a regular
// file: a folder, a pipe or a device is refused before it is opened). Nothing global changes.
SubjectRecord LoadSubjectFile(const std::string& path);
// Reads a subject file into CurrentSubjectRecord, replacing it only when the whole read succeeds.
void ReadSubjectFile(const std::string& path);

// Writes a record with WriteFileAtomically (files/atomic_file.h): through a temporary file in the
// same folder, flushed to disk and renamed over the old one, keeping the old file's mode, group and
// (where the process may) owner, and writing through a symbolic link to its target. Where the file
// has other hard links, where no temporary file can be made beside it, or where its group cannot be
// kept, the record is written in place and flushed. Temporary files that earlier saves of the same
// file left behind (killed before their rename) are removed when last modified more than ten minutes
// before `now`. Only a regular file is replaced. Throws SubjectFileError ("Cannot save "PATH": ...").
void WriteSubjectFile(const std::string& path, const SubjectRecord& record,
                      std::filesystem::file_time_type now);
// The same at the file system's present time.
void WriteSubjectFile(const std::string& path, const SubjectRecord& record);
// The same for CurrentSubjectRecord.
void WriteSubjectFile(const std::string& path);
