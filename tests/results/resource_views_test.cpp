/*
 * Checks three views of resource use: percentages per time block, the pixel layout and chart made
 * from them, and the list of what one process used. The fixture sets the usage rows directly, so
 * BuildResourceUse can be compared with known fractions, and its result is then passed on to
 * LayoutResourceUse and ResourceUseChart. The list draws on the needs and totals of a process and
 * on the pool instead.
 */
#include "results/resource_views.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/model_builder.h"

namespace fv {
namespace {

using test::tModelBuilder;

class ResourceUseFixture : public ::testing::Test {
protected:
    void SetUp() override {
        m.Doc.BlocksPerCycle = 4;
        m.Doc.Pool.Add("CPU", 2, false);
        m.Doc.Pool.Add("PARTS", 10, true);
        // This must follow the additions to the pool, since the cells of row 0 are written by
        // index right after it.
        m.Doc.PoolUse.RebuildUsage(m.Doc.Pool, 4);
        auto &cpu = m.Doc.PoolUse.Rows[0];
        // A cell holds the amount in use and then the amount available: 5 of 10 is 50, 10 of 10 is
        // 100, and 1 of 3 is cut to 33. The third cell has 0 available and must give 0 without
        // dividing.
        cpu[0] = {5, 10};
        cpu[1] = {10, 10};
        cpu[2] = {3, 0}; // no capacity available
        cpu[3] = {1, 3};
    }
    tModelBuilder m;
};

TEST_F(ResourceUseFixture, PercentsPerTimeBlockInPoolOrder) {
    tResourceUseView v = BuildResourceUse(m.Doc);
    EXPECT_FALSE(v.Empty);
    EXPECT_EQ(v.Title, "Percent resource use, Time Line scale");
    ASSERT_EQ(v.Rows.size(), 2u);
    EXPECT_EQ(v.Rows[0].Name, "CPU");
    EXPECT_EQ(v.Rows[0].Percents, (std::vector<int>{50, 100, 0, 33}));
    // PARTS has no usage written to its row, yet it still gets one zero for each of the four time
    // blocks.
    EXPECT_EQ(v.Rows[1].Percents, (std::vector<int>{0, 0, 0, 0}));
}

TEST(ResourceUse, EmptyPoolSaysSo) {
    tScreen doc;
    tResourceUseView v = BuildResourceUse(doc);
    EXPECT_TRUE(v.Empty);
    EXPECT_EQ(v.Title, "No resources in this project");
    EXPECT_TRUE(v.Rows.empty());
}

TEST(ResourceUse, BarHeightIsThePercentOfThePlotHeightRoundedHalfToEven) {
    EXPECT_EQ(ResourceBarHeight(52, 50), 26);
    EXPECT_EQ(ResourceBarHeight(52, 0), 0);
    EXPECT_EQ(ResourceBarHeight(52, 100), 52);
    // Rounding half up would give 1 here, and rounding half down would give 1 in the next case, so
    // the two together pin down half to even.
    EXPECT_EQ(ResourceBarHeight(50, 1), 0); // 0.5 to even
    EXPECT_EQ(ResourceBarHeight(50, 3), 2); // 1.5 to even
}

TEST_F(ResourceUseFixture, LayoutPlacesOneChartPerResource) {
    tResourceUseView v = BuildResourceUse(m.Doc);
    tResourceUseLayout l = LayoutResourceUse(m.Doc, v, {13, 7, 11, 250});
    EXPECT_EQ(l.PlotHeight, 52);
    // The plot starts to the right of the longest name: PARTS has 5 characters, and (5 + 4) * 11 +
    // 20 = 119.
    EXPECT_EQ(l.PlotX, (5 + 4) * 11 + 20);
    // Each chart takes its plot height and a gap of 20, so two of them need 144 and the whole
    // drawing 144 + 13 + 40 = 197.
    EXPECT_EQ(l.DrawingHeight, (52 + 20) * 2 + 13 + 40);
    EXPECT_EQ(l.RightEnd, l.PlotX + 4 * 7 + 10);
    EXPECT_EQ(l.DrawingWidth, 250 + l.PlotX);
    ASSERT_EQ(l.Charts.size(), 2u);
    const tResourceChartGeometry &cpu = l.Charts[0];
    EXPECT_EQ(cpu.Top, 33);
    EXPECT_EQ(cpu.Base, 33 + 52);
    EXPECT_EQ(cpu.NameText, (tPixelPoint{10, 85 - 13}));
    ASSERT_EQ(cpu.Scale.size(), 3u);
    EXPECT_EQ(cpu.Scale[1].Label, "50");
    EXPECT_EQ(cpu.Scale[2].Label, "100");
    // Each scale step of 50 percent is 26 pixels, so the mark for 100 lies at 33, exactly the top
    // of the plot.
    EXPECT_EQ(cpu.Scale[2].Y, 33 + 52 - 2 * 26);
    ASSERT_EQ(cpu.Bars.size(), 4u);
    // The bar is given from its base upwards: Top holds the base, 85, and Bottom holds the upper
    // end, 85 - 26 = 59. Code that expects Top to be the smaller value would read it the wrong way
    // round.
    EXPECT_EQ(cpu.Bars[0], (tPixelRect{l.PlotX + 1, 85, l.PlotX + 1 + 7 + 1, 85 - 26}));
    EXPECT_EQ(cpu.Bars[2].Bottom, 85); // no capacity: height 0
    EXPECT_EQ(l.Charts[1].Top, 33 + 72);
}

TEST_F(ResourceUseFixture, ChartFormHasOneSeriesPerResource) {
    tChartData c = ResourceUseChart(BuildResourceUse(m.Doc));
    EXPECT_EQ(c.Title, "Resource Use");
    EXPECT_EQ(c.Axis, "Percent Used");
    EXPECT_EQ(c.Footnote, "Each Block is One Unit on TimeLine");
    EXPECT_EQ(c.Decimals, 2);
    // There is a point for each time block, not for each resource; the resources become the
    // series.
    EXPECT_EQ(c.Points.size(), 4u);
    ASSERT_EQ(c.Series.size(), 2u);
    EXPECT_EQ(c.Series[0].Label, "CPU");
    EXPECT_EQ(c.Series[0].Values, (std::vector<float>{50, 100, 0, 33}));
}

TEST(ResourceUseList, EachDispositionReportsItsOwnQuantity) {
    tModelBuilder m;
    m.Doc.Pool.Add("CPU", 2, false);
    m.Doc.Pool.Add("GLUE", 100, true);
    tProcessBlock &p = m.AddProcess(0, 0, "P");
    p.Process().Needs.Add("CPU", 2, false);
    // The need itself says not consumable, but the pool lists GLUE as consumable, and the expected
    // lines follow the pool.
    p.Process().Needs.Add("GLUE", 3, false);
    p.Process().Needs.Add("GHOST", 1, false); // not in the pool: taken as reusable
    // Quantities are the need times the completions: 2 * 7 = 14 for CPU and 3 * 7 = 21 for GLUE.
    // Minutes are the need times the work time, 2 * 12.5 = 25.
    p.Process().Completed = 7;
    p.Process().WorkTime = 12.5L;
    struct {
        std::uint8_t Disposition;
        std::vector<std::string> Lines;
    } cases[] = {
        {dispUse, {"CPU: 25.00 Total Minutes", "GHOST: 12.50 Total Minutes", "GLUE: 21 Used"}},
        {dispLock, {"CPU: 14 Locked", "GHOST: 7 Locked", "GLUE: 21 Used"}},
        {dispUnlock, {"CPU: 14 Released", "GHOST: 7 Released", "GLUE: 21 Used"}},
        {dispModify,
         {"CPU: 14 Resource Pool Change", "GHOST: 7 Resource Pool Change",
          "GLUE: 21 Resource Pool Change"}},
    };
    // The same process is used again with only its disposition changed, so the differences between
    // the lines come from that field. The cast makes a failure print a number, as a std::uint8_t
    // would print as a character.
    for (const auto &c : cases) {
        p.Process().Disposition = c.Disposition;
        tListing list = BuildResourceUseList(m.Doc, p);
        EXPECT_EQ(list.Caption, "Resource Use");
        EXPECT_EQ(list.Lines, c.Lines) << int(c.Disposition);
    }
    EXPECT_TRUE(BuildResourceUseList(m.Doc, m.AddProcess(200, 0, "Q")).Lines.empty());
}

} // namespace
} // namespace fv
