// The tablet's answers applied to a subject record as the patient entry page stores them, and the
// page's view of the record.
#pragma once

#include "core/subject_record.h"

#include <string>

// One answer as the tablet sends it: the item's position in the subject's form, the condition
// (0 First, 1 Second) and the letter 'A'..'G'.
struct TabletAnswer {
    int Position = 0;
    int Condition = 0;
    char Letter = 'N';
};

enum class AnswerOutcome {
    Changed,    // the record holds the new letter and is rescored
    Unchanged,  // it held that letter already (the same answer sent again)
    Refused     // no such position, a condition not being tested, or no answer letter
};

// Stores the answer at its position of its condition's row and rescores the record, as the patient
// page's store and hide do. A condition that is not enabled is never written: the page writes its
// stored letter back unchanged.
AnswerOutcome ApplyTabletAnswer(SubjectRecord& record, const TabletAnswer& answer);

// At least one condition is being tested, so there is something for the patient to answer.
bool HasEnabledCondition(const SubjectRecord& record);
// Every enabled condition holds an answer at this position (a disabled one counts as answered).
bool IsPositionAnswered(const SubjectRecord& record, int position);
// Every position is answered.
bool IsEveryPositionAnswered(const SubjectRecord& record);

// What the page shows, as JSON: the form's title, the instruction, the answer captions, the enabled
// conditions with their labels, every item in form order with its stored answers, the position to go
// on at, whether the patient finished, and the first name when it is to be shown. Characters that
// could end a script or an element ('<', '>', '&') are escaped as well as JSON requires.
std::string TabletStateJson(const SubjectRecord& record, int position, bool showFirstName);

// A JSON string literal (quotes included) of UTF-8 text; invalid bytes become U+FFFD.
std::string TabletJsonString(const std::string& utf8);
