// The patient index: one row per subject file in a real database (SQLite by default, PostgreSQL by setting).
#pragma once

#include "core/subject_record.h"

#include <string>

// Records a saved subject file in the index that the settings in startFolder's "KESTO2.INI" name.
// Throws std::runtime_error with the database's message when the index cannot be written.
void RecordSavedSubject(const std::string& startFolder, const std::string& filePath, const SubjectRecord& record);
