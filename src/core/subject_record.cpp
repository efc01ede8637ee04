// The process-wide subject record, its working values, the reset and the modified mark.
#include "core/subject_record.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

SubjectRecord CurrentSubjectRecord{};
std::string CurrentFilePath;
std::string CurrentFileName;
std::string DataPath;
std::string StartFolder;
bool Modified = false;

namespace {
// A static inside the function is built on first use, so a notifier can be set before this file's
// globals are initialised.
std::function<void()>& Notifier() {
    static std::function<void()> notifier;
    return notifier;
}
}  // namespace

// Only the record is reset; Modified and the current path and name stay as they were.
void ResetSubjectRecord(CalendarDate today, char dateSeparator) {
    // Clearing the whole struct also removes old scores and bytes behind shorter texts, which a
    // byte comparison of records would otherwise see.
    std::memset(&CurrentSubjectRecord, 0, sizeof CurrentSubjectRecord);
    WriteTextField(CurrentSubjectRecord.Signature, "KESTO2");
    char date[16];
    // Ten characters and the NUL fill the 11 bytes of TestDate exactly.
    std::snprintf(date, sizeof date, "%02d%c%02d%c%04d", today.Month, dateSeparator, today.Day, dateSeparator,
                  today.Year);
    WriteTextField(CurrentSubjectRecord.TestDate, date);
    CurrentSubjectRecord.FirstEnabled = 1;
    CurrentSubjectRecord.SecondEnabled = 1;
    CurrentSubjectRecord.FormA = 1;
    std::memset(CurrentSubjectRecord.Responses, 'N', sizeof CurrentSubjectRecord.Responses);
}

void MarkModified() {
    if (Modified) return;
    // Set before the call, so a notifier that itself calls MarkModified returns at once.
    Modified = true;
    // Calling an empty std::function throws, so having no notifier must be tested for.
    if (Notifier()) Notifier()();
}

void SetModifiedNotifier(std::function<void()> notifier) {
    Notifier() = std::move(notifier);
}

std::string ReadTextField(const char* field, std::size_t width) {
    const char* end = static_cast<const char*>(std::memchr(field, '\0', width));
    return std::string(field, end ? static_cast<std::size_t>(end - field) : width);
}

void WriteTextField(char* field, std::size_t width, std::string_view bytes) {
    // Longer text is cut at the width and then gets no NUL, which ReadTextField accepts by
    // stopping at the width.
    const std::size_t n = std::min(bytes.size(), width);
    std::memcpy(field, bytes.data(), n);
    if (n < width) field[n] = '\0';
}

std::string SubjectDisplayName(const SubjectRecord& record) {
    std::string last = ReadTextField(record.LastName);
    std::string name = last;
    if (!last.empty()) name += ", ";
    name += ReadTextField(record.FirstName);
    name += ' ';
    name += ReadTextField(record.MiddleInitial);
    return name;
}
