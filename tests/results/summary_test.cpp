/*
 * Checks the path from process times to the summary display. Histograms filled by hand in a small
 * model go through BuildGanttChart, which picks, orders and names the bars and finds the largest
 * time. That chart then feeds SummaryHasData, LayoutSummary for pixel positions and SummaryChart
 * for series of values. The histograms hold a few numbers each, so the expected minimum, mean and
 * maximum can be worked out by hand. Display mode and bar order come in as options, separate from
 * the model.
 */
#include "results/summary.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "support/model_builder.h"

namespace fv {
namespace {

using test::tModelBuilder;

using test::Fill;

tProcessBlock &Process(tModelBuilder &m, int x, const std::string &name) {
    tProcessBlock &p = m.AddProcess(x, 0, name);
    p.Process().Name = name;
    return p;
}

std::vector<std::string> Names(const tGanttChart &chart) {
    std::vector<std::string> names;
    for (const tDuration &bar : chart.Bars)
        names.push_back(bar.Name);
    return names;
}

class SummaryFixture : public ::testing::Test {
protected:
    void SetUp() override {
        m.SetTick(1.0L);
        // Left to right: A, B, C, D, E; their age-at-exit minimum, mean and maximum differ in
        // order (E's mean comes after A's, its maximum before it).
        Fill(Process(m, 0, "A").Process().AgeAtExit, {4, 6, 20});  // min 4, mean 10, max 20
        Fill(Process(m, 200, "B").Process().AgeAtExit, {2, 8});    // min 2, mean 5, max 8
        Fill(Process(m, 400, "C").Process().AgeAtExit, {4, 4, 4}); // min 4, mean 4, max 4
        Fill(Process(m, 600, "D").Process().AgeAtExit, {1, 29});   // min 1, mean 15, max 29
        Fill(Process(m, 800, "E").Process().AgeAtExit, {11, 11});  // min 11, mean 11, max 11
    }
    tModelBuilder m;
};

// TimeLine leaves the bars from left to right. The others sort upward by minimum, mean or maximum:
// the maxima 20, 8, 4, 29 and 11 give C, B, E, A, D. Shell sort is not stable in general, so the
// order of the tied A and C belongs to the algorithm, and another sort could swap them.
TEST_F(SummaryFixture, OrdersBarsByTheChosenKeyAndKeepsTiesInShellSortOrder) {
    struct {
        tBarOrder Order;
        std::vector<std::string> Expected;
    } cases[] = {
        {tBarOrder::TimeLine, {"A", "B", "C", "D", "E"}},
        {tBarOrder::Lowest, {"D", "B", "A", "C", "E"}}, // A and C tie at 4: A stays first
        {tBarOrder::Mean, {"C", "B", "A", "E", "D"}},
        {tBarOrder::Highest, {"C", "B", "E", "A", "D"}},
    };
    for (const auto &c : cases) {
        tSummaryOptions options;
        options.Order = c.Order;
        EXPECT_EQ(Names(BuildGanttChart(m.Doc, options)), c.Expected) << static_cast<int>(c.Order);
    }
}

TEST_F(SummaryFixture, BarEndsAreRangeQuartilesAndMean) {
    tGanttChart chart = BuildGanttChart(m.Doc, {tTimeDisplay::AgeAtExit, tBarOrder::TimeLine});
    EXPECT_EQ(chart.Title, "Age at exit");
    // The largest value is taken over all bars: 29 is D's maximum, not that of the bar examined
    // below.
    EXPECT_EQ(chart.Largest, 29.0L);
    const tHistogram &h = chart.Bars[0].Node->AgeAtExit;
    const tBarEnds &e = chart.Bars[0].Ends;
    EXPECT_EQ(e.OuterFrom, 4.0L);
    EXPECT_EQ(e.OuterTo, 20.0L);
    EXPECT_EQ(e.InnerFrom, h.Percentile(25));
    EXPECT_EQ(e.InnerTo, h.Percentile(75));
    EXPECT_EQ(e.Marker, 10.0L);
}

TEST(Summary, EachTimeDisplayShowsItsHistogramAndTitle) {
    tModelBuilder m;
    m.SetTick(1.0L);
    tProcessBlock &p = Process(m, 0, "P");
    Fill(p.Process().AgeAtExit, {3});
    Fill(p.Process().TimeInNode, {5});
    Fill(p.Process().ClockAtExit, {7});
    // Each histogram gets a different value, so the largest time tells which one was read. Gantt
    // gives 3, since its bars end at the age at exit.
    struct {
        tTimeDisplay Time;
        const char *Title;
        long double Max;
    } cases[] = {{tTimeDisplay::AgeAtExit, "Age at exit", 3},
                 {tTimeDisplay::TimeInNode, "Total time in process", 5},
                 {tTimeDisplay::ClockAtExit, "Clock at exit", 7},
                 {tTimeDisplay::Gantt, "Node timeline", 3}};
    for (const auto &c : cases) {
        tGanttChart chart = BuildGanttChart(m.Doc, {c.Time, tBarOrder::Lowest});
        EXPECT_EQ(chart.Title, c.Title);
        EXPECT_EQ(chart.Largest, c.Max);
    }
}

// Two histograms make up one bar. The outer part runs from the earliest arrival, 2, to the latest
// exit, 10; the inner from the mean arrival (2 + 4) / 2 = 3 to the mean exit (6 + 10) / 2 = 8.
TEST(Summary, GanttBarRunsFromArrivalToExitWithTheMarkerAtTheEarliestExit) {
    tModelBuilder m;
    m.SetTick(1.0L);
    tProcessBlock &p = Process(m, 0, "Task");
    Fill(p.Process().AgeAtArrival, {2, 4});
    Fill(p.Process().AgeAtExit, {6, 10});
    tGanttChart chart = BuildGanttChart(m.Doc, {tTimeDisplay::Gantt, tBarOrder::Lowest});
    ASSERT_EQ(chart.Bars.size(), 1u);
    const tBarEnds &e = chart.Bars[0].Ends;
    EXPECT_EQ(e.OuterFrom, 2.0L);
    EXPECT_EQ(e.OuterTo, 10.0L);
    EXPECT_EQ(e.InnerFrom, 3.0L);
    EXPECT_EQ(e.InnerTo, 8.0L);
    EXPECT_EQ(e.Marker, 6.0L);
}

TEST(Summary, OnlyChartedProcessesGetBarsAndNamesAreCutTo20) {
    tModelBuilder m;
    m.SetTick(1.0L);
    tProcessBlock &off = Process(m, 0, "Hidden");
    off.Process().InChart = false;
    Fill(off.Process().AgeAtExit, {50});
    tProcessBlock &shown = Process(m, 200, "Shown");
    // The text has 21 characters, so the cut drops the full stop. The bar takes this name of the
    // block and not the one in the process data, which is still Shown.
    shown.Name = "A name of twenty-two.";
    Fill(shown.Process().AgeAtExit, {5});
    tProcessBlock &other = Process(m, 400, "Also twenty-two long.");
    Fill(other.Process().AgeAtExit, {5});
    // Neither the 90 of the start node nor the 50 of the process kept off the chart may raise the
    // largest value above 5.
    Fill(m.AddStart(600, 0).Start().AgeAtExit, {90});
    tGanttChart chart = BuildGanttChart(m.Doc, {tTimeDisplay::AgeAtExit, tBarOrder::TimeLine});
    ASSERT_EQ(chart.Bars.size(), 2u);
    EXPECT_EQ(chart.Bars[0].Name, "A name of twenty-two");
    EXPECT_EQ(chart.LongestName, "A name of twenty-two"); // the first of two equally long
    EXPECT_EQ(chart.Largest, 5.0L);
}

// Data count from one clock tick upward: with a tick of 1, a largest value of 0.5 is too little
// and 1.0 is enough.
TEST(Summary, NoDataBelowOneClockTickOrWithTheTickUnset) {
    tModelBuilder m;
    m.SetTick(1.0L);
    EXPECT_FALSE(SummaryHasData(BuildGanttChart(m.Doc, {}), m.Doc)); // no charted process
    tProcessBlock &p = Process(m, 0, "P");
    Fill(p.Process().AgeAtExit, {0.5L});
    EXPECT_FALSE(SummaryHasData(BuildGanttChart(m.Doc, {}), m.Doc));
    Fill(p.Process().AgeAtExit, {1.0L});
    EXPECT_TRUE(SummaryHasData(BuildGanttChart(m.Doc, {}), m.Doc));
    m.SetTick(TickNotSet);
    EXPECT_FALSE(SummaryHasData(BuildGanttChart(m.Doc, {}), m.Doc));
    // A zero largest value never reaches the scale division, whatever the tick.
    m.SetTick(0.0L);
    Fill(p.Process().AgeAtExit, {0});
    EXPECT_FALSE(SummaryHasData(BuildGanttChart(m.Doc, {}), m.Doc));
}

// The five scale values lie at quarters of the largest, so 10 gives 7.5 at index 3.
TEST(Summary, ScaleLabelsShowOneDecimal) {
    const std::array<std::string, 5> ten = {"0.0", "2.5", "5.0", "7.5", "10.0"};
    EXPECT_EQ(ScaleLabels(10.0L), ten);
    const std::array<std::string, 5> six = {"0.0", "1.5", "3.0", "4.5", "6.0"};
    EXPECT_EQ(ScaleLabels(6.0L), six);
    EXPECT_EQ(ScaleValues(10.0L)[3], 7.5L);
    tScreen doc;
    doc.TimeUnit = 1;
    EXPECT_EQ(TimeAxisCaption(doc), "Time in Seconds");
}

TEST(Summary, LayoutMapsTimesThroughASingleScale) {
    tModelBuilder m;
    m.SetTick(1.0L);
    Fill(Process(m, 0, "P").Process().AgeAtExit, {2, 4, 4, 4, 10});
    Fill(Process(m, 200, "Q").Process().AgeAtExit, {3, 3, 3, 3});
    tGanttChart chart = BuildGanttChart(m.Doc, {tTimeDisplay::AgeAtExit, tBarOrder::TimeLine});
    tSummaryMetrics metrics{500, 16, 64, 40};
    tSummaryLayout l = LayoutSummary(chart, metrics);
    EXPECT_EQ(l.BarOriginX, 60);
    EXPECT_EQ(l.BarEndX, 426);
    EXPECT_EQ(l.AxisY, 3 * 16 + 2 * 20 + 10);
    EXPECT_EQ(l.DrawingHeight, l.AxisY + 40);
    EXPECT_EQ(l.Scale, static_cast<float>(366.0L / 10.0L));
    // The expected value repeats the cut to int. As a float, 36.6 is slightly too small, so 10
    // times the scale is just under 366 and becomes 365: the longest bar ends at 425, one pixel
    // before BarEndX.
    EXPECT_EQ(SummaryX(l, 10.0L), 60 + static_cast<int>(10.0L * static_cast<long double>(l.Scale)));
    EXPECT_EQ(SummaryX(l, 0.0L), 60);
    ASSERT_EQ(l.TimeScale.size(), 5u);
    EXPECT_EQ(l.TimeScale[1].X, 60 + 366 / 4);
    EXPECT_EQ(l.TimeScale[4].Label, "10.0");
    ASSERT_EQ(l.Bars.size(), 2u);
    const tBarGeometry &p = l.Bars[0];
    EXPECT_EQ(p.Outer, (tPixelRect{SummaryX(l, 2), 58, SummaryX(l, 10), 74}));
    // The mean is 24 / 5 = 4.8. The marker reaches 3 pixels to each side of it, and of 66, the
    // middle of the bar between 58 and 74.
    EXPECT_EQ(p.Marker, (tPixelRect{SummaryX(l, 4.8L) - 3, 66 - 3, SummaryX(l, 4.8L) + 3, 66 + 3}));
    // Q's quartiles coincide: its inner bar takes the outer bar's colours.
    EXPECT_FALSE(l.Bars[1].InnerVisible);
    EXPECT_EQ(l.Bars[1].NameText, (tPixelPoint{10, 78}));
}

TEST(Summary, ChartFormHasASeriesPerShownPart) {
    tModelBuilder m;
    m.SetTick(1.0L);
    Fill(Process(m, 0, "P").Process().AgeAtExit, {2, 4, 6});
    tSummaryOptions options;
    tGanttChart chart = BuildGanttChart(m.Doc, options);
    tChartData all = SummaryChart(chart, options);
    EXPECT_EQ(all.Title, "Age at exit");
    EXPECT_EQ(all.Axis, "Time");
    ASSERT_EQ(all.Series.size(), 3u);
    EXPECT_EQ(all.Series[0].Label, "Mean");
    // Values holds where a bar ends and StartValues where it begins, so the mean is a bar of no
    // length at 4, while All runs from 2 to 6.
    EXPECT_EQ(all.Series[0].Values, std::vector<float>{4.0f});
    EXPECT_EQ(all.Series[0].StartValues, std::vector<float>{4.0f});
    EXPECT_EQ(all.Series[1].Label, "50%");
    EXPECT_EQ(all.Series[2].Label, "All");
    EXPECT_EQ(all.Series[2].Values, std::vector<float>{6.0f});
    EXPECT_EQ(all.Series[2].StartValues, std::vector<float>{2.0f});
    // A part switched off loses its series altogether and those after it move up: 50% goes from
    // index 1 to 0.
    options.ShowMean = false;
    tChartData two = SummaryChart(chart, options);
    ASSERT_EQ(two.Series.size(), 2u);
    EXPECT_EQ(two.Series[0].Label, "50%");
    options.ShowInner = false;
    tChartData one = SummaryChart(chart, options);
    ASSERT_EQ(one.Series.size(), 1u);
    EXPECT_EQ(one.Series[0].Label, "All");
    EXPECT_EQ(one.Points, std::vector<std::string>{"P"});
}

// The Gantt display needs captions of its own, as its inner bar and marker show mean times and the
// earliest exit instead of quartiles and a mean.
TEST(Summary, GanttModeRenamesTheTwoCheckBoxes) {
    EXPECT_EQ(SummaryCheckCaptions(tTimeDisplay::Gantt).Inner, "Expected");
    EXPECT_EQ(SummaryCheckCaptions(tTimeDisplay::Gantt).Mean, "Earliest");
    EXPECT_EQ(SummaryCheckCaptions(tTimeDisplay::ClockAtExit).Inner, "Show 50% bar");
    EXPECT_EQ(SummaryCheckCaptions(tTimeDisplay::AgeAtExit).Mean, "Show Mean");
}

} // namespace
} // namespace fv
