// The Summary window's content: one bar per charted process, taken from the
// Table window's block list, each from the fastest to the slowest time of the
// chosen display with an inner bar over the middle half (in Gantt mode from
// mean start to mean end) and a marker at the mean (in Gantt mode at the
// earliest end); the order of the bars, the content title, the time scale with
// its labels, the window geometry for given font measures, and the chart
// control's floating bars. A bar refers to its block's record and histograms;
// the bar list owns only its bars.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "model/document.h"
#include "model/histogram.h"
#include "results/charts.h"
#include "results/statistics.h"

namespace fv {

// The Summary Options' time display and order.
enum class tTimeDisplay { AgeAtExit, TimeInNode, ClockAtExit, Gantt };
enum class tBarOrder { TimeLine, Lowest, Mean, Highest };

struct tSummaryOptions {
    tTimeDisplay Time = tTimeDisplay::AgeAtExit;
    tBarOrder Order = tBarOrder::Lowest;
    bool ShowInner = true; // "Show 50% bar" ("Expected" in Gantt mode)
    bool ShowMean = true;  // "Show Mean" ("Earliest" in Gantt mode)
};

// Where one bar's parts lie, in time units.
struct tBarEnds {
    long double OuterFrom = 0, OuterTo = 0;
    long double InnerFrom = 0, InnerTo = 0;
    long double Marker = 0;
};

// One bar (tDuration).
struct tDuration {
    const tNode *Node = nullptr;
    std::string Name;                      // the block's name, at most 20 characters
    const tHistogram *Histogram = nullptr; // the statistics record the bar shows
    tBarEnds Ends;
};

// The bar list (tGanttChart).
struct tGanttChart {
    std::vector<tDuration> Bars; // in bar order
    std::string LongestName;     // the first of the longest names
    long double Largest = 0;     // the largest maximum among the bars' records
    std::string Title;           // the content title
    tTimeDisplay Time = tTimeDisplay::AgeAtExit;
};

inline constexpr const char *NoDataYet = "There is no data yet";

// "Age at exit", "Total time in process", "Clock at exit", "Node timeline".
const char *SummaryTitle(tTimeDisplay time);

tGanttChart BuildGanttChart(const tScreen &doc, const tSummaryOptions &options);

// Whether the window draws bars: some charted process has recorded a maximum of
// at least one clock tick (and the scale has a non-zero length).
bool SummaryHasData(const tGanttChart &chart, const tScreen &doc);

// The values and labels of the time scale's five division points, 0 to the
// largest value.
std::array<long double, 5> ScaleValues(long double largest);
std::array<std::string, 5> ScaleLabels(long double largest);
// "Time in " + the model's time unit, cut to 30 characters.
std::string TimeAxisCaption(const tScreen &doc);

// The captions and hints of the two check boxes of Summary Options, which Gantt
// mode renames.
struct tSummaryCheckCaptions {
    std::string Inner, InnerHint, Mean, MeanHint;
};
tSummaryCheckCaptions SummaryCheckCaptions(tTimeDisplay time);

// Font measures of the summary font.
struct tSummaryMetrics {
    int ClientWidth = 0;
    int RowHeight = 0;        // text height of "M"
    int NumberWidth = 0;      // text width of "12345.67"
    int LongestNameWidth = 0; // text width of the chart's longest name
};

struct tBarGeometry {
    tPixelPoint NameText;
    tPixelRect Outer;
    tPixelRect Inner;         // drawn only with ShowInner
    bool InnerVisible = true; // false: drawn in the outer bar's colours (x1 >= x2)
    // Gantt mode: the line from (Marker.Left, Marker.Top) to (Marker.Left,
    // Marker.Bottom); otherwise the circle's bounds. Drawn only with ShowMean.
    tPixelRect Marker;
};

// Unscrolled coordinates: the window subtracts its vertical scroll position
// from every y.
struct tSummaryLayout {
    int RowHeight = 0;
    int BarOriginX = 0, BarEndX = 0, AxisY = 0;
    int DrawingWidth = 0, DrawingHeight = 0;
    float Scale = 0; // pixels per time unit, a single
    tPixelPoint TitleText;
    tPixelPoint VerticalAxisTop; // the axis runs down to (BarOriginX, AxisY)
    std::vector<tAxisTick> TimeScale;
    tPixelPoint TimeCaptionText;
    std::vector<tBarGeometry> Bars;
};

// The x of a time: (v x scale truncated toward zero) + bar origin x.
int SummaryX(const tSummaryLayout &layout, long double v);
// Only for a chart with data.
tSummaryLayout LayoutSummary(const tGanttChart &chart, const tSummaryMetrics &m);

// The Presentation Graphics form: "Mean", "50%" (as shown) and "All" series of
// floating bars.
tChartData SummaryChart(const tGanttChart &chart, const tSummaryOptions &options);

} // namespace fv
