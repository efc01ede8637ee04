// The one-page score report: header, score table and four charts, drawn on a Canvas.
#pragma once

#include "canvas/canvas.h"
#include "core/norms.h"
#include "core/subject_record.h"

#include <array>
#include <string>
#include <string_view>

inline constexpr std::string_view ScoreReportJobTitle = "KESTO score report";

// What the report reads beyond the record: the graph page's norm set, the subject's file name and
// the print date as it is to be printed (see FormatReportDate).
struct ReportInputs {
    NormSet Norms = NormSet::Linear;
    std::string FileName;         // Windows-1252 bytes; empty for a subject never saved or loaded
    std::string TodayText;        // e.g. "March 5, 2024"
    char DecimalSeparator = '.';  // the system locale's, for the score table's means
};

// One copy as one job of one page: BeginDocument("KESTO score report"), the report, EndDocument.
void PrintScoreReport(Canvas& canvas, const ReportInputs& inputs);
// The report between begin and end document: rescores the current subject and draws from a reset canvas.
void DrawScoreReport(Canvas& canvas, const ReportInputs& inputs);

void DrawReportHeader(Canvas& canvas, const ReportInputs& inputs);
// The file name as the header prints it in `room` pixels after its label: whole in the canvas's
// current size when it fits, else whole in the largest smaller size down to 6 points, else at 6
// points shortened in the middle ("..."), keeping its start and its extension. Leaves the canvas at
// the size returned.
struct FittedFileName {
    int Size;  // points
    std::string Text;
};
FittedFileName FitFileName(Canvas& canvas, const std::string& fileName, int room);
// The score report's rotated font (the graph page has its own): the current face and size turned 90
// degrees counter-clockwise, weight normal.
void SelectScoreReportRotatedFont(Canvas& canvas);

void DrawResponseChart(Canvas& canvas);
// condition 0 (First) or 1 (Second); reloads NormCurveTable for it.
void DrawPercentileChart(Canvas& canvas, int condition, NormSet norms);
void DrawBenefitChart(Canvas& canvas, NormSet norms);

// "mmmm d, yyyy" with the month names given (January first), e.g. "March 5, 2024".
std::string FormatReportDate(CalendarDate date, const std::array<std::string, 12>& monthNames);
// The twelve English month names, for callers without a locale.
const std::array<std::string, 12>& EnglishMonthNames();
