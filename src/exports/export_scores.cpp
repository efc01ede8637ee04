// Scoring for the exports through the core's own scoring and percentile lookup.
#include "exports/export_scores.h"

#include "core/scoring.h"

#include <cstring>

namespace {

// Puts the current record and the norm curve table back when the scoring is done, even on a throw.
class ProcessStateGuard {
  public:
    ProcessStateGuard() : record_(CurrentSubjectRecord) {
        std::memcpy(curves_, NormCurveTable, sizeof curves_);
    }
    ~ProcessStateGuard() {
        CurrentSubjectRecord = record_;
        std::memcpy(NormCurveTable, curves_, sizeof curves_);
    }
    ProcessStateGuard(const ProcessStateGuard&) = delete;
    ProcessStateGuard& operator=(const ProcessStateGuard&) = delete;

  private:
    SubjectRecord record_;
    float curves_[8][4];
};

}  // namespace

ExportScores ScoreForExport(const SubjectRecord& record, NormSet norms) {
    const ProcessStateGuard guard;
    CurrentSubjectRecord = record;
    ScoreSubject();
    ExportScores out{CurrentSubjectRecord, norms, {}, {}};
    for (int c = 0; c < 2; ++c) {
        LoadNormCurves(norms, c, CurrentSubjectRecord.TestType);
        for (int s = 0; s < 4; ++s) {
            out.Placements[c][s] = FindPercentile(s);
            out.Texts[c][s] = PercentileTexts(out.Placements[c][s], '.');
        }
    }
    return out;
}
