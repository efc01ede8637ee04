// What differs between two subject records, named as the demographics page and the entry pages name it.
#include "core/record_changes.h"

#include "content/background_texts.h"
#include "core/questionnaire.h"
#include "core/text_encoding.h"

#include <cstring>

namespace {

// Indexed by condition, in the same order as the rows of Responses.
constexpr std::string_view ConditionNames[2] = {"First", "Second"};

// The question's title and the answer as the page words it; a value outside 0..3 (only a damaged file
// holds one) is shown as its number.
RecordField BackgroundField(const BackgroundQuestion& question, int32_t value) {
    // An empty answer text marks a value that has no wording. Showing its number keeps two such
    // values apart when ChangesText compares the shown texts.
    const std::string_view answer = AnswerText(question.Answers, value);
    return {question.Title, RecordField::Group::Demographics,
            answer.empty() ? std::to_string(value) : std::string(answer)};
}

// N comes from the array's type, so a text that fills its field without a NUL is still read within
// the field.
template <std::size_t N>
std::string Text(const char (&field)[N]) {
    return Utf8FromWindows1252(ReadTextField(field));
}

// As the page's two check boxes show the flags (set when not 0).
std::string ConditionsText(const SubjectRecord& record) {
    const bool first = record.FirstEnabled != 0, second = record.SecondEnabled != 0;
    if (first && second) return "Unaided, Aided";
    if (first) return "Unaided";
    if (second) return "Aided";
    return "None";
}

// The separator goes only between parts, so the first part starts the text bare. ChangesText uses
// this for the labels inside a group and again for the groups themselves.
void AppendJoined(std::string& text, std::string_view separator, std::string_view part) {
    if (!text.empty()) text += separator;
    text += part;
}

}  // namespace

// Every record gives the same fields in the same order, whatever its values. ChangesText pairs two
// of these lists by index, so a field listed only under some condition would break the pairing.
std::vector<RecordField> RecordFields(const SubjectRecord& r) {
    using G = RecordField::Group;
    return {
        {"Last Name", G::Demographics, Text(r.LastName)},
        {"First Name", G::Demographics, Text(r.FirstName)},
        {"MI", G::Demographics, Text(r.MiddleInitial)},
        {"ID#", G::Demographics, Text(r.SubjectId)},
        {"Birth Date", G::Demographics, Text(r.BirthDate)},
        {"Clinician", G::Demographics, Text(r.Clinician)},
        {"Test Date", G::Demographics, Text(r.TestDate)},
        {"Comments", G::Demographics, Text(r.Comments)},
        BackgroundField(ExperienceQuestion(), r.Experience),
        BackgroundField(DailyUseQuestion(), r.DailyUse),
        BackgroundField(DifficultyQuestion(), r.Difficulty),
        {"Type of Test", G::TestSettings,
         r.TestType == 0   ? "Unaided/Aided"
         : r.TestType == 1 ? "Hearing Aid 1/Hearing Aid 2"
                           : std::to_string(r.TestType)},
        {"Conditions to Test", G::TestSettings, ConditionsText(r)},
        {"Form", G::TestSettings, r.FormA == 1 ? "Form A" : "Form B"},
    };
}

// The condition indexes Responses unchecked and must be 0 or 1.
char AnswerToItem(const SubjectRecord& record, int condition, const ItemDefinition& item) {
    // Any FormA other than 1 counts as Form B, as in RecordFields and ComputeScores.
    const int position = record.FormA == 1 ? item.FormAIndex : item.FormBIndex;
    const char byte = record.Responses[condition][position];
    return byte >= 'A' && byte <= 'G' ? byte : NoAnswer;
}

// The numbering record only sets the order of the walk and the numbers reported. An item at index
// 4 of its form that sits at index 9 in the older record's form is read at 9 there and reported as
// 5.
DifferingItems DifferingAnswers(const SubjectRecord& older, const SubjectRecord& newer,
                                const SubjectRecord& numbering) {
    DifferingItems differing;
    for (int condition = 0; condition < 2; ++condition)
        for (int position = 0; position < ItemCount; ++position) {
            const ItemDefinition& item = ItemAtPosition(numbering.FormA == 1, position);
            if (AnswerToItem(older, condition, item) != AnswerToItem(newer, condition, item))
                differing.Items[condition].push_back(position + 1);
        }
    return differing;
}

std::string ChangesText(const std::optional<SubjectRecord>& older, const SubjectRecord& newer) {
    if (!older) return std::string(FirstVersionText);
    // Comparing all bytes first means that an empty result is given only for identical records;
    // whatever passes this line gets a name below.
    if (std::memcmp(&*older, &newer, sizeof newer) == 0) return {};

    const std::vector<RecordField> before = RecordFields(*older), after = RecordFields(newer);
    // Indexed by the numeric value of Kind, so the order of the Group enumerators is the order in
    // the text, and another enumerator would need another slot.
    std::string groups[2];  // demographics, test settings
    for (std::size_t f = 0; f < after.size(); ++f)
        if (before[f].Value != after[f].Value)
            AppendJoined(groups[static_cast<int>(after[f].Kind)], ", ", after[f].Label);

    std::string text;
    for (const std::string& group : groups)
        if (!group.empty()) AppendJoined(text, "; ", group);
    // The newer record is both a side of the comparison and the source of the numbers. If only the
    // form changed and the answers moved along with their items, no item is listed and the text is
    // "Form".
    const DifferingItems answers = DifferingAnswers(*older, newer, newer);
    for (int condition = 0; condition < 2; ++condition) {
        if (answers.Items[condition].empty()) continue;
        std::string items(ConditionNames[condition]);
        for (std::size_t i = 0; i < answers.Items[condition].size(); ++i)
            items += (i == 0 ? " " : ", ") + std::to_string(answers.Items[condition][i]);
        AppendJoined(text, "; ", items);
    }
    if (!text.empty()) return text;
    if (std::memcmp(&older->Scores, &newer.Scores, sizeof newer.Scores) != 0) return "Scores";
    // The bytes differ but every shown value is equal. Besides bytes after a NUL this covers the
    // signature and values that read alike, such as FormA 0 and 2, both shown as "Form B".
    return "Hidden bytes";
}
