// The item texts of the questionnaire (placeholder until the real texts are written).
#include "content/item_texts.h"

#include <array>

namespace {
constexpr std::array<std::string_view, 2> LinesA0 = {"Placeholder line 1", "Placeholder line 2"};
constexpr std::array<std::string_view, 2> LinesB0 = {"Placeholder line 1", "Placeholder line 2"};
constexpr std::array<std::string_view, 3> LinesA1 = {"Placeholder line 1", "Placeholder line 2", "Placeholder line 3"};
constexpr std::array<std::string_view, 3> LinesB1 = {"Placeholder line 1", "Placeholder line 2", "Placeholder line 3"};
constexpr std::array<std::string_view, 2> LinesA2 = {"Placeholder line 1", "Placeholder line 2"};
constexpr std::array<std::string_view, 2> LinesB2 = {"Placeholder line 1", "Placeholder line 2"};
constexpr std::array<std::string_view, 4> LinesA3 = {"Placeholder line 1", "Placeholder line 2", "Placeholder line 3", "Placeholder line 4"};
constexpr std::array<std::string_view, 4> LinesB3 = {"Placeholder line 1", "Placeholder line 2", "Placeholder line 3", "Placeholder line 4"};
constexpr std::array<std::string_view, 4> LinesA4 = {"Placeholder line 1", "Placeholder line 2", "Placeholder line 3", "Placeholder line 4"};
constexpr std::array<std::string_view, 4> LinesB4 = {"Placeholder line 1", "Placeholder line 2", "Placeholder line 3", "Placeholder line 4"};
constexpr std::array<std::string_view, 3> LinesA5 = {"Placeholder line 1", "Placeholder line 2", "Placeholder line 3"};
constexpr std::array<std::string_view, 3> LinesB5 = {"Placeholder line 1", "Placeholder line 2", "Placeholder line 3"};
constexpr std::array<std::string_view, 3> LinesA6 = {"Placeholder line 1", "Placeholder line 2", "Placeholder line 3"};
constexpr std::array<std::string_view, 3> LinesB6 = {"Placeholder line 1", "Placeholder line 2", "Placeholder line 3"};
constexpr std::array<std::string_view, 2> LinesA7 = {"Placeholder line 1", "Placeholder line 2"};
constexpr std::array<std::string_view, 2> LinesB7 = {"Placeholder line 1", "Placeholder line 2"};
constexpr std::array<std::string_view, 3> LinesA8 = {"Placeholder line 1", "Placeholder line 2", "Placeholder line 3"};
constexpr std::array<std::string_view, 2> LinesB8 = {"Placeholder line 1", "Placeholder line 2"};
constexpr std::array<std::string_view, 2> LinesA9 = {"Placeholder line 1", "Placeholder line 2"};
constexpr std::array<std::string_view, 2> LinesB9 = {"Placeholder line 1", "Placeholder line 2"};
constexpr std::array<std::string_view, 2> LinesA10 = {"Placeholder line 1", "Placeholder line 2"};
constexpr std::array<std::string_view, 2> LinesB10 = {"Placeholder line 1", "Placeholder line 2"};
constexpr std::array<std::string_view, 2> LinesA11 = {"Placeholder line 1", "Placeholder line 2"};
constexpr std::array<std::string_view, 2> LinesB11 = {"Placeholder line 1", "Placeholder line 2"};
constexpr std::array<std::string_view, 2> LinesA12 = {"Placeholder line 1", "Placeholder line 2"};
constexpr std::array<std::string_view, 2> LinesB12 = {"Placeholder line 1", "Placeholder line 2"};
constexpr std::array<std::string_view, 1> LinesA13 = {"Placeholder line 1"};
constexpr std::array<std::string_view, 1> LinesB13 = {"Placeholder line 1"};
constexpr std::array<std::string_view, 3> LinesA14 = {"Placeholder line 1", "Placeholder line 2", "Placeholder line 3"};
constexpr std::array<std::string_view, 3> LinesB14 = {"Placeholder line 1", "Placeholder line 2", "Placeholder line 3"};
constexpr std::array<std::string_view, 2> LinesA15 = {"Placeholder line 1", "Placeholder line 2"};
constexpr std::array<std::string_view, 2> LinesB15 = {"Placeholder line 1", "Placeholder line 2"};
constexpr std::array<std::string_view, 3> LinesA16 = {"Placeholder line 1", "Placeholder line 2", "Placeholder line 3"};
constexpr std::array<std::string_view, 2> LinesB16 = {"Placeholder line 1", "Placeholder line 2"};
constexpr std::array<std::string_view, 2> LinesA17 = {"Placeholder line 1", "Placeholder line 2"};
constexpr std::array<std::string_view, 2> LinesB17 = {"Placeholder line 1", "Placeholder line 2"};
constexpr std::array<std::string_view, 2> LinesA18 = {"Placeholder line 1", "Placeholder line 2"};
constexpr std::array<std::string_view, 2> LinesB18 = {"Placeholder line 1", "Placeholder line 2"};
constexpr std::array<std::string_view, 3> LinesA19 = {"Placeholder line 1", "Placeholder line 2", "Placeholder line 3"};
constexpr std::array<std::string_view, 3> LinesB19 = {"Placeholder line 1", "Placeholder line 2", "Placeholder line 3"};
constexpr std::array<std::string_view, 2> LinesA20 = {"Placeholder line 1", "Placeholder line 2"};
constexpr std::array<std::string_view, 2> LinesB20 = {"Placeholder line 1", "Placeholder line 2"};
constexpr std::array<std::string_view, 2> LinesA21 = {"Placeholder line 1", "Placeholder line 2"};
constexpr std::array<std::string_view, 2> LinesB21 = {"Placeholder line 1", "Placeholder line 2"};
constexpr std::array<std::string_view, 2> LinesA22 = {"Placeholder line 1", "Placeholder line 2"};
constexpr std::array<std::string_view, 2> LinesB22 = {"Placeholder line 1", "Placeholder line 2"};
constexpr std::array<std::string_view, 2> LinesA23 = {"Placeholder line 1", "Placeholder line 2"};
constexpr std::array<std::string_view, 2> LinesB23 = {"Placeholder line 1", "Placeholder line 2"};
const std::array<ItemTexts, 24> Items = {{
    {"Placeholder wording of item table entry 0 for now.", "Placeholder...", LinesA0, LinesB0},
    {"Placeholder wording of item table entry 1 for now.", "Placeholder...", LinesA1, LinesB1},
    {"Placeholder wording of item table entry 2 for now.", "Placeholder...", LinesA2, LinesB2},
    {"Placeholder wording of item table entry 3 for now.", "Placeholder...", LinesA3, LinesB3},
    {"Placeholder wording of item table entry 4 for now.", "Placeholder...", LinesA4, LinesB4},
    {"Placeholder wording of item table entry 5 for now.", "Placeholder...", LinesA5, LinesB5},
    {"Placeholder wording of item table entry 6 for now.", "Placeholder...", LinesA6, LinesB6},
    {"Placeholder wording of item table entry 7 for now.", "Placeholder...", LinesA7, LinesB7},
    {"Placeholder wording of item table entry 8 for now.", "Placeholder...", LinesA8, LinesB8},
    {"Placeholder wording of item table entry 9 for now.", "Placeholder...", LinesA9, LinesB9},
    {"Placeholder wording of item table entry 10 for now.", "Placeholder...", LinesA10, LinesB10},
    {"Placeholder wording of item table entry 11 for now.", "Placeholder...", LinesA11, LinesB11},
    {"Placeholder wording of item table entry 12 for now.", "Placeholder...", LinesA12, LinesB12},
    {"Placeholder wording of item table entry 13 for now.", "Placeholder...", LinesA13, LinesB13},
    {"Placeholder wording of item table entry 14 for now.", "Placeholder...", LinesA14, LinesB14},
    {"Placeholder wording of item table entry 15 for now.", "Placeholder...", LinesA15, LinesB15},
    {"Placeholder wording of item table entry 16 for now.", "Placeholder...", LinesA16, LinesB16},
    {"Placeholder wording of item table entry 17 for now.", "Placeholder...", LinesA17, LinesB17},
    {"Placeholder wording of item table entry 18 for now.", "Placeholder...", LinesA18, LinesB18},
    {"Placeholder wording of item table entry 19 for now.", "Placeholder...", LinesA19, LinesB19},
    {"Placeholder wording of item table entry 20 for now.", "Placeholder...", LinesA20, LinesB20},
    {"Placeholder wording of item table entry 21 for now.", "Placeholder...", LinesA21, LinesB21},
    {"Placeholder wording of item table entry 22 for now.", "Placeholder...", LinesA22, LinesB22},
    {"Placeholder wording of item table entry 23 for now.", "Placeholder...", LinesA23, LinesB23},
}};
}  // namespace

const ItemTexts& ItemContent(int entry) { return Items.at(static_cast<std::size_t>(entry)); }
std::string_view PatientInstruction() { return "Placeholder instruction."; }
