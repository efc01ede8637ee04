// Comparing two subject records: their fields by the demographics page's labels, their answers by item.
#pragma once

#include "core/questionnaire.h"
#include "core/subject_record.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// One field of a record for a person to read: the page's label without its colon ("Last Name") and
// the value as UTF-8 text ("Nieminen", "1 to 10 years", "Form A"). Texts are read up to their NUL,
// so bytes after it never count as a difference.
struct RecordField {
    enum class Group { Demographics, TestSettings };
    std::string_view Label;
    Group Kind;
    std::string Value;
};

// The record's fields in the order the demographics page shows them: names, dates, ID, clinician,
// comments, the three background answers, then the test settings (type of test, conditions, form).
std::vector<RecordField> RecordFields(const SubjectRecord& record);

// The answer to an item in one condition (0 First, 1 Second), found at the item's position in the
// record's form: 'A'..'G', or 'N' for no answer (whatever other byte says so).
char AnswerToItem(const SubjectRecord& record, int condition, const ItemDefinition& item);

// The item numbers (1..24, as numbered in `numbering`'s form) whose answers differ between the two
// records, per condition (0 First, 1 Second), in increasing order. Items are matched by question, so
// a record given in the other form is compared item for item, not position for position.
struct DifferingItems {
    std::vector<int> Items[2];
};
DifferingItems DifferingAnswers(const SubjectRecord& older, const SubjectRecord& newer,
                                const SubjectRecord& numbering);

// A short text naming what differs from `older` to `newer`, values left out: the fields by label,
// then the test settings, then the answers by item number in `newer`'s form, the groups apart by
// "; ": "Last Name, Birth Date; Form; First 3, 7; Second 12". Stored scores are derived from the
// answers and named ("Scores") only when nothing else differs; bytes no field shows (after a text's
// end) give "Hidden bytes". Empty when the 592 bytes are the same. Without an older record:
// "First version".
std::string ChangesText(const std::optional<SubjectRecord>& older, const SubjectRecord& newer);

inline constexpr std::string_view FirstVersionText = "First version";
