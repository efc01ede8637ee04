// Applies the tablet's answers to the record and describes the record for the tablet page.
#include "tablet/tablet_answers.h"

#include "content/item_texts.h"
#include "core/questionnaire.h"
#include "core/scoring.h"
#include "core/text_encoding.h"

#include <cstdio>

namespace {

// Checks and stores single answers coming from the tablet, tells how far the questionnaire is
// filled in, and writes the record as JSON for the page. All of it works directly on the caller's
// SubjectRecord and keeps no state of its own. An answer counts only for an enabled condition and
// only as a letter from A to G; the same two tests decide what is accepted, what is complete and
// what the JSON reports as answered.
bool IsEnabled(const SubjectRecord& record, int condition) {
    return (condition == First ? record.FirstEnabled : record.SecondEnabled) == 1;
}

bool IsAnswerLetter(char letter) {
    return letter >= 'A' && letter <= 'G';
}

}  // namespace

// The range checks come before the record is indexed, since position and condition arrive from
// outside. A refused answer leaves the record untouched.
AnswerOutcome ApplyTabletAnswer(SubjectRecord& record, const TabletAnswer& answer) {
    if (answer.Position < 0 || answer.Position >= ItemCount) return AnswerOutcome::Refused;
    if (answer.Condition != First && answer.Condition != Second) return AnswerOutcome::Refused;
    if (!IsEnabled(record, answer.Condition) || !IsAnswerLetter(answer.Letter)) return AnswerOutcome::Refused;
    char& stored = record.Responses[answer.Condition][answer.Position];
    // The same letter sent twice changes nothing, so the scores are not computed again and the
    // caller can tell that there is nothing new.
    if (stored == answer.Letter) return AnswerOutcome::Unchanged;
    stored = answer.Letter;
    record.Scores = ComputeScores(record);
    return AnswerOutcome::Changed;
}

bool HasEnabledCondition(const SubjectRecord& record) {
    return IsEnabled(record, First) || IsEnabled(record, Second);
}

// Each enabled condition needs its own answer. With none enabled the result is true, so
// HasEnabledCondition has to be asked separately. The position is not checked here and must be
// from 0 to ItemCount - 1.
bool IsPositionAnswered(const SubjectRecord& record, int position) {
    for (int c = First; c <= Second; ++c)
        if (IsEnabled(record, c) && !IsAnswerLetter(record.Responses[c][position])) return false;
    return true;
}

bool IsEveryPositionAnswered(const SubjectRecord& record) {
    for (int p = 0; p < ItemCount; ++p)
        if (!IsPositionAnswered(record, p)) return false;
    return true;
}

// Returns the text with its quotes included, ready to be joined into JSON.
std::string TabletJsonString(const std::string& utf8) {
    const std::string text = ValidUtf8(utf8);
    std::string out = "\"";
    for (const char ch : text) {
        // Where char is signed, the bytes of a multi-byte UTF-8 character are negative and would
        // pass the test for control characters below.
        const auto c = static_cast<unsigned char>(ch);
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            default:
                // Control characters as JSON requires; '<', '>', '&' and '\'' so that no text can close
                // an element or a script wherever the JSON lands.
                if (c < 0x20 || c == '<' || c == '>' || c == '&' || c == '\'') {
                    char escaped[8];
                    std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
                    out += escaped;
                } else {
                    out += ch;
                }
        }
    }
    out += '"';
    return out;
}

std::string TabletStateJson(const SubjectRecord& record, int position, bool showFirstName) {
    const bool formA = record.FormA == 1;
    std::string json = "{\"title\":" + TabletJsonString(std::string(FormTitle(formA)));
    json += ",\"instruction\":" + TabletJsonString(std::string(PatientInstruction()));
    json += ",\"firstName\":" +
            TabletJsonString(showFirstName ? Utf8FromWindows1252(ReadTextField(record.FirstName)) : "");
    json += ",\"captions\":[";
    for (std::size_t j = 0; j < ResponseCaptions.size(); ++j)
        json += (j == 0 ? "" : ",") + TabletJsonString(std::string(ResponseCaptions[j]));
    json += "],\"conditions\":[";
    // The first condition may be disabled, so the loop index cannot tell whether a comma is
    // needed.
    bool firstCondition = true;
    for (int c = First; c <= Second; ++c) {
        if (!IsEnabled(record, c)) continue;
        json += firstCondition ? "" : ",";
        firstCondition = false;
        json += "{\"index\":" + std::to_string(c) + ",\"label\":" +
                TabletJsonString(std::string(
                    ConditionLabel(static_cast<Condition>(c), record.TestType, LabelPlace::PatientEntry))) +
                "}";
    }
    json += "],\"items\":[";
    for (int p = 0; p < ItemCount; ++p) {
        const ItemDefinition& item = ItemAtPosition(formA, p);
        json += p == 0 ? "" : ",";
        json += "{\"number\":" + std::to_string(p + 1) +
                ",\"wording\":" + TabletJsonString(std::string(item.Wording)) + ",\"answers\":[";
        // Disabled conditions get an entry here too, unlike in "conditions", so the answers of
        // every item have the same length and order.
        for (int c = First; c <= Second; ++c) {
            const char letter = record.Responses[c][p];
            json += c == First ? "" : ",";
            // A letter from A to G needs no escaping; whatever else the record holds is sent as
            // null, meaning unanswered.
            json += IsAnswerLetter(letter) ? std::string("\"") + letter + "\"" : "null";
        }
        json += "]}";
    }
    // This position counts from 0, while "number" above counts from 1. One out of range, such as
    // -1 or ItemCount, becomes 0, the first item.
    json += "],\"position\":" + std::to_string(position < 0 || position >= ItemCount ? 0 : position) + "}";
    return json;
}
