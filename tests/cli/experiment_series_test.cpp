/*
 * Checks the --series option of the experiment command, which reports a figure per time block
 * averaged over the replications. The tests cover the three outputs of a good call, a sweep in
 * which one scenario's runs fail, and option sets refused with exit status 2.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/cli_call.h"
#include "support/examples.h"
#include "support/temp_dir.h"

namespace fv::cli {
namespace {

using test::Cli;
using test::tCall;

TEST(ExperimentSeriesCli, WritesTheTableTheCsvAndThePlot) {
    test::tTempDir work;
    const std::string plot = work.File("series.svg");
    const tCall call = Cli({"experiment", test::Example("workshop.FVG"), "--replications", "4",
                            "--series", "MECHANIC.percent_busy", "--series-window", "3",
                            "--warm-up", "480", "--csv", work.Dir(), "--plot", plot});
    ASSERT_EQ(call.Status, 0) << call.Err;
    // rfind from position 0 can match only at the very start, so this is a test for a prefix.
    EXPECT_EQ(call.Out.rfind("Series of Resource MECHANIC percent_busy per time block (its value "
                             "at the block's end), mean over 4 replications from time 0, moving "
                             "average of window 3\n",
                             0),
              0u)
        << call.Out;
    const std::string csv = test::ReadFile(work.File("series.csv"));
    // The first row is scenario 0 with empty settings, as nothing is swept, then block 1 at time
    // 15 with n = 4, one value from each replication.
    EXPECT_EQ(csv.rfind("scenario,settings,block,time,n,mean,moving_average\n0,,1,15,4,", 0), 0u)
        << csv.substr(0, 200);
    EXPECT_NE(test::ReadFile(plot).find("warm-up 480"), std::string::npos);
    // The summary's files are not written by the series.
    EXPECT_EQ(test::ReadFile(work.File("summary.csv")), "");
}

TEST(ExperimentSeriesCli, RunsThatFailAreLeftOutToldAndGiveTheExitStatus) {
    const tCall call =
        Cli({"experiment", test::Example("shop.FVG"), "--replications", "3", "--sweep",
             "Customers.start_count=1,32767", "--series", "Till 3.completed"});
    EXPECT_EQ(call.Status, 3);
    EXPECT_NE(call.Err.find("scenario 1 replication 2 (seed 2488299554) ended reset"),
              std::string::npos)
        << call.Err;
    // Scenario 1 has no run to average: no block has a value.
    const std::size_t second = call.Out.find("Scenario 1:");
    // Without this position the search below would have no valid start.
    ASSERT_NE(second, std::string::npos);
    // Searching from the heading of scenario 1 keeps a padded 3 in scenario 0's part from failing
    // the check.
    EXPECT_EQ(call.Out.find("     3 ", second), std::string::npos) << call.Out.substr(second);
}

TEST(ExperimentSeriesCli, WhatTheSeriesCannotTakeIsRefusedBeforeAnyRun) {
    const std::string model = test::Example("workshop.FVG");
    // The first three sets pair a valid series with an option it excludes, the fourth has a window
    // but no series, and the last two hold an unknown name and a window of zero. Each needs at
    // least two entries, as the failure message prints c[0] and c[1].
    const std::vector<std::vector<std::string>> cases = {
        {"--series", "MECHANIC.percent_busy", "--json", "-"},
        {"--series", "MECHANIC.percent_busy", "--compare-to", "0"},
        {"--series", "MECHANIC.percent_busy", "--precision", "5%"},
        {"--series-window", "3"},
        {"--series", "Nobody.completed"},
        {"--series", "MECHANIC.percent_busy", "--series-window", "0"},
    };
    for (const auto &c : cases) {
        std::vector<std::string> args = {"experiment", model};
        args.insert(args.end(), c.begin(), c.end());
        const tCall call = Cli(args);
        EXPECT_EQ(call.Status, 2) << c[0] << " " << c[1];
        EXPECT_EQ(call.Out, "");
        EXPECT_NE(call.Err, "");
    }
}

} // namespace
} // namespace fv::cli
