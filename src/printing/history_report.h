// The printed patient history: a header, the chart of scores over visits and the table of visits on
// US Letter pages, the table going on to further pages when it does not fit on the first.
#pragma once

#include "canvas/canvas.h"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

inline constexpr std::string_view HistoryReportJobTitle = "KESTO patient history";

// One column of the visits table. Texts are Windows-1252 bytes, as the canvas takes them.
struct HistoryColumn {
    std::string Group;     // printed once over the neighbouring columns that share it; may be empty
    std::string Heading;   // the column's own heading
    bool Numeric = false;  // right-aligned, never cut
    bool Stretch = false;  // shares the room the other columns leave; a text too long ends in "..."
};

struct HistoryRow {
    std::vector<std::string> Cells;  // one per column
    bool Greyed = false;             // a visit whose file is missing
};

// What the history prints: texts made ready by the caller, and the chart, which the caller draws
// into the box it is given (the printing library knows no charts).
struct HistoryReportInputs {
    std::string PatientLine;  // who, e.g. "ID: 1001    NAME: Salo, Eva"
    std::string TodayText;    // the print date as it is to be printed, e.g. "March 5, 2024"
    std::string Warning;      // empty, or the line saying where the visits disagree
    std::vector<HistoryColumn> Columns;
    std::vector<HistoryRow> Rows;
    std::string EmptyText = "No visits are recorded under this ID.";
    std::function<void(Canvas& canvas, int left, int top, int right, int bottom)> DrawChart;
};

// Where the pages put things, from the canvas's size and the table font's text height.
struct HistoryPageLayout {
    int ChartLeft = 0, ChartTop = 0, ChartRight = 0, ChartBottom = 0;  // page 1 only
    int FirstTableTop = 0;                                             // below the chart on page 1
    int NextTableTop = 0;  // below the short header of every further page
    int TableBottom = 0;
    int RowHeight = 0;
    int HeadingHeight = 0;  // the group and heading rows
    // Rows on each page, in order; one page with no rows when there are no visits.
    std::vector<int> RowsPerPage;
};
HistoryPageLayout LayOutHistoryPages(Canvas& canvas, std::size_t rowCount);

// The pages between begin and end document: the header, the chart and as much of the table as fits
// on page 1, then further pages with the patient line, the table's headings and the next rows. Each
// page ends with "Page n of m". Draws from a canvas reset for the job.
void DrawHistoryReport(Canvas& canvas, const HistoryReportInputs& inputs);

// The table's font and size.
inline constexpr std::string_view HistoryTableFace = "Arial";
inline constexpr int HistoryTableSize = 8;
