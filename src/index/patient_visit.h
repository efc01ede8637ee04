// One visit of a patient as the patient index keeps it: who, when, which test, and its scores.
#pragma once

#include <optional>
#include <string>

// The scores of a visit as `kesto-cli score --json` gives them: rows First, Second, Change; columns
// EC, RV, BN, AV; the global score per row.
struct VisitScores {
    int Count[3][4] = {};
    double Mean[3][4] = {};
    double Global[3] = {};
};

struct PatientVisit {
    std::string FilePath;  // the file's path as the file system names it (decoded from the index)
    std::string PatientId;
    std::string LastName;
    std::string FirstName;
    std::string TestDate;  // as typed
    // False for a row written by an older copy of the program whose file could not be read since:
    // everything below it was never recorded.
    bool Recorded = false;
    std::string BirthDate;
    std::string Clinician;
    char Form = 'A';  // 'A' or 'B'
    int TestType = 0;
    int FirstEnabled = 1;
    int SecondEnabled = 1;
    std::optional<std::string> TestDateIso;  // yyyy-mm-dd when the typed test date is a real date
    std::string FileModifiedAt;              // ISO 8601 UTC
    VisitScores Scores;
    bool FileMissing = false;  // the row's file is gone; the row keeps what it had
};
