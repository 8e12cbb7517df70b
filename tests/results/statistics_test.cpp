/*
 * Checks the statistics view of a block and the pixel layout drawn from it. BuildStatistics picks
 * the histogram that suits the kind of block and turns it into text and percentile values;
 * LayoutStatistics then places bars, running total, marks and axes for a given window size. The
 * samples are few and chosen so that the bins, and with them the pixel positions, can be worked
 * out by hand.
 */
#include "results/statistics.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

#include "support/model_builder.h"

namespace fv {
namespace {

using test::tModelBuilder;

using test::Fill;

TEST(StatisticsView, ChoosesTheHistogramAndTitleByKind) {
    tModelBuilder m;
    tStartBlock &s = m.AddStart(0, 0, "Gen");
    tProcessBlock &p = m.AddProcess(200, 0, "Drill");
    tStopBlock &e = m.AddEnd(400, 0, "Out");
    tSyncBlock &j = m.AddSync(600, 0, "Join");
    tAssembleBlock &a = m.AddAssemble(800, 0, "Build");
    EXPECT_EQ(BuildStatistics(m.Doc, s).Title, "Gen - Time to exit");
    // The addresses are compared, so the view must refer to the node's own histogram and not to a
    // copy of it.
    EXPECT_EQ(BuildStatistics(m.Doc, s).Histogram, &s.Node().TimeToExit);
    EXPECT_EQ(BuildStatistics(m.Doc, p).Title, "Drill - Time in process");
    EXPECT_EQ(BuildStatistics(m.Doc, p).Histogram, &p.Node().TimeInNode);
    EXPECT_EQ(BuildStatistics(m.Doc, e).Title, "Out - Time in system");
    EXPECT_EQ(BuildStatistics(m.Doc, e).Histogram, &e.Node().AgeAtExit);
    // Sync and assemble blocks have no histogram to show, so users of the view must allow for a
    // null pointer.
    EXPECT_EQ(BuildStatistics(m.Doc, j).Histogram, nullptr);
    EXPECT_EQ(BuildStatistics(m.Doc, a).Histogram, nullptr);
}

TEST(StatisticsView, TextLinesGiveIntervalRangeTotalsMeanAndMedian) {
    tModelBuilder m;
    tProcessBlock &p = m.AddProcess(0, 0, "P");
    // The samples fall into bins of width 1 as 1, 2, 1. The median looks for sample 2 of 4: one
    // lies in bin 0, and the next is half of bin 1, which gives 1 + 1/2 = 1.5. The mean is 4 / 4 =
    // 1.
    Fill(p.Node().TimeInNode, {0, 1, 1, 2});
    tStatisticsView v = BuildStatistics(m.Doc, p);
    ASSERT_TRUE(v.HasData);
    EXPECT_EQ(v.Interval, "Interval = 1.00 Minutes");
    EXPECT_EQ(v.Lines[0], "Interval = 1.00 Minutes (Low=0.00 - High=2.00)");
    EXPECT_EQ(v.Lines[1], "Total = 4, Maximum Bar Height = 2");
    EXPECT_EQ(v.Lines[2], "Mean = 1.00, Median = 1.50");
    EXPECT_EQ(v.P25, 1.0L); // target 1, all of bin 0
    EXPECT_EQ(v.P75, 2.0L); // target 3, all of bin 1
}

TEST(StatisticsView, EmptyHistogramHasNoData) {
    tModelBuilder m;
    tProcessBlock &p = m.AddProcess(0, 0, "P");
    // Resetting sets the bin width without adding samples, so the interval text must be available
    // even when there is no data.
    p.Node().TimeInNode.Reset(0.5L);
    m.Doc.TimeUnit = 3;
    tStatisticsView v = BuildStatistics(m.Doc, p);
    EXPECT_FALSE(v.HasData);
    EXPECT_EQ(v.Interval, "Interval = 0.50 Hours");
}

tStatisticsMetrics Metrics(int w, int h) {
    return {w, h, 16, 40, 30};
}

TEST(StatisticsLayout, OneSampleFillsTheHeightAndTheMarksMeetAtTheSample) {
    tModelBuilder m;
    tProcessBlock &p = m.AddProcess(0, 0, "P");
    // A sample of 3 opens four bins, and the width left for them is 530 - 40 - 30 - 60 = 400, so
    // each bar is 100 pixels wide.
    Fill(p.Node().TimeInNode, {3}); // bins [0, 0, 0, 1]
    tStatisticsView v = BuildStatistics(m.Doc, p);
    tStatisticsLayout l = LayoutStatistics(v, Metrics(530, 300));
    EXPECT_EQ(l.Top, 32);
    EXPECT_EQ(l.Left, 70);
    EXPECT_EQ(l.Baseline, 300 - (64 + 8));
    EXPECT_EQ(l.BarWidth, (530 - 40 - 30 - 60) / 4);
    ASSERT_EQ(l.Bars.size(), 4u);
    // The right edge goes one pixel past the bar width, so neighbouring bars share a pixel column.
    // An empty bin gives a bar of no height, with its top on the baseline.
    EXPECT_EQ(l.Bars[3], (tPixelRect{70 + 300, l.Top, 70 + 400 + 1, l.Baseline}));
    EXPECT_EQ(l.Bars[0].Top, l.Baseline);
    EXPECT_EQ(l.RunningTotal.front(), (tPixelPoint{70, l.Baseline}));
    EXPECT_EQ(l.RunningTotal.back(), (tPixelPoint{70 + 400, l.Top}));
    // Median and mean are the sample itself (the median clamped to Min..Max).
    EXPECT_EQ(l.MedianX, 70 + 300);
    EXPECT_EQ(l.MeanCircle, (tPixelRect{367, l.Baseline - 9, 373, l.Baseline - 3}));
    // Left and right are equal because the spread of a single sample is zero.
    EXPECT_EQ(l.FiftyPercent, (tPixelRect{370, l.Baseline, 370, l.Baseline - 13}));
    ASSERT_EQ(l.TimeAxis.size(), 5u);
    EXPECT_EQ(l.TimeAxis[4].Label, "4.0");
    ASSERT_EQ(l.CountAxis.size(), 2u);
    EXPECT_FALSE(l.CountAxis[0].Labelled);
    EXPECT_EQ(l.CountAxis[1].Label, "1");
    EXPECT_EQ(l.CountAxis[1].Y, l.Top);
    EXPECT_EQ(l.LineTexts[2], (tPixelPoint{30, l.Baseline + 3 * 16 + 8}));
}

TEST(StatisticsLayout, RunningTotalOfManySamplesEndsAtTheTop) {
    tModelBuilder m;
    tProcessBlock &p = m.AddProcess(0, 0, "P");
    p.Node().TimeInNode.Reset(1.0L);
    // 40000 is more than a signed 16-bit number can hold, so the running total needs a wider type
    // to reach the top.
    for (int i = 0; i < 40000; ++i)
        p.Node().TimeInNode.AddSample(i % 2 ? 1.0L : 2.0L);
    tStatisticsLayout l = LayoutStatistics(BuildStatistics(m.Doc, p), Metrics(530, 300));
    EXPECT_EQ(l.RunningTotal.back().Y, l.Top);
}

TEST(StatisticsLayout, NarrowWindowsGiveBarsOnePixelWide) {
    tModelBuilder m;
    tProcessBlock &p = m.AddProcess(0, 0, "P");
    // A sample of 40 gives 41 bins, while the space for bars is 100 - 40 - 30 - 60 = -30. The bar
    // width is held at 1 instead of becoming zero or negative, and the shared pixel makes the
    // rectangle 2 wide.
    Fill(p.Node().TimeInNode, {40});
    tStatisticsView v = BuildStatistics(m.Doc, p);
    tStatisticsLayout l = LayoutStatistics(v, Metrics(100, 300));
    EXPECT_EQ(l.BarWidth, 1);
    EXPECT_EQ(l.Bars[0].Right - l.Bars[0].Left, 2);
}

TEST(AxisTicks, SpacesTicksByIntegerDivisionAndLabelsWithTheDecimals) {
    // The span of 113 - 10 = 103 divided by 4 gives steps of 25, so the last tick is at 10 + 4 *
    // 25 = 110 and stops 3 pixels short of the end.
    std::vector<tAxisTick> t = AxisTicks(10, 100, 113, 100, 0.0L, 1.0L, 4, 2, false);
    ASSERT_EQ(t.size(), 5u);
    EXPECT_FALSE(t[0].Labelled);
    EXPECT_EQ(t[0].Label, "0.00");
    EXPECT_EQ(t[1].X, 35);
    EXPECT_EQ(t[4].X, 110);
    EXPECT_EQ(t[2].Label, "0.50");
    // With zero intervals there is no spacing to compute, and the result is an empty list.
    EXPECT_TRUE(AxisTicks(0, 0, 10, 10, 0, 1, 0, 0, true).empty());
}

} // namespace
} // namespace fv
