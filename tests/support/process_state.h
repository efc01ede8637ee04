// The one reset of the process-wide state for test fixtures: a new subject in the record, the working
// values beside it, the norm curve table and the modified notifier as a program that has just started
// holds them, so no test sees what the one before it left.
#pragma once

#include "core/norms.h"
#include "core/subject_record.h"

#include <cstring>

inline void ResetProcessState(CalendarDate today, char dateSeparator = '/') {
    ResetSubjectRecord(today, dateSeparator);
    CurrentFilePath.clear();
    CurrentFileName.clear();
    DataPath.clear();
    StartFolder.clear();
    Modified = false;
    SetModifiedNotifier(nullptr);
    std::memset(NormCurveTable, 0, sizeof NormCurveTable);
}
