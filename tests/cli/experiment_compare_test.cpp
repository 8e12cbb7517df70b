/*
 * Checks how an experiment compares its scenarios with a reference one. The first test recomputes
 * the statistics of comparison.csv from the raw values in replications.csv, the second expects a
 * merged plan to give the same JSON as a single call, and the last has bad options refused with
 * status 2. All use the same sweep of three scenarios, numbered from 0.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include <sys/wait.h>

#include "support/cli_call.h"
#include "support/examples.h"
#include "support/temp_dir.h"

namespace fv::cli {
namespace {

using test::Cli;
using test::tCall;

// Rows of a csv file of plain fields (the shop's names hold no comma or quote).
std::vector<std::vector<std::string>> Rows(const std::string &text) {
    std::vector<std::vector<std::string>> rows;
    std::istringstream in(text);
    std::string line;
    std::getline(in, line); // the header
    while (std::getline(in, line)) {
        std::vector<std::string> fields;
        std::stringstream cells(line);
        std::string cell;
        while (std::getline(cells, cell, ','))
            fields.push_back(cell);
        // std::getline yields no cell after a final comma, so the empty last field is added by
        // hand: "3,x," would otherwise give two fields instead of three and shift the column
        // count.
        if (!line.empty() && line.back() == ',')
            fields.emplace_back();
        rows.push_back(fields);
    }
    return rows;
}

// The swept values 4, 5 and 8 become scenarios 0, 1 and 2, with 10 replications each.
const std::vector<std::string> Sweep = {"--replications",    "10",        "--seed", "5", "--sweep",
                                        "Till 3.mean=4,5,8", "--warm-up", "60"};

std::vector<std::string> With(std::vector<std::string> head, const std::vector<std::string> &tail) {
    head.insert(head.end(), tail.begin(), tail.end());
    return head;
}

// The paired t of comparison.csv computed again from replications.csv: for every row, the
// differences of the row's scenario and the reference replication by replication, their mean,
// their sample standard deviation and the t quantile of 9 degrees of freedom from the table.
TEST(ExperimentComparisonCli, IntervalsAgreeWithAPairedTComputedFromReplicationsCsv) {
    // Scenario 1, with a mean of 5, is the reference. It lies between the other two, so
    // differences in both directions can occur.
    test::tTempDir work;
    const tCall run = Cli(With({"experiment", test::Example("shop.FVG"), "--csv", work.Dir(),
                                "--compare-to", "1", "--goal", "max"},
                               Sweep));
    ASSERT_EQ(run.Status, 0) << run.Err;
    EXPECT_NE(run.Out.find("Compared with scenario 1"), std::string::npos) << run.Out;
    EXPECT_NE(run.Out.find("Best scenario per figure (larger is better)"), std::string::npos);

    // (scenario, replication, position, figure) -> value; the swept field has a column of its
    // own after the seed, and a figure without a sample is an empty field.
    std::map<std::tuple<int, int, int, std::string>, double> value;
    // An empty value is left out of the map instead of being stored as 0, so that a missing figure
    // stays distinct from one that is really zero.
    for (const auto &r : Rows(test::ReadFile(work.File("replications.csv"))))
        if (!r[8].empty())
            value[{std::stoi(r[0]), std::stoi(r[1]), std::stoi(r[4]), r[7]}] = std::stod(r[8]);
    const auto rows = Rows(test::ReadFile(work.File("comparison.csv")));
    ASSERT_FALSE(rows.empty());
    // The 0.975 quantile belongs to a two-sided 95% interval, and 9 is the 10 replications less
    // one.
    const double t9 = 2.2621571627409915; // t(0.975, 9)
    int excluding = 0;
    for (const auto &r : rows) {
        SCOPED_TRACE(r[4] + "." + r[5] + " scenario " + r[1]);
        ASSERT_EQ(r.size(), 17u);
        EXPECT_EQ(r[0], "1");
        const int scenario = std::stoi(r[1]);
        const int position = std::stoi(r[2]);
        std::vector<double> d;
        for (int n = 1; n <= 10; ++n) {
            // Pairing goes by replication number, so a difference exists only where both scenarios
            // have a value for that replication.
            const auto a = value.find({scenario, n, position, r[5]});
            const auto b = value.find({1, n, position, r[5]});
            if (a != value.end() && b != value.end())
                d.push_back(a->second - b->second);
        }
        // A figure no replication has: no difference, an empty row.
        if (d.empty()) {
            EXPECT_EQ(r[6], "0");
            EXPECT_EQ(r[7], "");
            continue;
        }
        // A figure must be there in all ten replications or in none; the fixed divisors 10 and 9
        // below rely on it.
        ASSERT_EQ(d.size(), 10u);
        double mean = 0.0;
        for (double x : d)
            mean += x;
        mean /= 10.0;
        double squares = 0.0;
        for (double x : d)
            squares += (x - mean) * (x - mean);
        const double sd = std::sqrt(squares / 9.0);
        // With sd = 1 this gives 2.262 / 3.162 = 0.715. A mean of 0.8 then has the interval 0.085
        // to 1.515, which excludes zero, while a mean of 0.5 gives -0.215 to 1.215, which does
        // not.
        const double half = t9 * sd / std::sqrt(10.0);
        EXPECT_EQ(r[6], "10");
        // The tolerance grows with the size of the numbers, and the 1.0 keeps it above zero when
        // all differences are 0. It allows for rounding in the sums and in the decimal text.
        const double tolerance = 1e-9 * (1.0 + std::fabs(mean) + sd);
        EXPECT_NEAR(std::stod(r[7]), mean, tolerance);
        EXPECT_NEAR(std::stod(r[8]), sd, tolerance);
        EXPECT_NEAR(std::stod(r[9]), mean - half, tolerance);
        EXPECT_NEAR(std::stod(r[10]), mean + half, tolerance);
        // Both comparisons are strict, so an interval that only touches zero counts as containing
        // it. That covers a scenario equal to the reference in all replications, the reference's
        // own case, where both ends are 0.
        const bool excludes = mean - half > 0.0 || mean + half < 0.0;
        EXPECT_EQ(r[12], excludes ? "true" : "false");
        excluding += excludes ? 1 : 0;
        EXPECT_EQ(r[13], "max");
    }
    EXPECT_GT(excluding, 0); // a slower till makes a difference somewhere
}

// Gives the command's exit code, or -1 if it did not exit normally.
int Shell(const std::string &command) {
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The comparison options go to the single call and to merge, but not to plan, which refuses them.
// Equal bytes therefore show that merge can work out the comparison from the stored results alone.
TEST(ExperimentComparisonCli, MergeComparesToTheSameBytesAsTheOneMachineRun) {
    test::tTempDir work;
    const std::string model = test::Example("shop.FVG");
    const std::vector<std::string> compare = {"--compare-to", "2", "--goal", "min"};
    const std::string one = work.File("one.json");
    ASSERT_EQ(Cli(With(With({"experiment", model, "--json", one}, Sweep), compare)).Status, 0);
    EXPECT_NE(test::ReadFile(one).find("\"comparison\": {"), std::string::npos);
    const std::string dir = work.File("plan");
    // The directory is made beforehand, so this also covers planning into one that exists and is
    // empty.
    ASSERT_EQ(Shell("mkdir '" + dir + "'"), 0);
    const tCall plan =
        Cli(With({"experiment", "plan", model, "--dir", dir, "--program", FV_CLI_PROGRAM}, Sweep));
    ASSERT_EQ(plan.Status, 0) << plan.Err;
    ASSERT_EQ(Shell("sh '" + dir + "/tasks.txt'"), 0);
    const std::string merged = work.File("merged.json");
    const tCall merge = Cli(With({"experiment", "merge", dir, "--json", merged}, compare));
    ASSERT_EQ(merge.Status, 0) << merge.Err;
    EXPECT_EQ(test::ReadFile(merged), test::ReadFile(one));
}

// The sweep has scenarios 0 to 2, so 3 is the first number out of range. The empty standard output
// checks that no report was printed before the refusal.
TEST(ExperimentComparisonCli, BadComparisonOptionsExitWithTwoBeforeAnyRun) {
    const std::string model = test::Example("shop.FVG");
    struct tCase {
        std::vector<std::string> Args;
        const char *Message;
    };
    const tCase cases[] = {
        {{"--compare-to", "3"}, "--compare-to: 3 is not a scenario (there are 3, from 0)"},
        {{"--compare-to", "-1"}, "--compare-to"},
        {{"--goal", "best"}, "--goal: \"best\" is neither min nor max"},
    };
    for (const tCase &c : cases) {
        const tCall call = Cli(With(With({"experiment", model}, Sweep), c.Args));
        EXPECT_EQ(call.Status, 2) << c.Args[0];
        EXPECT_NE(call.Err.find(c.Message), std::string::npos) << call.Err;
        EXPECT_EQ(call.Out, "");
    }
    // Scenario 0 exists even without a sweep, so the refusal is about the option itself and not
    // its value.
    const tCall plan = Cli({"experiment", "plan", model, "--dir", ".", "--compare-to", "0"});
    EXPECT_EQ(plan.Status, 2);
    EXPECT_NE(plan.Err.find("is an option of experiment and experiment merge only"),
              std::string::npos)
        << plan.Err;
}

} // namespace
} // namespace fv::cli
