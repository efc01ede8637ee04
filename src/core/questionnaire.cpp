// The item table, the two item orders and the answer scale.
#include "core/questionnaire.h"

#include "content/item_texts.h"

#include <stdexcept>

namespace {

// Builds the item table from a compact list of facts and the item texts, finds items by their
// position in either form, and converts answer letters to values, points, captions and chart
// slots. The table is kept in Form B order, so Form A positions go through an index made by
// inverting the table. A letter becomes points in two steps: ResponseValue applies the reversal,
// then ResponsePoints looks up the value and gives 0 for a non-answer.
struct ItemFacts {
    std::string_view Subscale;
    int FormANumber;
    bool Reversed;
};

// Entry k is Form B item k + 1.
constexpr std::array<ItemFacts, ItemCount> Facts = {{
    {"AV", 20, false}, {"EC", 14, false}, {"RV", 18, false}, {"BN", 7, false},  {"RV", 11, true},
    {"EC", 15, false}, {"BN", 6, false},  {"AV", 13, false}, {"EC", 12, false}, {"BN", 16, true},
    {"AV", 17, false}, {"BN", 24, false}, {"RV", 5, false},  {"AV", 8, false},  {"EC", 10, false},
    {"RV", 2, false},  {"EC", 23, false}, {"AV", 3, false},  {"RV", 21, true},  {"BN", 1, true},
    {"BN", 19, true},  {"AV", 22, false}, {"EC", 4, false},  {"RV", 9, true},
}};

std::array<ItemDefinition, ItemCount> BuildItemTable() {
    std::array<ItemDefinition, ItemCount> table{};
    for (int k = 0; k < ItemCount; ++k) {
        const ItemFacts& f = Facts[static_cast<std::size_t>(k)];
        // Form A numbers count from 1 and positions from 0: the first entry, Form A item 20, gets
        // position 19.
        table[static_cast<std::size_t>(k)] =
            ItemDefinition{f.Subscale, f.FormANumber - 1, k, ItemContent(k).Wording, f.Reversed};
    }
    return table;
}

// Position -> entry, for each form.
struct PositionIndex {
    std::array<int, ItemCount> FormA{}, FormB{};
};

// Inverts the table's positions: entry 0 has FormAIndex 19, so FormA[19] becomes 0. The Form A
// numbers must be 1..24 with no repeats, or a position would silently keep entry 0.
PositionIndex BuildPositionIndex(const std::array<ItemDefinition, ItemCount>& table) {
    PositionIndex index;
    for (int k = 0; k < ItemCount; ++k) {
        index.FormA[static_cast<std::size_t>(table[static_cast<std::size_t>(k)].FormAIndex)] = k;
        index.FormB[static_cast<std::size_t>(table[static_cast<std::size_t>(k)].FormBIndex)] = k;
    }
    return index;
}

constexpr std::array<int, 7> Points = {99, 87, 75, 50, 25, 12, 1};

}  // namespace

const std::array<ItemDefinition, ItemCount>& ItemTable() {
    // Built on the first call and kept for the whole run, so references to its items stay valid.
    static const std::array<ItemDefinition, ItemCount> table = BuildItemTable();
    return table;
}

const ItemDefinition& ItemAtPosition(bool formA, int position) {
    static const PositionIndex index = BuildPositionIndex(ItemTable());
    if (position < 0 || position >= ItemCount) throw std::out_of_range("item position out of range");
    const auto p = static_cast<std::size_t>(position);
    return ItemTable()[static_cast<std::size_t>(formA ? index.FormA[p] : index.FormB[p])];
}

int SubscaleIndex(const ItemDefinition& item) {
    for (int s = 0; s < 4; ++s)
        if (item.Subscale == SubscaleNames[static_cast<std::size_t>(s)]) return s;
    throw std::logic_error("item with an unknown subscale");
}

// 'A' (65) gives 1 and 'G' gives 7; reversed, 'A' gives 7 and 'G' gives 1. Reversal keeps
// non-answers outside 1..7: 'N' gives 14, or -6 when reversed.
int ResponseValue(ResponseLetter letter, bool reversed) {
    const int value = static_cast<unsigned char>(letter) - 64;
    return reversed ? 8 - value : value;
}

int ResponsePoints(int value) {
    if (value < 1 || value > 7) return 0;
    return Points[static_cast<std::size_t>(value - 1)];
}

std::string_view ResponseCaption(ResponseLetter letter) {
    if (letter < 'A' || letter > 'G') return {};
    return ResponseCaptions[static_cast<std::size_t>(letter - 'A')];
}

int ResponseSlot(ResponseLetter letter) {
    // 'A' is 65, so it lands in slot 2 and leaves slot 1 to the non-answers.
    if (letter >= 'A' && letter <= 'G') return letter - 63;
    return 1;
}

std::string_view ConditionLabel(Condition condition, int32_t testType, LabelPlace place) {
    if (testType == UnaidedAided)
        return condition == First ? "Without Hearing Aid(s)" : "With Hearing Aid(s)";
    if (place == LabelPlace::ClinicianEntry) return condition == First ? "Hearing Aid 1" : "Hearing Aid 2";
    return condition == First ? "With Hearing Aid 1" : "With Hearing Aid 2";
}
