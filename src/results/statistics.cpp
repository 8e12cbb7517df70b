/*
 * Derives the figures, texts and geometry of a block's histogram in two steps: BuildStatistics
 * reads the block into a view, then LayoutStatistics scales that view to a window. The view points
 * into the block's node and the layout reads the bins through that pointer. The block must
 * therefore outlive the view and stay unchanged between the two calls, or bars and figures would
 * show different states. AxisTicks is independent of both and also serves other drawings.
 */
#include "results/statistics.h"

#include <cmath>

#include "model/geometry.h"
#include "model/real.h"
#include "model/text.h"
#include "results/names.h"

namespace fv {

namespace {

std::string Figure(long double x) {
    return RealText(x, 4, 2);
}

// A value that is not finite becomes 0, since its conversion to int is undefined; finite values
// must already fit an int.
int RoundToInt(long double x) {
    if (!std::isfinite(x))
        return 0;
    return static_cast<int>(RoundHalfEven(x));
}

} // namespace

std::vector<tAxisTick> AxisTicks(int x1, int y1, int x2, int y2, long double from, long double to,
                                 int divisions, int decimals, bool labelFirst) {
    std::vector<tAxisTick> ticks;
    if (divisions <= 0)
        return ticks;
    // Pixel steps drop their remainder, so the last tick can fall short of the end: 0 to 103 in 4
    // divisions steps by 25 and stops at 100. The values keep their fractions.
    const int dx = (x2 - x1) / divisions;
    const int dy = (y2 - y1) / divisions;
    const tReal step = (to - from) / divisions;
    int x = x1, y = y1;
    tReal value = from;
    for (int i = 0; i <= divisions; ++i) {
        tAxisTick tick;
        tick.X = x;
        tick.Y = y;
        // The label text is filled in even when the tick is marked unlabelled, so a painter has to
        // test this flag.
        tick.Labelled = i != 0 || labelFirst;
        tick.Label = Left(Trim(RealText(value, 0, decimals)), 20);
        ticks.push_back(tick);
        x += dx;
        y += dy;
        value += step;
    }
    return ticks;
}

const tHistogram *StatisticsHistogram(const tNode &node) {
    switch (node.Kind) {
    case tNodeKind::StartPoint:
        return &node.TimeToExit;
    case tNodeKind::Process:
        return &node.TimeInNode;
    case tNodeKind::EndPoint:
        return &node.AgeAtExit;
    default:
        return nullptr;
    }
}

tStatisticsView BuildStatistics(const tScreen &doc, const tBlock &block) {
    tStatisticsView view;
    const tNode &node = block.Node();
    view.Histogram = StatisticsHistogram(node);
    if (!view.Histogram)
        return view;
    switch (node.Kind) {
    case tNodeKind::StartPoint:
        view.Title = block.Name + " - Time to exit";
        break;
    case tNodeKind::Process:
        view.Title = block.Name + " - Time in process";
        break;
    // Only end points get here, because the kinds without a histogram have already returned.
    default:
        view.Title = block.Name + " - Time in system";
        break;
    }
    const tHistogram &h = *view.Histogram;
    view.Interval =
        "Interval = " + Trim(RealText(h.BinWidth, 0, 2)) + " " + TimeUnitName(doc.TimeUnit);
    view.Count = h.Count;
    view.HasData = h.Count != 0;
    view.MaxBin = h.MaxBin();
    view.BinWidth = h.BinWidth;
    view.Min = h.Min;
    view.Max = h.Max;
    view.Mean = h.MeanOf();
    view.Median = h.Percentile(50);
    view.P25 = h.Percentile(25);
    view.P75 = h.Percentile(75);
    view.Lines[0] =
        view.Interval + " (Low=" + Figure(view.Min) + " - High=" + Figure(view.Max) + ")";
    view.Lines[1] =
        "Total = " + IntText(view.Count) + ", Maximum Bar Height = " + IntText(view.MaxBin);
    view.Lines[2] = "Mean = " + Figure(view.Mean) + ", Median = " + Figure(view.Median);
    return view;
}

tStatisticsLayout LayoutStatistics(const tStatisticsView &view, const tStatisticsMetrics &m) {
    tStatisticsLayout l;
    const int h = m.TextHeight;
    const int hh = h / 2;
    const int bins = view.Histogram ? view.Histogram->Bins.Count() : 0;
    // An odd height loses its half: 15 gives hh = 7 and Top = 29.
    l.Top = 2 * hh + h;
    l.Left = m.CountWidth + 30;
    // Leaves four and a half text heights under the axis; the third text line then ends at the
    // window's bottom edge.
    l.Baseline = m.ClientHeight - (4 * h + hh);
    // Samples far below the origin are counted without a bin, so a histogram with
    // data may have no bins at all.
    l.BarWidth = bins > 0 ? (m.ClientWidth - m.CountWidth - m.TimeWidth - 60) / bins : 1;
    // Many bins or a narrow window would give a width of 0 or less. With one pixel kept per bin,
    // the axis may run past the window.
    if (l.BarWidth < 1)
        l.BarWidth = 1;
    const long double height = l.Baseline - l.Top;
    // Bars scale to the fullest bin and the running total to the whole count, so each uses the
    // full height: 200 pixels with a MaxBin of 50 give 4 per sample, with a Count of 400 only 0.5.
    l.CountScale = view.MaxBin > 0 ? height / view.MaxBin : 0.0L;
    l.TotalScale = view.Count > 0 ? height / view.Count : 0.0L;
    // Pixels per time unit: bars 6 wide for bins of 2 give 3, so a median of 10 lies 30 right of
    // Left.
    l.TimeScale = view.BinWidth > 0 ? l.BarWidth / view.BinWidth : 0.0L;

    l.CountText = {30, l.Top + h};
    l.TimeText = {m.ClientWidth - m.TimeWidth - 30, l.Baseline - h};
    l.TitleText = {m.CountWidth + hh + 30, hh};
    for (int i = 0; i < 3; ++i)
        l.LineTexts[static_cast<std::size_t>(i)] = {30, l.Baseline + (i + 1) * h + hh};

    l.TimeAxisEnd = l.BarWidth * bins + l.Left;
    l.TimeAxis = AxisTicks(l.Left, l.Baseline, l.TimeAxisEnd, l.Baseline, 0.0L,
                           view.BinWidth * bins, 4, 1, true);
    l.CountAxis = AxisTicks(l.Left, l.Baseline, l.Left, l.Top, 0.0L, view.MaxBin, 1, 0, false);

    int x = l.Left;
    std::int32_t total = 0;
    // One point on the base line and one at each bin's right edge make bins + 1 points. Samples
    // counted without a bin are missing from the sum, so the curve can end below Top.
    l.RunningTotal.push_back({l.Left, l.Baseline});
    for (int i = 0; i < bins; ++i) {
        const std::int32_t bin = view.Histogram->Bins.Cells[static_cast<std::size_t>(i)];
        l.Bars.push_back(
            {x, l.Baseline - RoundToInt(bin * l.CountScale), x + l.BarWidth + 1, l.Baseline});
        // 32 bits: a 16-bit running total turns negative beyond 32767 samples.
        total = static_cast<std::int32_t>(static_cast<std::int64_t>(total) + bin);
        l.RunningTotal.push_back({x + l.BarWidth, l.Baseline - RoundToInt(total * l.TotalScale)});
        x += l.BarWidth;
    }
    l.MedianX = l.Left + RoundToInt(view.Median * l.TimeScale);
    // Covers the 25th to the 75th percentile, 13 pixels high from the base line; the mean's circle
    // fits within that height.
    l.FiftyPercent = {l.Left + RoundToInt(view.P25 * l.TimeScale), l.Baseline,
                      l.Left + RoundToInt(view.P75 * l.TimeScale), l.Baseline - 13};
    const int meanX = l.Left + RoundToInt(view.Mean * l.TimeScale);
    l.MeanCircle = {meanX - 3, l.Baseline - 9, meanX + 3, l.Baseline - 3};
    return l;
}

} // namespace fv
