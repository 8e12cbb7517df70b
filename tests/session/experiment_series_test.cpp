/*
 * Checks the time series of a figure, block by block over the replications, and the moving average
 * used to smooth it. RunSeries runs an experiment and gives one list of points for each scenario,
 * which SeriesCsv and SeriesSvg turn into output. A chain model without variance makes the block
 * values predictable by arithmetic, and the workshop example checks that the thread count does not
 * change the result.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "model/file_io.h"
#include "model/model_file.h"
#include "session/experiment.h"
#include "session/experiment_series.h"
#include "support/examples.h"
#include "support/model_builder.h"

namespace fv {
namespace {

TEST(WelchMovingAverage, AveragesCentredWindowsShorterAtTheStart) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct tCase {
        std::vector<double> Y;
        int W;
        std::vector<double> Expected; // NaN: no value
    };
    // W is the number of neighbours on each side. Near the start the window shrinks evenly on both
    // sides: with W = 2 the second value averages 1, 2, 3. At the end, where the right side is
    // incomplete, there is no value. In the last case the second average is (2 + 4) / 2 = 3, the
    // NaN being left out of sum and count.
    const tCase cases[] = {
        {{1, 2, 3, 4, 5, 6, 7}, 1, {1, 2, 3, 4, 5, 6, nan}},
        {{1, 2, 3, 4, 5, 6, 7}, 2, {1, 2, 3, 4, 5, nan, nan}},
        {{4, 8, 0, 8}, 0, {4, 8, 0, 8}},
        {{2, nan, 4, 6, 9}, 1, {2, 3, 5, 19.0 / 3.0, nan}}, // a block without a value is left out
    };
    for (const tCase &c : cases) {
        const auto got = WelchMovingAverage(c.Y, c.W);
        ASSERT_EQ(got.size(), c.Expected.size());
        for (std::size_t i = 0; i < got.size(); ++i) {
            SCOPED_TRACE(i);
            if (std::isnan(c.Expected[i]))
                EXPECT_FALSE(got[i]);
            else
                EXPECT_DOUBLE_EQ(got[i].value_or(nan), c.Expected[i]);
        }
    }
}

// Start every 5, a process of 3, no variance: every run the same, so every block is known.
std::vector<std::uint8_t> Chain(tScreen *&layoutDoc, test::tModelBuilder &m) {
    test::tChain c = test::BuildChain(m, 1);
    m.SetTick(1.0L);
    // 2 cycles of 10 blocks, each 20 long: 20 blocks ending at times 20 to 400.
    m.SetRunLength(2, 10, 20);
    c.Start->Start().Mean = 5.0f;
    c.Start->Start().Variance = 0.0f;
    c.Processes[0]->Process().Mean = 3.0f;
    c.Processes[0]->Process().Variance = 0.0f;
    // The pointer leads into the caller's builder, so m has to live as long as layoutDoc is used.
    layoutDoc = &m.Doc;
    return ModelImage(m.Doc);
}

TEST(Series, BlocksAddUpToTheRunAndMeansAreTheBlocksOwn) {
    test::tModelBuilder m;
    tScreen *doc = nullptr;
    const std::vector<std::uint8_t> bytes = Chain(doc, m);
    tExperimentDefinition d;
    d.Model = "chain.FVG";
    d.Replications = 3;
    const tExperiment e(d, bytes);
    const tFigureLayout &l = e.Layout();
    int completed = -1;
    for (const tFigureOwner &o : l.Owners)
        if (o.Kind == "Stop")
            completed = o.FirstFigure;
    // Without an end point the index would still be -1 and could not be used below.
    ASSERT_GE(completed, 0);
    const tSeries s = RunSeries(e, completed, 0, 2);
    EXPECT_EQ(s.Kind, tSeriesKind::Increment);
    ASSERT_EQ(s.Scenarios.size(), 1u);
    const auto &points = s.Scenarios[0].Points;
    ASSERT_EQ(points.size(), 20u); // 2 cycles of 10 blocks
    EXPECT_EQ(points[0].Time, 20.0);
    EXPECT_EQ(points.back().Time, 400.0);
    EXPECT_EQ(s.Window, 1);
    double total = 0.0;
    for (const tSeriesPoint &p : points) {
        EXPECT_EQ(p.N, 3);
        total += p.Mean;
    }
    // The replications are identical, so the mean of a block equals its count in one run, and the
    // blocks add up to exactly what that run completed.
    EXPECT_EQ(total, e.RunReplication(0, 1).Values[static_cast<std::size_t>(completed)]);
    EXPECT_EQ(points[5].Mean, 4.0); // one every 5 in a block of 20

    const int inNode = l.Find(*doc, "P1.time_in_node_mean");
    const tSeries t = RunSeries(e, inNode, 3, 1);
    EXPECT_EQ(t.Kind, tSeriesKind::BlockMean);
    for (const tSeriesPoint &p : t.Scenarios[0].Points) {
        // A block in which nothing left the process has no mean to compare.
        if (p.N > 0) {
            EXPECT_EQ(p.Mean, 3.0) << p.Block;
        }
    }
}

TEST(Series, TheSameOnAnyNumberOfThreads) {
    std::vector<std::uint8_t> bytes;
    ASSERT_TRUE(ReadWholeFile(test::Example("workshop.FVG"), bytes));
    tExperimentDefinition d;
    d.Model = "workshop.FVG";
    d.Replications = 9;
    d.Sweeps = {"Mechanic.tokens=1,2"};
    const tExperiment e(d, bytes);
    // The experiment gives the layout, but finding a figure by its text also takes a loaded
    // document, so the model is read a second time here.
    tScreen doc;
    tRecordingSink sink;
    ASSERT_TRUE(LoadModelFromBytes(doc, bytes, "workshop.FVG", sink).Ok());
    const int f = e.Layout().Find(doc, "Cars in.time_to_exit_mean");
    const tSeries one = RunSeries(e, f, 0, 1);
    const tSeries many = RunSeries(e, f, 0, 5);
    EXPECT_EQ(SeriesCsv(one), SeriesCsv(many));
    EXPECT_EQ(one.Scenarios.size(), 2u);
    const std::string svg = SeriesSvg(e.Layout(), one);
    EXPECT_NE(svg.find("Mechanic.tokens=2"), std::string::npos);
    EXPECT_EQ(std::count(svg.begin(), svg.end(), '\n') > 10, true);
}

} // namespace
} // namespace fv
