// The subject file: exactly the 592 bytes of a SubjectRecord, read whole and written atomically.
#pragma once

#include "core/subject_record.h"

#include <stdexcept>
#include <string>

// A file that cannot be read or written, or that is not a subject file; the text names the path.
class SubjectFileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Reads a subject file into a buffer and returns it; throws SubjectFileError (with the path and the
// system's message, or the file's size when it is not 592 bytes). Nothing global changes.
SubjectRecord LoadSubjectFile(const std::string& path);
// Reads a subject file into CurrentSubjectRecord, replacing it only when the whole read succeeds.
void ReadSubjectFile(const std::string& path);

// Writes a record through a temporary file in the same folder, flushed to disk and renamed over the
// old one; keeps the old file's permissions and writes through a symbolic link to its target.
void WriteSubjectFile(const std::string& path, const SubjectRecord& record);
// The same for CurrentSubjectRecord.
void WriteSubjectFile(const std::string& path);
