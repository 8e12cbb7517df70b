/*
 * Compares the process blocks marked for the chart as one floating bar each. BuildGanttChart picks
 * a histogram per block for the chosen time, reduces it to five bar values and sorts the bars;
 * SummaryHasData tells whether the result can be scaled. LayoutSummary then turns the chart into
 * pixels for a window, and SummaryChart turns it into series for a general chart. Bars point to
 * nodes and histograms inside the document, so the chart must not outlive it.
 */
#include "results/summary.h"

#include <cmath>
#include <utility>

#include "engine/run_control.h"
#include "model/text.h"
#include "results/names.h"

namespace fv {

namespace {

// Gantt takes the default branch, so in that mode the largest value and the sort keys come from
// the ages at exit, which also supply the right ends of the bars.
const tHistogram &ChosenHistogram(const tNode &node, tTimeDisplay time) {
    switch (time) {
    case tTimeDisplay::TimeInNode:
        return node.TimeInNode;
    case tTimeDisplay::ClockAtExit:
        return node.ClockAtExit;
    default:
        return node.AgeAtExit;
    }
}

tBarEnds EndsOf(const tNode &node, const tHistogram &h, tTimeDisplay time) {
    tBarEnds e;
    if (time == tTimeDisplay::Gantt) {
        // The outer bar runs from the earliest arrival to the latest exit and the inner one
        // between the two means; the marker is the earliest exit. h is not read in this branch.
        const tHistogram &a = node.AgeAtArrival;
        const tHistogram &x = node.AgeAtExit;
        e.OuterFrom = a.Min;
        e.OuterTo = x.Max;
        e.InnerFrom = a.MeanOf();
        e.InnerTo = x.MeanOf();
        e.Marker = x.Min;
    } else {
        // Here the inner bar is the range between the quartiles and the marker is the mean.
        e.OuterFrom = h.Min;
        e.OuterTo = h.Max;
        e.InnerFrom = h.Percentile(25);
        e.InnerTo = h.Percentile(75);
        e.Marker = h.MeanOf();
    }
    return e;
}

long double KeyOf(const tDuration &bar, tBarOrder order) {
    switch (order) {
    case tBarOrder::Lowest:
        return bar.Histogram->Min;
    case tBarOrder::Mean:
        return bar.Histogram->MeanOf();
    default:
        return bar.Histogram->Max;
    }
}

// Clamps before converting, because a value outside int has no defined conversion: 3e9 gives
// 2147483647, -2.7 gives -2, and NaN or an infinity gives 0.
int TruncToInt(long double x) {
    if (!std::isfinite(x))
        return 0;
    if (x >= 2147483647.0L)
        return 2147483647;
    if (x <= -2147483648.0L)
        return -2147483647 - 1;
    return static_cast<int>(std::trunc(x));
}

} // namespace

const char *SummaryTitle(tTimeDisplay time) {
    switch (time) {
    case tTimeDisplay::TimeInNode:
        return "Total time in process";
    case tTimeDisplay::ClockAtExit:
        return "Clock at exit";
    case tTimeDisplay::Gantt:
        return "Node timeline";
    case tTimeDisplay::AgeAtExit:
        break;
    }
    // A value outside the enumeration also ends here, matching ChosenHistogram, whose default is
    // the same histogram.
    return "Age at exit";
}

tGanttChart BuildGanttChart(const tScreen &doc, const tSummaryOptions &options) {
    tGanttChart chart;
    chart.Time = options.Time;
    chart.Title = SummaryTitle(options.Time);
    for (const tBlock *b : FillNodeList(doc)) {
        const tNode &node = b->Node();
        if (!node.IsProcess() || !node.InChart)
            continue;
        tDuration bar;
        bar.Node = &node;
        bar.Name = Left(b->Name, 20);
        bar.Histogram = &ChosenHistogram(node, options.Time);
        bar.Ends = EndsOf(node, *bar.Histogram, options.Time);
        // Longest in characters, not in drawn width; a tie keeps the earlier name.
        if (bar.Name.size() > chart.LongestName.size())
            chart.LongestName = bar.Name;
        if (static_cast<long double>(bar.Histogram->Max) > chart.Largest)
            chart.Largest = bar.Histogram->Max;
        chart.Bars.push_back(std::move(bar));
    }
    // TimeLine keeps the order in which FillNodeList returned the blocks.
    if (options.Order != tBarOrder::TimeLine) {
        // The Table window's Shell sort: bars with equal keys keep the order it
        // leaves them in.
        std::vector<tDuration> &bars = chart.Bars;
        // Sorts upwards with halving gaps, 2 and 1 for five bars. Keys 2, 2, 1, 3 start with gap
        // 2, which swaps the first and third bars and so puts the first 2 behind the second. A
        // stable sort would show such ties in another order.
        const long n = static_cast<long>(bars.size());
        for (long gap = n / 2; gap > 0; gap /= 2)
            for (long i = gap; i < n; ++i)
                for (long j = i - gap; j >= 0; j -= gap) {
                    auto &a = bars[static_cast<std::size_t>(j)];
                    auto &b = bars[static_cast<std::size_t>(j + gap)];
                    if (!(KeyOf(a, options.Order) > KeyOf(b, options.Order)))
                        break;
                    std::swap(a, b);
                }
    }
    return chart;
}

bool SummaryHasData(const tGanttChart &chart, const tScreen &doc) {
    const long double tick = doc.ClockTick;
    // A largest value below one clock tick counts as no data. The test against 0 still holds when
    // the tick is 0, and the last one keeps infinity out of the scale.
    return !(chart.Largest < tick) && chart.Largest > 0 && std::isfinite(chart.Largest);
}

std::array<long double, 5> ScaleValues(long double largest) {
    std::array<long double, 5> values{};
    // Five values need four steps: 100 gives 0, 25, 50, 75 and 100.
    const tReal step = largest / 4;
    tReal value = 0.0L;
    for (std::size_t i = 0; i < values.size(); ++i) {
        values[i] = value;
        value += step;
    }
    return values;
}

std::array<std::string, 5> ScaleLabels(long double largest) {
    std::array<std::string, 5> labels;
    // Only the labels are used, so the coordinates are all 0. Four divisions give the five ticks
    // the loop indexes; the array size and the divisions must change together.
    const std::vector<tAxisTick> ticks = AxisTicks(0, 0, 0, 0, 0.0L, largest, 4, 1, true);
    for (std::size_t i = 0; i < labels.size(); ++i)
        labels[i] = ticks[i].Label;
    return labels;
}

std::string TimeAxisCaption(const tScreen &doc) {
    return Left(std::string("Time in ") + TimeUnitName(doc.TimeUnit), 30);
}

tSummaryCheckCaptions SummaryCheckCaptions(tTimeDisplay time) {
    if (time == tTimeDisplay::Gantt)
        return {"Expected", "Inner bar runs from mean start time to mean stop time", "Earliest",
                "Place a vertical line at the earliest task completion found"};
    return {"Show 50% bar",
            "Half of the transactions are in this time range, 1/4 are faster, "
            "1/4 are slower",
            "Show Mean", "Place a small circle on the arithmetic mean"};
}

int SummaryX(const tSummaryLayout &layout, long double v) {
    return TruncToInt(v * static_cast<long double>(layout.Scale)) + layout.BarOriginX;
}

tSummaryLayout LayoutSummary(const tGanttChart &chart, const tSummaryMetrics &m) {
    tSummaryLayout l;
    const int r = m.RowHeight;
    l.RowHeight = r;
    l.BarEndX = m.ClientWidth - m.NumberWidth - 10;
    l.DrawingWidth = m.ClientWidth;
    l.BarOriginX = m.LongestNameWidth + 20;
    // The axis lies where one more bar would start: with rows of 16 and five bars, 48 + 20 * 5 +
    // 10 = 158.
    l.AxisY = 3 * r + (r + 4) * static_cast<int>(chart.Bars.size()) + 10;
    l.DrawingHeight = l.AxisY + 2 * (r + 4);
    // Has to be set, like BarOriginX, before the bar loop, since SummaryX reads both from this
    // unfinished layout. Without a positive largest value the scale is 0 and everything falls on
    // the origin.
    l.Scale =
        chart.Largest > 0
            ? static_cast<float>(static_cast<long double>(l.BarEndX - l.BarOriginX) / chart.Largest)
            : 0.0f;
    l.TitleText = {l.BarOriginX, r};
    l.VerticalAxisTop = {l.BarOriginX, 3 * r};
    l.TimeScale =
        AxisTicks(l.BarOriginX, l.AxisY, l.BarEndX, l.AxisY, 0.0L, chart.Largest, 4, 1, true);
    l.TimeCaptionText = {l.BarOriginX, l.AxisY + r};
    int y = 3 * r + 10;
    const bool gantt = chart.Time == tTimeDisplay::Gantt;
    for (const tDuration &bar : chart.Bars) {
        tBarGeometry g;
        g.NameText = {10, y};
        g.Outer = {SummaryX(l, bar.Ends.OuterFrom), y, SummaryX(l, bar.Ends.OuterTo), y + r};
        const int x1 = SummaryX(l, bar.Ends.InnerFrom);
        const int x2 = SummaryX(l, bar.Ends.InnerTo);
        // Ends that fall on the same pixel, or in reverse order, hide the inner bar. Its rectangle
        // is filled in all the same, so a painter must test the flag.
        g.InnerVisible = x1 < x2;
        g.Inner = {x1, y + 2, x2, y + r - 2};
        const int x = SummaryX(l, bar.Ends.Marker);
        // The timeline's marker is a vertical line, stored as a rectangle of no width; otherwise
        // the rectangle bounds a circle in the middle of the row, of radius 3 for rows of 16.
        if (gantt) {
            g.Marker = {x, y, x, y + r};
        } else {
            const int radius = (r - 4) / 4;
            const int c = y + r / 2;
            g.Marker = {x - radius, c - radius, x + radius, c + radius};
        }
        l.Bars.push_back(g);
        y += r + 4;
    }
    return l;
}

tChartData SummaryChart(const tGanttChart &chart, const tSummaryOptions &options) {
    tChartData data;
    data.Title = chart.Title;
    data.Axis = "Time";
    // The loop below counts through the series in this same order with s. A series switched off is
    // not created, so "All" has index 0, 1 or 2.
    if (options.ShowMean)
        data.Series.push_back({"Mean", {}, {}});
    if (options.ShowInner)
        data.Series.push_back({"50%", {}, {}});
    data.Series.push_back({"All", {}, {}});
    for (const tDuration &bar : chart.Bars) {
        data.Points.push_back(bar.Name);
        std::size_t s = 0;
        if (options.ShowMean) {
            // Start and end are equal, because the marker is a single value and not a range.
            data.Series[s].Values.push_back(static_cast<float>(bar.Ends.Marker));
            data.Series[s].StartValues.push_back(static_cast<float>(bar.Ends.Marker));
            ++s;
        }
        if (options.ShowInner) {
            data.Series[s].Values.push_back(static_cast<float>(bar.Ends.InnerTo));
            data.Series[s].StartValues.push_back(static_cast<float>(bar.Ends.InnerFrom));
            ++s;
        }
        data.Series[s].Values.push_back(static_cast<float>(bar.Ends.OuterTo));
        data.Series[s].StartValues.push_back(static_cast<float>(bar.Ends.OuterFrom));
    }
    return data;
}

} // namespace fv
