// The row of the index that a subject file gives: texts in UTF-8, the history's details, times in UTC.
#include "index/patient_index.h"

#include "core/real_date.h"
#include "core/scoring.h"
#include "core/text_encoding.h"
#include "files/file_system.h"
#include "index/index_file_path.h"

#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <system_error>

namespace {

std::string UtcText(std::chrono::system_clock::time_point when) {
    const std::time_t seconds =
        std::chrono::system_clock::to_time_t(std::chrono::time_point_cast<std::chrono::seconds>(when));
    std::tm utc{};
#ifdef _WIN32
    gmtime_s(&utc, &seconds);
#else
    gmtime_r(&seconds, &utc);
#endif
    char text[80];  // room for any int the fields could hold
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02dZ", utc.tm_year + 1900, utc.tm_mon + 1,
                  utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec);
    return text;
}

VisitScores ScoresOf(const SubjectRecord& record) {
    // Recomputed from the answers, as `kesto-cli score` does, not taken from the stored table.
    const ScoreTable table = ComputeScores(record);
    VisitScores scores;
    for (int row = 0; row < 3; ++row) {
        for (int subscale = 0; subscale < 4; ++subscale) {
            scores.Count[row][subscale] = table(row, subscale).Count;
            scores.Mean[row][subscale] = static_cast<double>(table(row, subscale).Mean);
        }
        scores.Global[row] = GlobalScore(table, row);
    }
    return scores;
}

}  // namespace

std::string FileModifiedAtText(const std::string& filePath) {
    std::error_code error;
    const auto modified = std::filesystem::last_write_time(PathFromUtf8(filePath), error);
    if (error) return {};
    return UtcText(std::chrono::file_clock::to_sys(modified));
}

IndexEntry EntryFromRecord(const std::string& filePath, const SubjectRecord& record) {
    return EntryFromCleanPath(AbsoluteCleanPath(filePath), record);
}

IndexEntry EntryFromCleanPath(const std::string& absoluteCleanPath, const SubjectRecord& record) {
    IndexEntry entry;
    entry.FilePath = absoluteCleanPath;
    entry.PatientId = Utf8FromWindows1252(ReadTextField(record.SubjectId));
    entry.LastName = Utf8FromWindows1252(ReadTextField(record.LastName));
    entry.FirstName = Utf8FromWindows1252(ReadTextField(record.FirstName));
    entry.TestDate = Utf8FromWindows1252(ReadTextField(record.TestDate));
    VisitDetails& details = entry.Details.emplace();
    details.BirthDate = Utf8FromWindows1252(ReadTextField(record.BirthDate));
    details.Clinician = Utf8FromWindows1252(ReadTextField(record.Clinician));
    details.Form = record.FormA == 1 ? 'A' : 'B';
    details.TestType = record.TestType;
    details.FirstEnabled = record.FirstEnabled;
    details.SecondEnabled = record.SecondEnabled;
    details.TestDateIso = IsoDateOf(ReadTextField(record.TestDate), DateRole::Test, LocalToday());
    details.FileModifiedAt = FileModifiedAtText(entry.FilePath);
    details.Scores = ScoresOf(record);
    return entry;
}

std::string UtcTimestampNow() {
    return UtcText(std::chrono::system_clock::now());
}
