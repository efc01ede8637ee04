// One visit of a patient as the patient index keeps it: who, when, which test, and its scores.
#pragma once

#include "core/subject_record.h"

#include <optional>
#include <string>

// The scores of a visit as `kesto-cli score --json` gives them: rows First, Second, Change; columns
// EC, RV, BN, AV; the global score per row.
struct VisitScores {
    int Count[3][4] = {};
    double Mean[3][4] = {};
    double Global[3] = {};
};

// What a visit holds beyond who and when, so that a patient's history never has to open every file.
// Texts in UTF-8.
struct VisitDetails {
    std::string BirthDate;
    std::string Clinician;
    char Form = 'A';  // 'A' or 'B'
    int TestType = 0;
    int FirstEnabled = 1;
    int SecondEnabled = 1;
    std::optional<std::string> TestDateIso;  // yyyy-mm-dd when the typed test date is a real date
    std::string FileModifiedAt;              // ISO 8601 UTC; empty when the file system gave none
    VisitScores Scores;
};

// A visit: its file and who and when, then the details, which a row written by an older copy of the
// program whose file could not be read since never recorded.
struct PatientVisit : VisitDetails {
    std::string FilePath;  // the file's path as the file system names it (decoded from the index)
    std::string PatientId;
    std::string LastName;
    std::string FirstName;
    std::string TestDate;      // as typed
    bool Recorded = false;     // false: the details are the defaults, never recorded
    bool FileMissing = false;  // the row's file is gone; the row keeps what it had
};

// A record's visit scores, recomputed from its answers by the scoring entry (not the stored table).
VisitScores VisitScoresOf(const SubjectRecord& record);
