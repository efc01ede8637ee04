// Typed dates read as calendar days: the accepted forms, and texts that name no day.
#include "core/real_date.h"

#include <gtest/gtest.h>

namespace {

// The month comes first in the forms that end with the year, so 03/07 is March 7. Outer spaces are
// dropped and single digits padded. 2000 is a leap year because it divides by 400.
TEST(RealDateTest, AcceptedFormsGiveTheirIsoDay) {
    const struct {
        const char* Typed;
        const char* Iso;
    } cases[] = {
        {"03/07/2024", "2024-03-07"}, {"3/7/2024", "2024-03-07"},   {"03.07.2024", "2024-03-07"},
        {"03-07-2024", "2024-03-07"}, {"2024-03-07", "2024-03-07"}, {" 12/31/1999 ", "1999-12-31"},
        {"02/29/2024", "2024-02-29"}, {"02/29/2000", "2000-02-29"},
    };
    for (const auto& c : cases) {
        const auto iso = IsoDateOf(c.Typed);
        // An ASSERT, since the next line dereferences the optional.
        ASSERT_TRUE(iso.has_value()) << c.Typed;
        EXPECT_EQ(*iso, c.Iso) << c.Typed;
    }
}

// Besides impossible days, this reader refuses two-digit years, mixed separators, a year-first
// date with single digits or slashes, and extra characters at either end. 1900 divides by 100 but
// not by 400, so it has no February 29.
TEST(RealDateTest, TextsThatNameNoDayAreRefused) {
    for (const char* typed : {"", "unknown", "02/30/2024", "02/29/2023", "02/29/1900", "13/01/2024",
                              "00/10/2024", "03/00/2024", "03/07/24", "03/07-2024", "2024/03/07", "2024-3-7",
                              "03/07/2024x", "123/07/2024", "03/07/20245", "1/1/0000"})
        EXPECT_FALSE(ParseRealDate(typed).has_value()) << '"' << typed << '"';
}

}  // namespace

namespace {

// A fixed day keeps the century cases independent of the clock. It is one day before the year
// ends, so 12/30/26 is today and 12/31/26 is tomorrow.
constexpr CalendarDate Today{2026, 12, 30};

// Every form a clinician may type, for a test date and a birth date, against one today.
TEST(RealDateTest, TypedFormsGiveTheirIsoDate) {
    const struct {
        const char* Typed;
        // The role settles the century of a two-digit year. A birth date may not lie after today,
        // so 12/31/26 becomes 1926 while 12/30/26 stays 2026. A test date may lie ahead: 75
        // becomes 2075, though 76 becomes 1976.
        DateRole Role;
        const char* Iso;
    } cases[] = {
        {"03/05/22", DateRole::Test, "2022-03-05"},
        {"3-5-22", DateRole::Test, "2022-03-05"},
        {"3.5.22", DateRole::Test, "2022-03-05"},
        {"5 Mar 2022", DateRole::Test, "2022-03-05"},
        {"Mar 5 2022", DateRole::Test, "2022-03-05"},
        {"Mar 5, 2022", DateRole::Test, "2022-03-05"},
        {"5-MAR-22", DateRole::Test, "2022-03-05"},
        {"march 2022", DateRole::Test, "2022-03"},
        {"Mar 2021", DateRole::Test, "2021-03"},
        {"Sept 2021", DateRole::Test, "2021-09"},
        {"2021", DateRole::Test, "2021"},
        {"2021-03", DateRole::Test, "2021-03"},
        {"03/2021", DateRole::Test, "2021-03"},
        {"12/31/1999", DateRole::Test, "1999-12-31"},
        {"2024-02-29", DateRole::Test, "2024-02-29"},
        {" Dec 1 76 ", DateRole::Test, "1976-12-01"},
        {"1/1/75", DateRole::Test, "2075-01-01"},
        {"1/1/45", DateRole::Birth, "1945-01-01"},
        {"12/31/26", DateRole::Birth, "1926-12-31"},
        {"12/30/26", DateRole::Birth, "2026-12-30"},
        {"5 Mar 22", DateRole::Birth, "2022-03-05"},
        {"1/1/75", DateRole::Birth, "1975-01-01"},
        {"February 1931", DateRole::Birth, "1931-02"},
        {"2/29/28", DateRole::Birth, "1928-02-29"},
    };
    for (const auto& c : cases) {
        const auto iso = IsoDateOf(c.Typed, c.Role, Today);
        ASSERT_TRUE(iso.has_value()) << c.Typed;
        EXPECT_EQ(*iso, c.Iso) << c.Typed;
    }
}

// A bare two-digit number or a month and day without a year is not taken as a date. A comma is
// accepted after the day, as in "Mar 5, 2022", but not at the end. 2/29/23 is read as 2023, which
// has no such day.
TEST(RealDateTest, TypedTextsThatNameNoDateAreRefused) {
    for (const char* typed : {"", "unknown", "Mar", "45", "03/05", "Mars 2022", "Mar 32 2022", "30 Feb 2022",
                              "0 Mar 2022", "13/2021", "00/2021", "2021-13", "3/5-22", "03/05/022",
                              "Mar 2022x", "2/29/23", "Mar--5 2022", "5 Mar 2022,"})
        EXPECT_FALSE(ReadTypedDate(typed, DateRole::Test, Today).has_value()) << '"' << typed << '"';
}

// A partial date sorts at the start of its month or year, before the days within it.
TEST(RealDateTest, PartialDatesSortAtTheStartOfTheirPeriod) {
    // The ISO texts are compared as text, where a prefix sorts before anything longer: 1999, then
    // 1999-01, then 1999-01-01.
    const char* oldestFirst[] = {"1999", "Jan 1999", "1/1/1999", "1/2/1999", "Mar 2021", "3/1/2021"};
    // Comparing neighbours is enough, because less-than carries along the list.
    for (std::size_t i = 1; i < std::size(oldestFirst); ++i)
        EXPECT_LT(*IsoDateOf(oldestFirst[i - 1], DateRole::Test, Today),
                  *IsoDateOf(oldestFirst[i], DateRole::Test, Today))
            << oldestFirst[i - 1] << " / " << oldestFirst[i];
}

}  // namespace
