// The Statistics window of one block: which histogram it shows and its title,
// the interval text and the three text lines under the axis, the mean, median
// and 50 % range as values, and the window's geometry for a given client size
// and font measures. Also the axis helper (ticks and labels) that the Summary
// and Resource Use drawings share. Nothing here paints; the views refer to the
// block's histogram, which the block's record owns.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "model/document.h"
#include "model/histogram.h"

namespace fv {

// One tick of an axis: the point, whether it is labelled and its label.
struct tAxisTick {
    int X = 0;
    int Y = 0;
    bool Labelled = true;
    std::string Label;
};

// The ticks of an axis from (x1, y1) to (x2, y2) with values from..to in the
// given number of divisions (none for 0): ticks (x2 - x1) div divisions apart,
// values (to - from) / divisions apart, labels with the given decimals, blanks
// stripped, at most 20 characters.
std::vector<tAxisTick> AxisTicks(int x1, int y1, int x2, int y2, long double from, long double to,
                                 int divisions, int decimals, bool labelFirst);

// "Time to exit" of a start point, "Time in process" of a process, "Time in
// system" of an end point; nullptr for the other kinds, which have no
// Statistics window.
const tHistogram *StatisticsHistogram(const tNode &node);

struct tStatisticsView {
    std::string Title; // also the window caption
    const tHistogram *Histogram = nullptr;
    bool HasData = false; // false: "There is no data here"
    std::string Interval;
    std::array<std::string, 3> Lines; // the texts under the axis, top to bottom
    std::int32_t Count = 0;
    std::int32_t MaxBin = 0;
    long double BinWidth = 0;
    long double Min = 0, Max = 0;
    long double Mean = 0, Median = 0, P25 = 0, P75 = 0;
};

inline constexpr const char *NoDataHere = "There is no data here";

// Raises nothing; a block of a kind without histogram gives a view without
// histogram and title.
tStatisticsView BuildStatistics(const tScreen &doc, const tBlock &block);

// Font measures of the graph font: h the height of the title, wc the width of
// "Count ", wt the width of "Time".
struct tStatisticsMetrics {
    int ClientWidth = 0, ClientHeight = 0;
    int TextHeight = 0, CountWidth = 0, TimeWidth = 0;
};

struct tPixelRect {
    int Left = 0, Top = 0, Right = 0, Bottom = 0;
    bool operator==(const tPixelRect &) const = default;
};

struct tPixelPoint {
    int X = 0, Y = 0;
    bool operator==(const tPixelPoint &) const = default;
};

struct tStatisticsLayout {
    int Top = 0, Left = 0, Baseline = 0, BarWidth = 1;
    long double CountScale = 0, TotalScale = 0, TimeScale = 0;
    tPixelPoint CountText, TimeText, TitleText;
    std::array<tPixelPoint, 3> LineTexts;
    std::vector<tAxisTick> TimeAxis;       // from (Left, Baseline) to the right, centred labels
    std::vector<tAxisTick> CountAxis;      // from (Left, Baseline) up to Top, first tick unlabelled
    int TimeAxisEnd = 0;                   // x of the time axis's right end
    std::vector<tPixelRect> Bars;          // one per bin
    std::vector<tPixelPoint> RunningTotal; // starts at (Left, Baseline)
    int MedianX = 0;
    tPixelRect FiftyPercent;
    tPixelRect MeanCircle;
};

// Only for a view with data.
tStatisticsLayout LayoutStatistics(const tStatisticsView &view, const tStatisticsMetrics &m);

} // namespace fv
