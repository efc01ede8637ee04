// The built-in norms, the norm curve table and the percentile lookup.
#include "core/norms.h"

#include "core/number_format.h"
#include "core/subject_record.h"

#include <cstring>

// Stores the norm blocks and finds where a subject's mean falls among them. A norm set, condition
// and test type select a 7 x 4 block, NormCurvesOf puts the subject's means above it,
// PlaceAmongNorms interpolates within one column, and PercentileTexts words the result.
// FindPercentile reads the shared NormCurveTable, so LoadNormCurves has to run first for the same
// subject and condition. Nothing here locks that table.
const NormTableData NormTable = {
    {
        // Linear, unaided
        {{{24, 45, 37, 1},
          {42, 60, 63, 4},
          {58, 75, 74, 12},
          {65, 81, 81, 17},
          {74, 89, 83, 24},
          {86, 93, 89, 39},
          {95, 99, 99, 78}}},
        // Linear, aided
        {{{1, 9, 13, 10},
          {12, 21, 21, 25},
          {14, 31, 31, 38},
          {16, 33, 37, 60},
          {26, 39, 49, 73},
          {39, 58, 56, 81},
          {75, 84, 82, 90}}},
        // Elderly
        {{{1, 1, 1.5f, 1},
          {3, 6.5f, 13.5f, 3},
          {8.5f, 14.5f, 18.5f, 5.5f},
          {12, 20, 23, 10.5f},
          {14, 27, 29, 21},
          {17, 29, 36.5f, 39.5f},
          {38.5f, 49, 51, 65}}},
        // Young
        {{{1, 2, 2, 2},
          {1, 3, 8.5f, 10.5f},
          {1, 6.5f, 10, 17},
          {3, 12, 13, 20},
          {3, 14, 15, 33.5f},
          {6, 19, 22, 44},
          {21, 29, 34, 54.5f}}},
        // WDRC, unaided
        {{{26, 47, 41, 1},
          {46, 58, 58, 3},
          {56, 65, 67, 9},
          {63, 71, 75, 14},
          {75, 81, 81, 21},
          {83, 87, 89, 35},
          {99, 99, 99, 70}}},
        // WDRC, aided
        {{{5, 12, 14, 2},
          {12, 21, 22, 14},
          {17, 29, 32, 23},
          {23, 37, 40, 38},
          {29, 46, 49, 53},
          {39, 57, 58, 64},
          {86, 79, 82, 82}}},
    },
    {
        // Linear benefit, 95th percentile first
        {{{73, 72, 65, 5},
          {57, 57, 56, -7},
          {50, 49, 43, -15},
          {41, 39, 35, -25},
          {26, 32, 29, -44},
          {15, 21, 18, -57},
          {6, -2, 0, -74}}},
        // WDRC benefit
        {{{76, 70, 56, 16},
          {52, 52, 47, 0},
          {46, 41, 39, -8},
          {38, 34, 33, -13},
          {29, 27, 23, -25},
          {19, 16, 12, -41},
          {-10, -3, -1, -61}}},
    },
};

// Zero until the first load; a lookup in that state meets two equal bounds and gives Undefined.
float NormCurveTable[8][4] = {};

// Condition 0 counts as unaided only under test type 0. In a comparison of two aids both
// conditions are aided, so both take the aided block. Elderly and Young have a single block,
// whatever the condition.
const NormBlock& ProblemNormBlock(NormSet set, int condition, int testType) {
    const bool unaided = condition == 0 && testType == 0;
    const ProblemNormBlocks& p = NormTable.ProblemNorms;
    switch (set) {
        case NormSet::Linear:
            return unaided ? p.LinearUnaided : p.LinearAided;
        case NormSet::Elderly:
            return p.Elderly;
        case NormSet::Young:
            return p.Young;
        case NormSet::WDRC:
            return unaided ? p.WdrcUnaided : p.WdrcAided;
    }
    // Reached only by a value that is none of the four enumerators, such as an integer cast to
    // NormSet.
    return p.LinearAided;
}

// The pointer refers into NormTable, so the caller must not free it, but has to test it for null.
const NormBlock* BenefitNormBlock(NormSet set) {
    if (set == NormSet::Linear) return &NormTable.BenefitNormTable.Linear;
    if (set == NormSet::WDRC) return &NormTable.BenefitNormTable.WDRC;
    return nullptr;
}

NormCurves NormCurvesOf(const float (&means)[4], NormSet set, int condition, int testType) {
    NormCurves curves;
    for (int s = 0; s < 4; ++s) curves.Rows[0][s] = means[s];
    const NormBlock& block = ProblemNormBlock(set, condition, testType);
    // Block row k goes to curve row k + 1, since row 0 holds the subject.
    for (int k = 0; k < 7; ++k)
        for (int s = 0; s < 4; ++s)
            curves.Rows[k + 1][s] = block[static_cast<std::size_t>(k)][static_cast<std::size_t>(s)];
    return curves;
}

void LoadNormCurves(NormSet set, int condition, int testType) {
    float means[4];
    // For other conditions the means are read back from the table's own row 0, so this has to
    // happen before the copy below overwrites it.
    for (int s = 0; s < 4; ++s)
        means[s] = condition == 0 || condition == 1 ? CurrentSubjectRecord.Scores(condition, s).Mean
                                                    : NormCurveTable[0][s];
    const NormCurves curves = NormCurvesOf(means, set, condition, testType);
    // Source and destination are both float[8][4], so the copy replaces the whole table, row 0
    // included.
    std::memcpy(NormCurveTable, curves.Rows, sizeof NormCurveTable);
}

// Needs a column that does not fall from row 1 to row 7, as the problem norms are stored; the
// benefit blocks run the other way. With the linear unaided EC column, a mean of 50 lies between
// 42 (20th) and 58 (35th): frac is 8 / 16 = 0.5 and the result is 20 + 15 x 0.5 = 27.5.
PercentileResult PlaceAmongNorms(const float (&curves)[8][4], int subscale) {
    const float m = curves[0][subscale];
    float c[7];
    for (int k = 0; k < 7; ++k) c[k] = curves[k + 1][subscale];
    if (m < c[0]) return {PercentileKind::BelowRange, 0};
    if (m > c[6]) return {PercentileKind::AboveRange, 0};
    // Stopping at 5 keeps c[k + 1] within the seven values. A mean equal to an inner bound takes
    // the lower interval with a frac of 1, which gives the same percentage: 42 in that column
    // gives 5 + 15 = 20.
    int k = 0;
    while (k < 5 && !(c[k] <= m && m <= c[k + 1])) ++k;
    // Equal bounds would divide by zero. The Young EC column starts 1, 1, 1, so a mean of 1 ends
    // here.
    if (c[k + 1] == c[k]) return {PercentileKind::Undefined, 0};
    // Each expression is formed in extended precision and rounded once when it is held as a float.
    const float frac = static_cast<float>((static_cast<long double>(m) - c[k]) /
                                          (static_cast<long double>(c[k + 1]) - c[k]));
    // 15 is the distance between neighbouring PercentilePoints, so it has to change with them.
    const float fewer = static_cast<float>(
        static_cast<long double>(PercentilePoints[static_cast<std::size_t>(k)]) + 15.0L * frac);
    return {PercentileKind::Interpolated, fewer};
}

PercentileResult FindPercentile(int subscale) {
    return PlaceAmongNorms(NormCurveTable, subscale);
}

std::string_view PercentileKindName(PercentileKind kind) {
    switch (kind) {
        case PercentileKind::BelowRange:
            return "BelowRange";
        case PercentileKind::AboveRange:
            return "AboveRange";
        case PercentileKind::Interpolated:
            return "Interpolated";
        case PercentileKind::Undefined:
            return "Undefined";
    }
    return "Undefined";
}

// The two texts are rounded separately, so they need not add up to 100: 62.25 gives "62.3" and
// "37.8". The out-of-range kinds ignore Fewer, which is only a placeholder 0 there.
PercentileTextPair PercentileTexts(const PercentileResult& result, char decimalSeparator) {
    switch (result.Kind) {
        case PercentileKind::BelowRange:
            return {"< 5", "> 95"};
        case PercentileKind::AboveRange:
            return {"> 95", "< 5"};
        case PercentileKind::Interpolated:
            return {FormatOneDecimal(result.Fewer, decimalSeparator),
                    FormatOneDecimal(100.0 - static_cast<double>(result.Fewer), decimalSeparator)};
        case PercentileKind::Undefined:
            break;
    }
    return {"Err", "Err"};
}
