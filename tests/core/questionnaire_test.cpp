// The item table, the two item orders, the answer scale and the condition labels.
#include "core/questionnaire.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

namespace {

// Together the checks show that ItemAtPosition undoes both index fields of an item, for each of
// the table's entries.
TEST(ItemTable, EachFormOrderIsAPermutationAndFormBIsTheTableOrder) {
    std::set<int> a, b;
    for (int k = 0; k < ItemCount; ++k) {
        const ItemDefinition& item = ItemTable()[static_cast<std::size_t>(k)];
        EXPECT_EQ(item.FormBIndex, k);
        a.insert(item.FormAIndex);
        b.insert(item.FormBIndex);
        // Addresses are compared, so ItemAtPosition must return a reference into the table and not
        // a copy of the item.
        EXPECT_EQ(&ItemAtPosition(true, item.FormAIndex), &item);
        EXPECT_EQ(&ItemAtPosition(false, item.FormBIndex), &item);
    }
    // 24 different whole numbers with 0 as the smallest and 23 as the largest leave no gap, so the
    // Form A indexes are a permutation.
    EXPECT_EQ(a.size(), 24u);
    EXPECT_EQ(*a.begin(), 0);
    EXPECT_EQ(*a.rbegin(), 23);
    EXPECT_EQ(b.size(), 24u);
}

TEST(ItemTable, SixItemsPerSubscaleAndSixReversed) {
    std::map<std::string_view, int> perSubscale;
    int reversed = 0;
    for (const ItemDefinition& item : ItemTable()) {
        ++perSubscale[item.Subscale];
        reversed += item.Reversed;
        // SubscaleNames must stay in the order SubscaleIndex counts in; reordering one without the
        // other fails here.
        EXPECT_EQ(SubscaleNames[static_cast<std::size_t>(SubscaleIndex(item))], item.Subscale);
    }
    EXPECT_EQ(perSubscale, (std::map<std::string_view, int>{{"AV", 6}, {"BN", 6}, {"EC", 6}, {"RV", 6}}));
    EXPECT_EQ(reversed, 6);
}

// Subscales and reversed flags as seen in Form A order (item numbers 1..24).
TEST(ItemTable, FormAOrderGroupsTheSubscalesAsPrinted) {
    const std::map<std::string_view, std::set<int>> expected = {{"EC", {4, 10, 12, 14, 15, 23}},
                                                                {"BN", {1, 6, 7, 16, 19, 24}},
                                                                {"RV", {2, 5, 9, 11, 18, 21}},
                                                                {"AV", {3, 8, 13, 17, 20, 22}}};
    std::map<std::string_view, std::set<int>> seen;
    std::set<int> reversedA, reversedB;
    for (int p = 0; p < ItemCount; ++p) {
        // Positions count from 0 and item numbers from 1, hence p + 1.
        seen[ItemAtPosition(true, p).Subscale].insert(p + 1);
        if (ItemAtPosition(true, p).Reversed) reversedA.insert(p + 1);
        if (ItemAtPosition(false, p).Reversed) reversedB.insert(p + 1);
    }
    EXPECT_EQ(seen, expected);
    // The reversed flag belongs to the item, not to the position, so both forms have six reversed
    // items under different numbers. Form A item 1 is table entry 19, which is Form B item 20, and
    // both numbers appear in these sets.
    EXPECT_EQ(reversedA, (std::set<int>{1, 9, 11, 16, 19, 21}));
    EXPECT_EQ(reversedB, (std::set<int>{5, 10, 19, 20, 21, 24}));
}

TEST(ItemAtPosition, FirstPositionOfEachForm) {
    const ItemDefinition& a0 = ItemAtPosition(true, 0);
    EXPECT_EQ(&a0, &ItemTable()[19]);
    EXPECT_EQ(a0.Subscale, "BN");
    EXPECT_TRUE(a0.Reversed);
    const ItemDefinition& b0 = ItemAtPosition(false, 0);
    EXPECT_EQ(&b0, &ItemTable()[0]);
    EXPECT_EQ(b0.Subscale, "AV");
    EXPECT_FALSE(b0.Reversed);
    EXPECT_EQ(&ItemAtPosition(true, 23), &ItemTable()[11]);  // Form A item 24 is Form B item 12
    // Valid positions are 0 to 23; one past either end throws.
    EXPECT_THROW(ItemAtPosition(true, 24), std::out_of_range);
    EXPECT_THROW(ItemAtPosition(false, -1), std::out_of_range);
}

struct LetterCase {
    int Letter;  // byte value
    int Normal;  // points on a normal item, 0 = no answer
    // Points on a reversed item come from the mirrored letter, not from subtracting from 100: B
    // gives 87 normally and 12 reversed, which is F's normal value. D, in the middle, stays at 50.
    int Reversed;
};

// Only the capitals A to G score. Lower case, the neighbours @ and H, and bytes above 127 count as
// no answer both ways.
TEST(ResponseScale, PointsOfEveryLetterBothWays) {
    const LetterCase cases[] = {
        {'A', 99, 1}, {'B', 87, 12}, {'C', 75, 25}, {'D', 50, 50}, {'E', 25, 75}, {'F', 12, 87},
        {'G', 1, 99}, {'N', 0, 0},   {'a', 0, 0},   {'g', 0, 0},   {'1', 0, 0},   {' ', 0, 0},
        {0, 0, 0},    {'@', 0, 0},   {'H', 0, 0},   {0xC1, 0, 0},  {0xFF, 0, 0},
    };
    for (const LetterCase& c : cases) {
        SCOPED_TRACE(c.Letter);
        const auto letter = static_cast<ResponseLetter>(c.Letter);
        EXPECT_EQ(ResponsePoints(ResponseValue(letter, false)), c.Normal);
        EXPECT_EQ(ResponsePoints(ResponseValue(letter, true)), c.Reversed);
    }
    // A normal value is the letter's code minus 64, and a reversed one is 8 minus that: A is 65 -
    // 64 = 1, or 7 reversed. N gives 14 and 8 - 14 = -6, both outside 1 to 7, so it scores 0
    // either way.
    EXPECT_EQ(ResponseValue('A', false), 1);
    EXPECT_EQ(ResponseValue('A', true), 7);
    EXPECT_EQ(ResponseValue('N', false), 14);
    EXPECT_EQ(ResponseValue('N', true), -6);
    // 0xC1 is 193 and gives 129. Read as a signed char it would be -63 and give -127.
    EXPECT_EQ(ResponseValue(static_cast<char>(0xC1), false), 0xC1 - 64);  // bytes are unsigned codes
}

TEST(ResponseScale, CaptionsAndSlots) {
    EXPECT_EQ(ResponseCaption('A'), "Always (99%)");
    EXPECT_EQ(ResponseCaption('D'), "Half-the-time (50%)");
    EXPECT_EQ(ResponseCaption('G'), "Never (1%)");
    EXPECT_TRUE(ResponseCaption('N').empty());
    EXPECT_TRUE(ResponseCaption('a').empty());
    // A to G take slots 2 to 8, and whatever is no answer shares slot 1.
    EXPECT_EQ(ResponseSlot('A'), 2);
    EXPECT_EQ(ResponseSlot('G'), 8);
    EXPECT_EQ(ResponseSlot('N'), 1);
    EXPECT_EQ(ResponseSlot(' '), 1);
    // This byte is negative where char is signed, and it must still end in slot 1.
    EXPECT_EQ(ResponseSlot(static_cast<char>(0xE9)), 1);
}

// When two aids are compared, the patient's page puts "With" before the label and the clinician's
// page does not. The unaided and aided labels carry their own wording.
TEST(ConditionLabels, DependOnTestTypeAndPage) {
    EXPECT_EQ(ConditionLabel(First, UnaidedAided, LabelPlace::ClinicianEntry), "Without Hearing Aid(s)");
    EXPECT_EQ(ConditionLabel(Second, UnaidedAided, LabelPlace::PatientEntry), "With Hearing Aid(s)");
    EXPECT_EQ(ConditionLabel(First, AidCompare, LabelPlace::ClinicianEntry), "Hearing Aid 1");
    EXPECT_EQ(ConditionLabel(Second, AidCompare, LabelPlace::ClinicianEntry), "Hearing Aid 2");
    EXPECT_EQ(ConditionLabel(First, AidCompare, LabelPlace::PatientEntry), "With Hearing Aid 1");
    EXPECT_EQ(ConditionLabel(Second, AidCompare, LabelPlace::PatientEntry), "With Hearing Aid 2");
    EXPECT_EQ(FormTitle(true), "VORANEL - FORM A");
    EXPECT_EQ(FormTitle(false), "VORANEL - FORM B");
}

}  // namespace
