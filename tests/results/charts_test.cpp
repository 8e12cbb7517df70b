/*
 * Puts known state into a small model and checks the chart data built from it: titles, axes,
 * decimals, point names and series values. The fixture fills the run order by hand instead of
 * running a network build, so the order of the points is known to be B, then A. Process charts
 * read times and queues set directly on the process nodes, while resource charts read the pool and
 * its usage rows. Index 1 in a series of values is therefore process A wherever the fixture is
 * used.
 */
#include "results/charts.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "support/model_builder.h"

namespace fv {
namespace {

using test::tModelBuilder;

class ChartsFixture : public ::testing::Test {
protected:
    void SetUp() override {
        m.SetTick(1.0L);
        a = &m.AddProcess(0, 0, "A");
        b = &m.AddProcess(200, 0, "B");
        hidden = &m.AddProcess(400, 0, "Hidden");
        // This process stays in the run order, so its absence from the charts can come only from
        // the InChart flag. The start block is left out for a different reason, as it is not a
        // process.
        hidden->Process().InChart = false;
        start = &m.AddStart(600, 0, "S");
        // The network build's run order: reverse model order.
        m.Doc.RunNodes = {start, hidden, b, a};
        // No network build runs here, so the node names have to be copied from the blocks by hand.
        for (tBlock *x : m.Doc.RunNodes)
            x->Node().Name = x->Name;
    }
    // Joins n fresh transactions to the queue at time zero. The queue gets only pointers, and the
    // fixture keeps the objects.
    void Queue(tTransactionQueue &q, int n) {
        for (int i = 0; i < n; ++i)
            q.Join(&Transactions.emplace_back(), false, 0.0L);
    }
    tModelBuilder m;
    tProcessBlock *a = nullptr, *b = nullptr, *hidden = nullptr;
    tStartBlock *start = nullptr;
    // A deque keeps its elements in place when emplace_back grows it, so pointers already held by
    // the queues stay valid. A vector would move the elements.
    std::deque<tTransaction> Transactions;
};

TEST_F(ChartsFixture, ProcessChartsShowChartedProcessesInRunOrder) {
    std::vector<const tBlock *> expected{b, a};
    EXPECT_EQ(ChartedProcesses(m.Doc), expected);
    tChartData c = BuildChart(m.Doc, tChartKind::QueueCount, 0.0L);
    EXPECT_EQ(c.Points, (std::vector<std::string>{"B", "A"}));
}

TEST_F(ChartsFixture, ActivityAtTheStartIsAllIdle) {
    // Nothing has worked or waited yet, so the full 12.5 of elapsed time falls to Idle for both
    // points.
    tChartData c = BuildChart(m.Doc, tChartKind::Activity, 12.5L);
    EXPECT_EQ(c.Title, "Node Activity");
    EXPECT_EQ(c.Axis, "Time");
    EXPECT_EQ(c.Decimals, 2);
    ASSERT_EQ(c.Series.size(), 3u);
    EXPECT_EQ(c.Series[0].Label, "Blocked");
    EXPECT_EQ(c.Series[1].Label, "Busy");
    EXPECT_EQ(c.Series[2].Label, "Idle");
    EXPECT_EQ(c.Series[0].Values, (std::vector<float>{0, 0}));
    EXPECT_EQ(c.Series[1].Values, (std::vector<float>{0, 0}));
    EXPECT_EQ(c.Series[2].Values, (std::vector<float>{12.5f, 12.5f}));
}

TEST_F(ChartsFixture, ActivityValuesAreSingles) {
    a->Process().WorkTime = 74.3L;
    a->Process().ResourceWaitTime = 0.1L;
    tChartData c = BuildChart(m.Doc, tChartKind::Activity, 100.0L);
    EXPECT_EQ(c.Series[1].Values[1], 74.3f);
    // The double nearest to the single 74.3f shows that the value was narrowed to float and not
    // kept at higher precision.
    EXPECT_EQ(static_cast<double>(c.Series[1].Values[1]), 74.30000305175781);
    EXPECT_EQ(c.Series[0].Values[1], 0.1f);
    // Idle is what remains of the elapsed time, 100 - 74.3 - 0.1 = 25.6. The stored times are
    // already rounded to tReal, so the expected value subtracts those rounded values in long
    // double and narrows once at the end.
    EXPECT_EQ(c.Series[2].Values[1],
              static_cast<float>(100.0L - static_cast<long double>(tReal(74.3L)) -
                                 static_cast<long double>(tReal(0.1L))));
}

TEST_F(ChartsFixture, QueueChartsCountAndEstimateTheInputQueue) {
    // Three different queue lengths show which queues a chart reads: the queue count takes only
    // the input queue, 3, while the transactions chart takes 3 + 2 + 1 = 6.
    Queue(a->Process().InputQueue, 3);
    Queue(a->Process().OutputQueue, 2);
    Queue(a->Process().LoadQueue, 1);
    a->Process().Mean = 0.1f;
    tChartData count = BuildChart(m.Doc, tChartKind::QueueCount, 0.0L);
    EXPECT_EQ(count.Title, "Input Queue Size");
    EXPECT_EQ(count.Axis, "Count");
    EXPECT_EQ(count.Decimals, 0);
    EXPECT_EQ(count.Series[0].Label, "Transactions");
    EXPECT_EQ(count.Series[0].Values, (std::vector<float>{0, 3}));
    tChartData time = BuildChart(m.Doc, tChartKind::QueueTime, 0.0L);
    EXPECT_EQ(time.Axis, "Estimated Time");
    EXPECT_EQ(time.Decimals, 2);
    EXPECT_EQ(time.Series[0].Label, "Time");
    // The estimate is queue length times mean, 3 * 0.1, multiplied in long double before it is
    // narrowed.
    EXPECT_EQ(time.Series[0].Values[1], static_cast<float>(3.0L * 0.1f));
    tChartData all = BuildChart(m.Doc, tChartKind::Transactions, 0.0L);
    EXPECT_EQ(all.Title, "All Transactions in Process");
    EXPECT_EQ(all.Series[0].Values, (std::vector<float>{0, 6}));
}

TEST_F(ChartsFixture, AllTransactionsCountsBeyondSixteenBits) {
    // Two full lists and a third one make the total larger than a single list can hold, so the sum
    // needs a wider type than a list's own count.
    Queue(a->Process().InputQueue, MaxListEntries);
    Queue(a->Process().OutputQueue, MaxListEntries);
    Queue(a->Process().LoadQueue, 100);
    tChartData all = BuildChart(m.Doc, tChartKind::Transactions, 0.0L);
    EXPECT_EQ(all.Series[0].Values[1], static_cast<float>(2 * MaxListEntries + 100));
}

TEST(Charts, ResourceChartsSplitThePoolByConsumable) {
    tModelBuilder m;
    m.Doc.BlocksPerCycle = 2;
    m.Doc.Pool.Add("CPU", 2, false);
    m.Doc.Pool.Add("GLUE", 10, true);
    m.Doc.Pool.Add("DISK", 1, false);
    // The rows are written by index below, so they must be rebuilt after the last resource has
    // been added.
    m.Doc.PoolUse.RebuildUsage(m.Doc.Pool, 2);
    // The pool is in name order: CPU, DISK, GLUE.
    m.Doc.PoolUse.Rows[0] = {{1, 4}, {2, 4}}; // CPU: 3 of 8
    m.Doc.PoolUse.Rows[1] = {{0, 0}, {0, 0}}; // DISK: nothing available
    m.Doc.Pool[2].Current = 7;                // GLUE
    m.Doc.Pool[2].InUse = 3;
    tChartData normal = BuildChart(m.Doc, tChartKind::NormalResources, 0.0L);
    EXPECT_EQ(normal.Title, "Normal Resources");
    EXPECT_EQ(normal.Axis, "Percent Busy");
    EXPECT_EQ(normal.Points, (std::vector<std::string>{"CPU", "DISK"}));
    EXPECT_EQ(normal.Series[0].Label, "Resource");
    // CPU sums its blocks to 1 + 2 = 3 in use of 4 + 4 = 8, which is 37.5 percent and rounds to
    // 38. DISK has nothing available and gives 0 instead of a division by zero.
    EXPECT_EQ(normal.Series[0].Values, (std::vector<float>{38, 0}));
    tChartData used = BuildChart(m.Doc, tChartKind::ConsumableResources, 0.0L);
    EXPECT_EQ(used.Title, "Consumable Resources");
    EXPECT_EQ(used.Axis, "Tokens");
    EXPECT_EQ(used.Decimals, 0);
    EXPECT_EQ(used.Points, (std::vector<std::string>{"GLUE"}));
    EXPECT_EQ(used.Series[0].Label, "Available");
    // Available is the current amount less what is in use, 7 - 3 = 4.
    EXPECT_EQ(used.Series[0].Values, (std::vector<float>{4}));
    EXPECT_EQ(used.Series[1].Label, "Used");
    EXPECT_EQ(used.Series[1].Values, (std::vector<float>{3}));
    EXPECT_TRUE(ChartChoiceEnabled(m.Doc, tChartKind::ConsumableResources));
}

TEST(Charts, EmptyChoicesHaveNoPointsAndResourceChoicesNeedTheirKind) {
    tModelBuilder m;
    EXPECT_TRUE(BuildChart(m.Doc, tChartKind::Activity, 0.0L).Points.empty());
    EXPECT_FALSE(ChartChoiceEnabled(m.Doc, tChartKind::NormalResources));
    EXPECT_FALSE(ChartChoiceEnabled(m.Doc, tChartKind::ConsumableResources));
    // The queue chart does not depend on the pool, so it is enabled even while the pool is empty.
    EXPECT_TRUE(ChartChoiceEnabled(m.Doc, tChartKind::QueueTime));
    m.Doc.Pool.Add("CPU", 1, false);
    EXPECT_TRUE(ChartChoiceEnabled(m.Doc, tChartKind::NormalResources));
    EXPECT_FALSE(ChartChoiceEnabled(m.Doc, tChartKind::ConsumableResources));
    // A choice that is not enabled can still be built: both series are there, with no values in
    // them.
    tChartData c = BuildChart(m.Doc, tChartKind::ConsumableResources, 0.0L);
    EXPECT_TRUE(c.Points.empty());
    ASSERT_EQ(c.Series.size(), 2u);
    EXPECT_TRUE(c.Series[0].Values.empty());
}

} // namespace
} // namespace fv
