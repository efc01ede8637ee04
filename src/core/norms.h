// Built-in comparison norms, the shared norm curve table and the percentile lookup.
#pragma once

#include <array>
#include <string>
#include <string_view>

enum class NormSet : int { Linear = 0, Elderly = 1, Young = 2, WDRC = 3 };
inline constexpr std::array<std::string_view, 4> NormSetNames = {"Linear", "Elderly", "Young", "WDRC"};
inline std::string_view NormSetName(NormSet set) {
    return NormSetNames[static_cast<int>(set)];
}

// The seven percentile points 5, 20, ..., 95.
inline constexpr std::array<float, 7> PercentilePoints = {5, 20, 35, 50, 65, 80, 95};

// 7 rows x 4 subscales (EC, RV, BN, AV).
using NormBlock = std::array<std::array<float, 4>, 7>;

struct ProblemNormBlocks {
    NormBlock LinearUnaided, LinearAided, Elderly, Young, WdrcUnaided, WdrcAided;  // 5th percentile first
};
struct BenefitNormBlocks {
    NormBlock Linear, WDRC;  // 95th percentile first
};
struct NormTableData {
    ProblemNormBlocks ProblemNorms;
    BenefitNormBlocks BenefitNormTable;
};
extern const NormTableData NormTable;

// The problem block compared with a condition (0 First, 1 Second) of a test type.
const NormBlock& ProblemNormBlock(NormSet set, int condition, int testType);
// The benefit block of Linear or WDRC; nullptr for Elderly and Young, which have none.
const NormBlock* BenefitNormBlock(NormSet set);

// Row 0: the subject's means for one condition; rows 1..7: the problem norms, 5th percentile first.
struct NormCurves {
    float Rows[8][4] = {};
};
// A subject's four means (row 0) among the problem norms of a condition and test type (rows 1..7).
NormCurves NormCurvesOf(const float (&means)[4], NormSet set, int condition, int testType);

// The graph page's and the printed report's curves: the subject on screen among its norms.
extern float NormCurveTable[8][4];

// Fills NormCurveTable from CurrentSubjectRecord.Scores (scoring must have run) and the norms; for a
// condition other than 0 and 1, row 0 keeps what it held.
void LoadNormCurves(NormSet set, int condition, int testType);

enum class PercentileKind { BelowRange, AboveRange, Interpolated, Undefined };
struct PercentileResult {
    PercentileKind Kind;
    float Fewer;  // percent reporting fewer problems (Interpolated only)
};
std::string_view PercentileKindName(PercentileKind kind);

// Places row 0 of a subscale (0..3) among rows 1..7 of its column.
PercentileResult PlaceAmongNorms(const float (&curves)[8][4], int subscale);
// The same over NormCurveTable.
PercentileResult FindPercentile(int subscale);

struct PercentileTextPair {
    std::string Fewer;  // "% Reporting Fewer Problems"
    std::string More;   // "% Reporting More Problems"
};
PercentileTextPair PercentileTexts(const PercentileResult& result, char decimalSeparator = '.');
