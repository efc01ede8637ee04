// The chart of one patient's scores over visits: one line per subscale and the global score, drawn on a
// Canvas.
#pragma once

#include "canvas/canvas.h"
#include "core/patient_visit.h"

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// What the chart shows: the problem scores of one condition, or the change between the two conditions.
enum class HistoryChartView { First, Second, Change };

// One visit as the chart draws it. Rows are First, Second, Change; columns EC, RV, BN, AV.
struct HistoryChartVisit {
    std::string Label;     // written under the visit's column (its test date), Windows-1252 bytes
    bool Recorded = true;  // false: nothing is known of the visit's test or scores
    int TestType = 0;      // 0 unaided/aided; any other value compares two hearing aids
    bool FirstTested = true;
    bool SecondTested = true;
    std::array<std::array<double, 4>, 3> Means{};
    std::array<double, 3> Global{};
};

// The chart's visits of a patient's visits, as the history window and `kesto-cli history --chart`
// draw them: labels are the typed test dates ("no date" when none) in Windows-1252 bytes.
std::vector<HistoryChartVisit> HistoryChartVisits(const std::vector<PatientVisit>& visits);

// The part of the canvas a chart fills, in canvas pixels; right and bottom exclusive.
struct ChartBox {
    int Left = 0, Top = 0, Right = 0, Bottom = 0;
};

// At most this many visits are drawn, the latest ones; the caption then says how many there are.
inline constexpr int HistoryChartMaxVisits = 50;

// The lines in the order they are drawn (the global score last, on top), their colours and the
// letter that marks each of their points.
inline constexpr int HistorySeriesCount = 5;
inline constexpr std::array<std::string_view, HistorySeriesCount> HistorySeriesNames = {"EC", "RV", "BN",
                                                                                        "AV", "GBL"};
inline constexpr std::array<std::string_view, HistorySeriesCount> HistorySeriesMarkers = {"E", "R", "B", "A",
                                                                                          "G"};
inline constexpr std::array<Rgb, HistorySeriesCount> HistorySeriesColors = {Blue, Magenta, Green, Teal, Red};

// The value a visit gives one line of a view, when it has one: a condition that was not tested, or a
// visit whose scores were never recorded, leaves a gap in the line.
std::optional<double> HistoryValue(const HistoryChartVisit& visit, HistoryChartView view, int series);

// Draws the visits (oldest first, as given; beyond HistoryChartMaxVisits the latest ones) into the
// box: the visits as evenly spaced columns labelled with their dates, a 0-100 % problems axis for
// First and Second, or the -100..100 benefit axis of the graph page for Change; every point marked with
// its line's letter (the letters of lines that meet side by side), every line named to the right of its
// last point. Sizes follow the canvas's text
// height, so one chart serves a screen and a 600-dpi page. Starts from Arial 10, black, clear brush;
// leaves Arial 10 regular black, a black 1-pixel solid pen and a clear brush.
void PaintHistoryChart(Canvas& canvas, const std::vector<HistoryChartVisit>& visits, HistoryChartView view,
                       const ChartBox& box);
// The same over the whole canvas.
void PaintHistoryChart(Canvas& canvas, const std::vector<HistoryChartVisit>& visits, HistoryChartView view);
