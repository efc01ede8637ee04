// Fuzz target: any bytes as a subject file, read, scored and saved again; checks what each of them promises.
#include "core/questionnaire.h"
#include "core/scoring.h"
#include "files/subject_file.h"
#include "fuzz_support.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>

using fuzz::Check;

namespace {

// Every cell of a row of one condition: counts within the subscale's items, sums within the points,
// the mean the float of Sum / Count.
void CheckConditionRow(const ScoreTable& t, int row, int answered) {
    int counted = 0;
    for (int s = 0; s < 4; ++s) {
        const ScoreCell& cell = t(row, s);
        Check(cell.Count >= 0 && cell.Count <= 6, "a subscale counts more than its six items");
        Check(cell.Sum >= cell.Count * 1 && cell.Sum <= cell.Count * 99, "a sum outside the answers' points");
        const float mean =
            cell.Count == 0 ? 0.0f : static_cast<float>(static_cast<double>(cell.Sum) / cell.Count);
        Check(cell.Mean == mean, "a mean that is not Sum / Count");
        counted += cell.Count;
    }
    Check(counted == answered, "scored answers differ from the letters A to G in the record");
}

void CheckChangeRow(const ScoreTable& t) {
    for (int s = 0; s < 4; ++s) {
        const ScoreCell& cell = t(ScoreChange, s);
        Check(
            cell.Count >= 0 && cell.Count <= t(ScoreFirst, s).Count && cell.Count <= t(ScoreSecond, s).Count,
            "a change counted where one condition has no answer");
        Check(cell.Sum >= -98 * cell.Count && cell.Sum <= 98 * cell.Count, "a change sum outside the points");
        Check(std::isfinite(cell.Mean), "a change mean that is not finite");
    }
}

int AnswersOf(const SubjectRecord& r, int condition) {
    int n = 0;
    for (char letter : r.Responses[condition])
        if (letter >= 'A' && letter <= 'G') ++n;
    return n;
}

// The same answers laid out in the other form's order score the same.
SubjectRecord InOtherForm(const SubjectRecord& r) {
    SubjectRecord other = r;
    const bool formA = r.FormA == 1;
    other.FormA = formA ? 0 : 1;
    for (const ItemDefinition& item : ItemTable())
        for (int c = 0; c < 2; ++c)
            other.Responses[c][formA ? item.FormBIndex : item.FormAIndex] =
                r.Responses[c][formA ? item.FormAIndex : item.FormBIndex];
    return other;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string path = fuzz::Scratch().File("SUBJECT.KSQ");
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    fuzz::WriteFileBytes(path, bytes);

    SubjectRecord record;
    try {
        record = LoadSubjectFile(path);
    } catch (const SubjectFileError& e) {
        const std::string message = e.what();
        Check(size != SubjectRecordSize, "a file of a record's size was refused");
        Check(message.find(path) != std::string::npos, "the message does not name the file");
        Check(message.find(std::to_string(size)) != std::string::npos, "the message does not give the size");
        return 0;
    }
    Check(size == SubjectRecordSize, "a file that is not a record's size was read");
    Check(std::memcmp(&record, data, SubjectRecordSize) == 0, "the record differs from the file's bytes");

    const ScoreTable scores = ComputeScores(record);
    CheckConditionRow(scores, ScoreFirst, AnswersOf(record, 0));
    CheckConditionRow(scores, ScoreSecond, AnswersOf(record, 1));
    CheckChangeRow(scores);
    for (int row = 0; row < 3; ++row)
        Check(std::isfinite(GlobalScore(scores, row)), "a global score not finite");

    // Scoring reads the form and the answers only, never the stored scores or the texts.
    SubjectRecord blank = record;
    std::memset(&blank.Scores, 0xA5, sizeof blank.Scores);
    std::memset(blank.Comments, 0x5A, sizeof blank.Comments);
    const ScoreTable again = ComputeScores(blank);
    Check(std::memcmp(&again, &scores, sizeof scores) == 0,
          "scores depend on more than the form and answers");

    const ScoreTable otherForm = ComputeScores(InOtherForm(record));
    Check(std::memcmp(&otherForm, &scores, sizeof scores) == 0,
          "the same answers in the other form score differently");

    // The global path the pages take: the read replaces the record, scoring fills its scores.
    ReadSubjectFile(path);
    ScoreSubject();
    Check(std::memcmp(&CurrentSubjectRecord.Scores, &scores, sizeof scores) == 0, "ScoreSubject differs");
    Check(std::memcmp(&CurrentSubjectRecord, data, offsetof(SubjectRecord, Scores)) == 0,
          "scoring changed more than the scores");

    // Saved over an older file and read back, the record keeps every byte.
    static const std::string savedPath = fuzz::Scratch().File("SAVED.KSQ");
    WriteSubjectFile(savedPath, record);
    const SubjectRecord saved = LoadSubjectFile(savedPath);
    Check(std::memcmp(&saved, &record, sizeof record) == 0, "a saved record reads back changed");
    return 0;
}
