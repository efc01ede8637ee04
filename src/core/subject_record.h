// The one subject record (the bytes of a subject file), its working values, reset and modified mark.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

// Scores of one subscale in one row.
struct ScoreCell {
    int32_t Count;
    int32_t Sum;
    float Mean;  // Sum / Count, 0 when Count is 0
};

enum ScoreRow : int { ScoreFirst = 0, ScoreSecond = 1, ScoreChange = 2 };

// 3 rows (First, Second, Change) x 4 subscales (EC, RV, BN, AV); cell (r, s) at byte r * 48 + s * 12.
struct ScoreTable {
    ScoreCell Cells[3][4];
    const ScoreCell& operator()(int row, int subscale) const { return Cells[row][subscale]; }
    ScoreCell& operator()(int row, int subscale) { return Cells[row][subscale]; }
};

// Texts are Windows-1252 bytes, NUL-terminated unless they fill their field; integers are 32-bit
// little-endian. Every integer lies at a multiple of 4, so the struct needs no packing.
struct SubjectRecord {
    char Signature[20];
    char LastName[18];
    char FirstName[18];
    char MiddleInitial[2];
    char BirthDate[11];
    char SubjectId[11];
    char Clinician[25];
    char TestDate[11];
    char Comments[256];
    int32_t Experience;     // 0..3
    int32_t DailyUse;       // 0..3
    int32_t Difficulty;     // 0..3
    int32_t TestType;       // 0 UnaidedAided, 1 AidCompare
    int32_t SecondEnabled;  // 1 when the Second condition is tested
    int32_t FirstEnabled;   // 1 when the First condition is tested
    int32_t FormA;          // 1 Form A order, 0 Form B order
    char Responses[2][24];  // [condition][position in the form in use]
    ScoreTable Scores;
};

inline constexpr std::size_t SubjectRecordSize = 592;
static_assert(sizeof(SubjectRecord) == SubjectRecordSize);
static_assert(offsetof(SubjectRecord, Signature) == 0);
static_assert(offsetof(SubjectRecord, LastName) == 20);
static_assert(offsetof(SubjectRecord, FirstName) == 38);
static_assert(offsetof(SubjectRecord, MiddleInitial) == 56);
static_assert(offsetof(SubjectRecord, BirthDate) == 58);
static_assert(offsetof(SubjectRecord, SubjectId) == 69);
static_assert(offsetof(SubjectRecord, Clinician) == 80);
static_assert(offsetof(SubjectRecord, TestDate) == 105);
static_assert(offsetof(SubjectRecord, Comments) == 116);
static_assert(offsetof(SubjectRecord, Experience) == 372);
static_assert(offsetof(SubjectRecord, DailyUse) == 376);
static_assert(offsetof(SubjectRecord, Difficulty) == 380);
static_assert(offsetof(SubjectRecord, TestType) == 384);
static_assert(offsetof(SubjectRecord, SecondEnabled) == 388);
static_assert(offsetof(SubjectRecord, FirstEnabled) == 392);
static_assert(offsetof(SubjectRecord, FormA) == 396);
static_assert(offsetof(SubjectRecord, Responses) == 400);
static_assert(offsetof(SubjectRecord, Scores) == 448);
static_assert(sizeof(ScoreTable) == 144);

// The process-wide subject and the working values beside it.
extern SubjectRecord CurrentSubjectRecord;
extern std::string CurrentFilePath;  // empty for an unsaved new subject
extern std::string CurrentFileName;  // the file-name part of CurrentFilePath
extern std::string DataPath;         // folder offered by the open dialog, ends in a separator
extern std::string StartFolder;      // working folder at start-up, ends in a separator
extern bool Modified;                // the record holds changes that are not saved

struct CalendarDate {
    int Year;
    int Month;  // 1..12
    int Day;    // 1..31
};

// Turns the record into a new subject: zeros, signature, today's date as "mm/dd/yyyy" (with the given
// date separator), both conditions and Form A on, all answers 'N'.
void ResetSubjectRecord(CalendarDate today, char dateSeparator = '/');

// Sets Modified; the first call after it was clear tells the notifier (the main window) once.
void MarkModified();
// The callback MarkModified calls; core knows nothing of windows.
void SetModifiedNotifier(std::function<void()> notifier);

// Text fields: read up to the first NUL or the field's end; write NUL-terminated unless the text
// fills the field, leaving the bytes after the NUL as they were. Both work on Windows-1252 bytes.
std::string ReadTextField(const char* field, std::size_t width);
void WriteTextField(char* field, std::size_t width, std::string_view bytes);

template <std::size_t N>
std::string ReadTextField(const char (&field)[N]) {
    return ReadTextField(field, N);
}
template <std::size_t N>
void WriteTextField(char (&field)[N], std::string_view bytes) {
    WriteTextField(field, N, bytes);
}

// "Last, First M" as the pages and printouts show a name (", " only when the last name is not empty).
std::string SubjectDisplayName(const SubjectRecord& record);
