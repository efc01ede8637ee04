// The research table: record fields, answers by Form A item number, scores and percentile texts.
#include "exports/csv_table.h"

#include "core/number_format.h"
#include "core/questionnaire.h"
#include "core/real_date.h"
#include "core/scoring.h"
#include "core/subject_scores.h"
#include "core/text_encoding.h"
#include "exports/export_texts.h"

#include <cstdio>

namespace {

// Pads with a zero, so item 7 gives "07" and the item columns sort by name in item order.
std::string TwoDigits(int n) {
    char text[8];
    std::snprintf(text, sizeof text, "%02d", n);
    return text;
}

// The order here has to match the order in which CsvRow pushes its fields. Nothing compares the
// two, so a column added here needs its field at the same place there. CsvRow also counts rows and
// subscales with the literals 3 and 4, where these loops take the length of the name arrays.
std::vector<std::string> BuildColumns() {
    std::vector<std::string> columns = {"File",          "SubjectId",  "LastName", "FirstName",
                                        "MiddleInitial", "BirthDate",  "TestDate", "TestDateIso",
                                        "Clinician",     "Form",       "TestType", "FirstEnabled",
                                        "SecondEnabled", "Experience", "DailyUse", "Difficulty"};
    // Only the first two score rows are conditions with answers of their own; item 7 of a
    // condition ends in "_A07".
    for (int c = 0; c < 2; ++c)
        for (int item = 1; item <= ItemCount; ++item)
            columns.push_back(std::string(ScoreRowNames[c]) + "_A" + TwoDigits(item));
    for (std::string_view row : ScoreRowNames)
        for (std::string_view s : SubscaleNames) {
            columns.push_back(std::string(row) + "_" + std::string(s) + "_Count");
            columns.push_back(std::string(row) + "_" + std::string(s) + "_Mean");
        }
    // The global scores follow all the subscale pairs instead of closing each row's own group.
    for (std::string_view row : ScoreRowNames) columns.push_back(std::string(row) + "_Global");
    columns.push_back("Norms");
    // Percentile texts exist for the two conditions only, so the third score row gets no such
    // columns.
    for (int c = 0; c < 2; ++c)
        for (std::string_view s : SubscaleNames) {
            columns.push_back(std::string(ScoreRowNames[c]) + "_" + std::string(s) + "_Fewer");
            columns.push_back(std::string(ScoreRowNames[c]) + "_" + std::string(s) + "_More");
        }
    columns.push_back("Comments");
    return columns;
}

// Quotes each field itself, so callers pass plain text: the fields a and b,c become a,"b,c" and CR
// LF.
std::string Row(const std::vector<std::string>& fields) {
    std::string line;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        // The comma goes before each field but the first, so an empty last field still keeps its
        // column.
        if (i) line += ',';
        line += CsvField(fields[i]);
    }
    return line + "\r\n";
}

}  // namespace

const std::vector<std::string>& CsvColumns() {
    // Built on the first call and kept for the rest of the run, so the returned reference stays
    // valid.
    static const std::vector<std::string> columns = BuildColumns();
    return columns;
}

std::string CsvField(const std::string& text) {
    if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
    std::string quoted = "\"";
    for (const char ch : text) {
        // Doubles a quote inside the text: say "hi" comes out as "say ""hi""".
        if (ch == '"') quoted += '"';
        quoted += ch;
    }
    return quoted + "\"";
}

std::string CsvTextCell(const std::string& text, CsvReader reader) {
    // The test for empty text has to come before front(), which is undefined on an empty string.
    if (reader == CsvReader::Analysis || text.empty()) return text;
    // Only the first character counts: -5 becomes '-5, while a=1 stays as it is.
    return std::string("=+-@\t\r").find(text.front()) == std::string::npos ? text : "'" + text;
}

std::string CsvHeader(bool bom) {
    // The mark is put before the finished row, so it never takes part in the quoting of the first
    // name.
    return (bom ? "\xEF\xBB\xBF" : "") + Row(CsvColumns());
}

std::string CsvRow(const std::string& path, const SubjectRecord& record, NormSet norms, CsvReader reader) {
    const SubjectScores scores = ScoreRecord(record, norms);
    // Refers into scores, which must therefore outlive every use of r below.
    const SubjectRecord& r = scores.Record;
    const std::string testDate = FieldText(r.TestDate);
    // Wraps the file's free texts only. Scores go past it, so a mean of -1.5 reaches a spreadsheet
    // as a number.
    const auto text = [reader](const std::string& cell) { return CsvTextCell(cell, reader); };
    // These follow the fixed names at the head of BuildColumns. A test date that yields no ISO
    // date leaves TestDateIso empty, with the typed text beside it.
    std::vector<std::string> fields = {text(ValidUtf8(path)),
                                       text(FieldText(r.SubjectId)),
                                       text(FieldText(r.LastName)),
                                       text(FieldText(r.FirstName)),
                                       text(FieldText(r.MiddleInitial)),
                                       text(FieldText(r.BirthDate)),
                                       text(testDate),
                                       IsoDateOf(testDate, DateRole::Test, LocalToday()).value_or(""),
                                       text(FieldText(r.Clinician)),
                                       std::string(FormLetter(r)),
                                       std::string(TestTypeName(r)),
                                       std::to_string(r.FirstEnabled),
                                       std::to_string(r.SecondEnabled),
                                       ExperienceText(r.Experience),
                                       DailyUseText(r.DailyUse),
                                       DifficultyText(r.Difficulty)};
    // By Form A item number, so that Form A and Form B rows line up item by item.
    for (int c = 0; c < 2; ++c) {
        std::string byFormAItem(ItemCount, NoAnswer);
        // p is the position on the form the subject filled in, and FormAIndex counts from 0: an
        // answer whose FormAIndex is 4 lands in the column ending in "_A05".
        for (int p = 0; p < ItemCount; ++p)
            byFormAItem[static_cast<std::size_t>(ItemAtPosition(r.FormA == 1, p).FormAIndex)] =
                AnswerLetter(r.Responses[c][p]);
        for (const char letter : byFormAItem) fields.emplace_back(1, letter);
    }
    for (int row = 0; row < 3; ++row)
        for (int s = 0; s < 4; ++s) {
            // The count goes beside the mean so that a mean resting on no answers can be told by
            // its 0.
            fields.push_back(std::to_string(r.Scores(row, s).Count));
            fields.push_back(ShortestText(r.Scores(row, s).Mean));
        }
    for (int row = 0; row < 3; ++row) fields.push_back(ShortestText(GlobalScore(r.Scores, row)));
    fields.emplace_back(NormSetName(norms));
    for (int c = 0; c < 2; ++c)
        for (int s = 0; s < 4; ++s) {
            fields.push_back(scores.Texts[c][s].Fewer);
            fields.push_back(scores.Texts[c][s].More);
        }
    // Comments may hold line breaks; CsvField quotes them, so one record can span several lines of
    // the file.
    fields.push_back(text(FieldText(r.Comments)));
    return Row(fields);
}
