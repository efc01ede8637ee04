// The chart scales at the page's default size and at an odd size, worked out by hand from their edges
// (fractions of W and H, the step rounded to a float).
#include "graphs/graph_scales.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct ScaleCase {
    const char* Name;
    int (*Scale)(int, int);
    int Size;
    std::vector<std::pair<int, int>> Expected;  // argument -> pixel
};

class GraphScales : public testing::TestWithParam<ScaleCase> {};

TEST_P(GraphScales, GivesTheWorkedPixels) {
    const ScaleCase& c = GetParam();
    for (const auto& [arg, pixel] : c.Expected)
        EXPECT_EQ(c.Scale(c.Size, arg), pixel) << c.Name << "(" << c.Size << ", " << arg << ")";
}

// 676 x 484: e.g. ListingX: L = trunc(0.53 x 676) = 358, R = 662, s = 304 / 24 = 12.666667f,
// x(1) = trunc(358 + 12.67) - trunc(6.33) = 364. PercentileX starts 10 left of its edge: L0 = 57.
// 1013 x 701 has no round fractions anywhere, so every truncation shows.
INSTANTIATE_TEST_SUITE_P(
    WorkedExamples, GraphScales,
    testing::Values(ScaleCase{"ListingX", ListingX, 676, {{1, 364}, {2, 377}, {12, 504}, {24, 656}}},
                    ScaleCase{"ListingY", ListingY, 484, {{1, 429}, {2, 408}, {8, 285}}},
                    ScaleCase{"PercentileX", PercentileX, 676, {{1, 87}, {2, 148}, {3, 209}, {4, 270}}},
                    ScaleCase{"PercentileY", PercentileY, 484, {{0, 290}, {54, 164}, {99, 60}, {100, 58}}},
                    ScaleCase{"SubscaleX", SubscaleX, 676, {{1, 83}, {2, 156}, {3, 229}, {4, 302}}},
                    ScaleCase{"SubscaleY", SubscaleY, 484, {{0, 290}, {54, 164}, {100, 58}}},
                    ScaleCase{"BenefitX", BenefitX, 676, {{1, 432}, {2, 499}, {3, 566}, {4, 633}}},
                    ScaleCase{"BenefitY", BenefitY, 484, {{0, 411}, {93, 251}, {100, 239}, {200, 68}}},
                    ScaleCase{"ListingX", ListingX, 1013, {{1, 546}, {2, 565}, {12, 755}, {24, 983}}},
                    ScaleCase{"ListingY", ListingY, 701, {{1, 621}, {2, 591}, {8, 413}}},
                    ScaleCase{"PercentileX", PercentileX, 1013, {{1, 137}, {2, 228}, {3, 319}, {4, 410}}},
                    ScaleCase{"PercentileY", PercentileY, 701, {{0, 420}, {54, 239}, {99, 89}, {100, 85}}},
                    ScaleCase{"SubscaleX", SubscaleX, 1013, {{1, 125}, {2, 234}, {3, 343}, {4, 452}}},
                    ScaleCase{"BenefitX", BenefitX, 1013, {{1, 651}, {2, 752}, {3, 852}, {4, 953}}},
                    ScaleCase{"BenefitY", BenefitY, 701, {{0, 595}, {93, 365}, {100, 347}, {200, 100}}}));

TEST(GraphScalesShape, ValueAxesKeepHeadroomAboveTheTopValue) {
    // 111 units for 0..100 and 221 for 0..200: the top value lies 11 (21) steps below the frame's top.
    for (int h : {348, 484, 701}) {
        const int top = static_cast<int>(h * 0.07);
        EXPECT_GT(PercentileY(h, 100), top);
        EXPECT_GT(BenefitY(h, 200), top);
        EXPECT_EQ(PercentileY(h, 0), static_cast<int>(h * 0.6));
        EXPECT_EQ(BenefitY(h, 0), static_cast<int>(h * 0.85));
    }
}

}  // namespace
