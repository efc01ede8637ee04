// Typed dates read as calendar days: the accepted forms, and texts that name no day.
#include "core/real_date.h"

#include <gtest/gtest.h>

namespace {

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
        ASSERT_TRUE(iso.has_value()) << c.Typed;
        EXPECT_EQ(*iso, c.Iso) << c.Typed;
    }
}

TEST(RealDateTest, TextsThatNameNoDayAreRefused) {
    for (const char* typed : {"", "unknown", "02/30/2024", "02/29/2023", "02/29/1900", "13/01/2024",
                              "00/10/2024", "03/00/2024", "03/07/24", "03/07-2024", "2024/03/07", "2024-3-7",
                              "03/07/2024x", "123/07/2024", "03/07/20245", "1/1/0000"})
        EXPECT_FALSE(ParseRealDate(typed).has_value()) << '"' << typed << '"';
}

}  // namespace
