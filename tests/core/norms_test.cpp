// The norm blocks, the norm curve table, the percentile lookup and its texts; one-decimal numbers.
#include "core/norms.h"
#include "core/number_format.h"
#include "core/subject_record.h"
#include "support/process_state.h"

#include <gtest/gtest.h>

namespace {

class NormsTest : public ::testing::Test {
  protected:
    // The tests write to CurrentSubjectRecord and NormCurveTable, which outlive a single test, so
    // each test begins with a reset.
    void SetUp() override { ResetProcessState({2024, 1, 1}); }
    // Places a mean of subscale s against a set's curves for a condition and test type.
    PercentileTextPair Place(NormSet set, int condition, int testType, int s, float mean,
                             PercentileResult* out = nullptr) {
        // The mean has to be stored before the curves are loaded: LoadNormCurves copies the
        // condition's means into row 0 of NormCurveTable, and FindPercentile is given nothing but
        // the subscale.
        CurrentSubjectRecord.Scores(condition, s).Mean = mean;
        LoadNormCurves(set, condition, testType);
        const PercentileResult r = FindPercentile(s);
        if (out) *out = r;
        return PercentileTexts(r);
    }
    // Reads the seven norm rows, 1 to 7, of one subscale; row 0 is skipped because it holds the
    // subject's own means.
    std::array<float, 7> Column(int s) const {
        std::array<float, 7> c{};
        for (int k = 0; k < 7; ++k) c[static_cast<std::size_t>(k)] = NormCurveTable[k + 1][s];
        return c;
    }
};

// For Linear and WDRC the unaided block is expected only when condition and test type are both 0;
// the other combinations listed give the aided block. Elderly and Young give the same block
// whatever the two numbers are.
TEST_F(NormsTest, BlockChosenBySetConditionAndTestType) {
    using C = std::array<float, 7>;
    struct Case {
        NormSet Set;
        int Condition, TestType;
        C Ec;
    };
    const C linearUnaided = {24, 42, 58, 65, 74, 86, 95}, linearAided = {1, 12, 14, 16, 26, 39, 75};
    const C wdrcUnaided = {26, 46, 56, 63, 75, 83, 99}, wdrcAided = {5, 12, 17, 23, 29, 39, 86};
    const C elderly = {1, 3, 8.5f, 12, 14, 17, 38.5f}, young = {1, 1, 1, 3, 3, 6, 21};
    const Case cases[] = {
        {NormSet::Linear, 0, 0, linearUnaided}, {NormSet::Linear, 1, 0, linearAided},
        {NormSet::Linear, 0, 1, linearAided},   {NormSet::Linear, 1, 1, linearAided},
        {NormSet::WDRC, 0, 0, wdrcUnaided},     {NormSet::WDRC, 1, 0, wdrcAided},
        {NormSet::WDRC, 0, 1, wdrcAided},       {NormSet::Elderly, 0, 0, elderly},
        {NormSet::Elderly, 1, 1, elderly},      {NormSet::Young, 0, 1, young},
        {NormSet::Young, 1, 0, young},
    };
    for (const Case& c : cases) {
        LoadNormCurves(c.Set, c.Condition, c.TestType);
        EXPECT_EQ(Column(0), c.Ec) << NormSetName(c.Set) << " " << c.Condition << " " << c.TestType;
    }
    // The loop above compares column 0 only, so these two loads check that other subscales also
    // land in their own columns.
    LoadNormCurves(NormSet::Linear, 0, 0);
    EXPECT_EQ(Column(3), (C{1, 4, 12, 17, 24, 39, 78}));
    LoadNormCurves(NormSet::WDRC, 1, 0);
    EXPECT_EQ(Column(2), (C{14, 22, 32, 40, 49, 58, 82}));
}

// Bracketing a mean between neighbouring rows relies on this order. Equal neighbours are allowed,
// as in Young's column 0, which starts 1, 1, 1, 3, 3.
TEST_F(NormsTest, EveryProblemColumnIsNonDecreasing) {
    const auto& p = NormTable.ProblemNorms;
    for (const NormBlock* block :
         {&p.LinearUnaided, &p.LinearAided, &p.Elderly, &p.Young, &p.WdrcUnaided, &p.WdrcAided})
        for (std::size_t s = 0; s < 4; ++s)
            for (std::size_t k = 0; k + 1 < 7; ++k) EXPECT_LE((*block)[k][s], (*block)[k + 1][s]);
}

TEST_F(NormsTest, BenefitBlocksOnlyForLinearAndWdrc) {
    // These two are ASSERTs because the pointers are dereferenced below; a null must end the test
    // here.
    ASSERT_NE(BenefitNormBlock(NormSet::Linear), nullptr);
    ASSERT_NE(BenefitNormBlock(NormSet::WDRC), nullptr);
    EXPECT_EQ(BenefitNormBlock(NormSet::Elderly), nullptr);
    EXPECT_EQ(BenefitNormBlock(NormSet::Young), nullptr);
    const NormBlock& linear = *BenefitNormBlock(NormSet::Linear);
    EXPECT_EQ(linear[0], (std::array<float, 4>{73, 72, 65, 5}));
    EXPECT_EQ(linear[6], (std::array<float, 4>{6, -2, 0, -74}));
    const NormBlock& wdrc = *BenefitNormBlock(NormSet::WDRC);
    EXPECT_EQ(wdrc[1], (std::array<float, 4>{52, 52, 47, 0}));
    EXPECT_EQ(wdrc[6], (std::array<float, 4>{-10, -3, -1, -61}));
    // Benefit columns run the opposite way to the problem columns: Linear's first one falls from
    // 73 to 6, so the comparison is GE here.
    for (const NormBlock* b : {&linear, &wdrc})  // largest benefit first
        for (std::size_t s = 0; s < 4; ++s)
            for (std::size_t k = 0; k + 1 < 7; ++k) EXPECT_GE((*b)[k][s], (*b)[k + 1][s]);
}

// The means are 10 + s for condition 0 and 20 + s for condition 1, so a value in row 0 tells which
// condition and subscale it came from: 22 is condition 1, subscale 2, and 13 is condition 0,
// subscale 3.
TEST_F(NormsTest, RowZeroTakesTheConditionsMeansAndKeepsThemForOtherConditions) {
    for (int s = 0; s < 4; ++s) {
        CurrentSubjectRecord.Scores(0, s).Mean = static_cast<float>(10 + s);
        CurrentSubjectRecord.Scores(1, s).Mean = static_cast<float>(20 + s);
    }
    LoadNormCurves(NormSet::Young, 1, 0);
    EXPECT_EQ(NormCurveTable[0][2], 22.0f);
    LoadNormCurves(NormSet::Young, 0, 0);
    EXPECT_EQ(NormCurveTable[0][3], 13.0f);
    // Row 0 still holds the 13 from the load before. Row 1 of column 0 is 1, the start of the
    // aided block, where the unaided block starts with 24.
    LoadNormCurves(NormSet::Linear, 2, 0);  // no such condition: row 0 stays, aided norms
    EXPECT_EQ(NormCurveTable[0][3], 13.0f);
    EXPECT_EQ(NormCurveTable[1][0], 1.0f);
}

struct PlaceCase {
    NormSet Set;
    int Condition, TestType, Subscale;
    float Mean;
    PercentileKind Kind;
    // Fewer is the percentile as shown and More is its complement to 100. Each is rounded by
    // itself, so the two texts can add up to 100.1.
    const char* Fewer;
    const char* More;
};

// Rows 1 to 7 stand for percentiles 5, 20, 35, 50, 65, 80 and 95, with linear steps between them.
// Linear aided 16.833334 lies 0.0833 of the way from 16 to 26, giving 50 + 1.25 = 51.25 and 48.75,
// shown as 51.3 and 48.8. Both end rows belong to the range: 24 gives 5.0 and 95 gives 95.0. A
// mean on a row takes the bracket below it, so Young's 3 ends the step from 1 to 3 and gives 50.0,
// while its 1 falls in the step from 1 to 1, which has no width, and gives Err.
TEST_F(NormsTest, PercentileTextsOfTheEdgeCases) {
    const PlaceCase cases[] = {
        {NormSet::Linear, 0, 0, 0, 95.0f, PercentileKind::Interpolated, "95.0", "5.0"},
        {NormSet::Linear, 0, 0, 0, 95.5f, PercentileKind::AboveRange, "> 95", "< 5"},
        {NormSet::Linear, 0, 0, 0, 23.9f, PercentileKind::BelowRange, "< 5", "> 95"},
        {NormSet::Linear, 0, 0, 0, 24.0f, PercentileKind::Interpolated, "5.0", "95.0"},
        {NormSet::Linear, 0, 0, 1, 52.5f, PercentileKind::Interpolated, "12.5", "87.5"},
        {NormSet::Linear, 0, 0, 0, 58.0f, PercentileKind::Interpolated, "35.0", "65.0"},  // lower bracket
        {NormSet::Linear, 0, 0, 1, 50.0f, PercentileKind::Interpolated, "10.0", "90.0"},
        {NormSet::Young, 0, 0, 0, 1.0f, PercentileKind::Undefined, "Err", "Err"},
        {NormSet::Young, 1, 1, 0, 2.0f, PercentileKind::Interpolated, "42.5", "57.5"},
        {NormSet::Young, 0, 0, 0, 3.0f, PercentileKind::Interpolated, "50.0", "50.0"},
        {NormSet::Young, 0, 0, 1, 0.0f, PercentileKind::BelowRange, "< 5", "> 95"},  // no answers
        {NormSet::Linear, 1, 0, 0, 16.833334f, PercentileKind::Interpolated, "51.3", "48.8"},
        {NormSet::Elderly, 0, 1, 2, 1.5f, PercentileKind::Interpolated, "5.0", "95.0"},
    };
    for (const PlaceCase& c : cases) {
        PercentileResult r{};
        const PercentileTextPair t = Place(c.Set, c.Condition, c.TestType, c.Subscale, c.Mean, &r);
        SCOPED_TRACE(std::string(NormSetName(c.Set)) + " mean " + std::to_string(c.Mean));
        EXPECT_EQ(r.Kind, c.Kind);
        EXPECT_EQ(t.Fewer, c.Fewer);
        EXPECT_EQ(t.More, c.More);
    }
}

// The fraction is rounded to float before it is multiplied, and the sum is rounded to float again.
// The expected value repeats both roundings, so it can be compared exactly.
TEST_F(NormsTest, InterpolationIsHeldInSinglePrecision) {
    PercentileResult r{};
    Place(NormSet::Linear, 0, 0, 1, 50.0f, &r);  // RV 45..60: frac 1/3
    const float frac = static_cast<float>(5.0L / 15.0L);
    EXPECT_EQ(r.Fewer, static_cast<float>(5.0L + 15.0L * frac));
    EXPECT_EQ(PercentileKindName(r.Kind), "Interpolated");
    EXPECT_EQ(PercentileTexts(r, ',').Fewer, "10,0");
}

TEST(NumberFormat, OneDecimalRoundsHalvesAwayFromZeroOnTheExactValue) {
    struct Case {
        double Value;
        const char* Text;
    };
    const Case cases[] = {
        {62.25, "62.3"}, {77.75, "77.8"},     {-12.25, "-12.3"},       {0, "0.0"},    {42.25, "42.3"},
        {57.75, "57.8"}, {0.05, "0.1"},       {0.15, "0.1"},           {0.25, "0.3"}, {2.675, "2.7"},
        {-0.04, "0.0"},  {-0.0, "0.0"},       {99.95, "100.0"},        {5, "5.0"},    {95, "95.0"},
        {-98, "-98.0"},  {1234.56, "1234.6"}, {12.5f + 0.05f, "12.6"},
    };
    for (const Case& c : cases) EXPECT_EQ(FormatOneDecimal(c.Value), c.Text) << c.Value;
    EXPECT_EQ(FormatOneDecimal(62.25, ','), "62,3");
}

TEST(NumberFormat, ShortestRoundTripTexts) {
    EXPECT_EQ(ShortestText(99.0f), "99");
    // A float must be formatted as a float: eight digits are enough to read this one back, whereas
    // widening it to double first would bring out further digits. The double below needs sixteen.
    EXPECT_EQ(ShortestText(298.0f / 6), "49.666668");
    EXPECT_EQ(ShortestText(62.5f), "62.5");
    EXPECT_EQ(ShortestText(199.0 / 3), "66.33333333333333");
    EXPECT_EQ(ShortestText(0.0), "0");
}

}  // namespace
