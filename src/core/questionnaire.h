// The questionnaire's fixed definition: item table, item orders, answer scale and condition labels.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

// The four subscales, always in this order in tables and charts.
inline constexpr std::array<std::string_view, 4> SubscaleNames = {"EC", "RV", "BN", "AV"};
enum Subscale : int { EC = 0, RV = 1, BN = 2, AV = 3 };

// The rows of the score table (ScoreRow) and the views of them, by the names every output gives them.
inline constexpr std::string_view ScoreRowNames[3] = {"First", "Second", "Change"};

struct ItemDefinition {
    std::string_view Subscale;  // "EC", "RV", "BN" or "AV"
    int32_t FormAIndex;         // position in Form A (item number - 1)
    int32_t FormBIndex;         // position in Form B; equals the entry's index in the table
    std::string_view Wording;   // the full item text shown to the subject
    bool Reversed;              // positively worded: its scale is read in reverse when scoring
};

inline constexpr int ItemCount = 24;

// The 24 items in Form B order (entry k is Form B item k + 1).
const std::array<ItemDefinition, ItemCount>& ItemTable();

// The item at a position (0..23) of Form A (formA true) or Form B.
const ItemDefinition& ItemAtPosition(bool formA, int position);

// Index of the item's subscale in SubscaleNames (0..3).
int SubscaleIndex(const ItemDefinition& item);

// One answer byte: 'A'..'G' is an answer, 'N' (the byte written for no answer) or anything else is none.
using ResponseLetter = char;
inline constexpr ResponseLetter NoAnswer = 'N';

// Letter code minus 64, then 8 minus that for a reversed item; 1..7 is an answer, anything else none.
int ResponseValue(ResponseLetter letter, bool reversed);
// Points of a value 1..7: 99, 87, 75, 50, 25, 12, 1 (0 for anything else).
int ResponsePoints(int value);
// Caption of the letter 'A'..'G' on the full scale, e.g. "Always (99%)"; empty for anything else.
std::string_view ResponseCaption(ResponseLetter letter);
inline constexpr std::array<std::string_view, 7> ResponseCaptions = {
    "Always (99%)",       "Almost Always (87%)", "Generally (75%)", "Half-the-time (50%)",
    "Occasionally (25%)", "Seldom (12%)",        "Never (1%)"};

// Vertical slot of an answer in the response charts: 'A'..'G' are 2..8; 'N', a blank and any byte
// a damaged file may hold are 1, so no mark lands outside the chart.
int ResponseSlot(ResponseLetter letter);

// Titles of the two forms.
inline constexpr std::string_view FormTitleA = "VORANEL - FORM A";
inline constexpr std::string_view FormTitleB = "VORANEL - FORM B";
inline std::string_view FormTitle(bool formA) {
    return formA ? FormTitleA : FormTitleB;
}

// The two listening conditions and the test types that name them.
enum Condition : int { First = 0, Second = 1 };
enum TestTypeValue : int32_t { UnaidedAided = 0, AidCompare = 1 };

// Where a condition label is shown: the clinician entry page names the aids "Hearing Aid 1/2",
// the patient entry page "With Hearing Aid 1/2".
enum class LabelPlace { ClinicianEntry, PatientEntry };
// Label of a condition for a record's TestType (0 UnaidedAided; any other value AidCompare).
std::string_view ConditionLabel(Condition condition, int32_t testType, LabelPlace place);
