/*
 * Checks how a plan of scenarios times replications is cut into numbered tasks, and that the
 * replications of one task give the same values on one thread or several. tChunking turns a task
 * number into a list of (scenario, replication) pairs, and RunReplications works through such a
 * list and hands the finished replications to a callback. Scenarios count from 0, replications and
 * tasks from 1.
 */
#include <gtest/gtest.h>

#include <cstring>

#include <map>
#include <set>
#include <stdexcept>
#include <vector>

#include "model/file_io.h"
#include "session/experiment.h"
#include "session/experiment_chunks.h"
#include "support/examples.h"
#include "support/expect_throw.h"

namespace fv {
namespace {

TEST(Chunking, TasksCoverEveryRunOnceInPlanOrder) {
    struct tCase {
        int Scenarios, Limit;
        std::int64_t Chunk, Tasks;
    };
    // The task count is the number of runs divided by the chunk, rounded up: 4 x 30 = 120 runs by
    // 7 make 17 full tasks and one of a single run, so 18. A chunk larger than the plan still
    // gives one task.
    const tCase cases[] = {{1, 10, 1, 10}, {4, 30, 7, 18},    {3, 5, 15, 1},
                           {3, 5, 100, 1}, {1, 1200, 2, 600}, {2, 1, 1, 2}};
    for (const tCase &c : cases) {
        SCOPED_TRACE(std::to_string(c.Scenarios) + "x" + std::to_string(c.Limit) + " by " +
                     std::to_string(c.Chunk));
        const tChunking k(c.Scenarios, c.Limit, c.Chunk);
        EXPECT_EQ(k.Tasks(), c.Tasks);
        std::vector<std::pair<int, int>> all;
        for (std::int64_t t = 1; t <= k.Tasks(); ++t) {
            const auto runs = k.RunsOf(t);
            EXPECT_LE(static_cast<std::int64_t>(runs.size()), c.Chunk);
            EXPECT_FALSE(runs.empty());
            all.insert(all.end(), runs.begin(), runs.end());
        }
        ASSERT_EQ(static_cast<int>(all.size()), c.Scenarios * c.Limit);
        // The index i runs on over both loops, so the joined tasks must list scenario 0 with its
        // replications from 1 to Limit before scenario 1 starts.
        std::size_t i = 0;
        for (int s = 0; s < c.Scenarios; ++s)
            for (int n = 1; n <= c.Limit; ++n, ++i)
                EXPECT_EQ(all[i], std::make_pair(s, n));
    }
}

TEST(Chunking, TheDefaultKeepsAPlanWithinAThousandTasks) {
    EXPECT_EQ(tChunking::DefaultChunk(1, 1200), 2);
    EXPECT_EQ(tChunking(1, 1200, tChunking::DefaultChunk(1, 1200)).Tasks(), 600);
    EXPECT_EQ(tChunking::DefaultChunk(4, 30), 1); // 120 tasks: one run each
    EXPECT_EQ(tChunking::DefaultChunk(1000, 1000), 1000);
    // 7 x 1001 = 7007 runs: a chunk of 7 would give 1001 tasks, one too many, so the division has
    // to round up.
    EXPECT_LE(tChunking(7, 1001, tChunking::DefaultChunk(7, 1001)).Tasks(), 1000);
}

TEST(Chunking, ABadChunkOrTaskIsRefusedNamingTheRange) {
    EXPECT_THROW_MSG(tChunking(1, 10, 0), tExperimentError,
                     "--chunk: 0 is not a count of 1 or more replications");
    // 20 runs by 3 are six full tasks and a last one of two, hence the 7 in the messages.
    const tChunking k(2, 10, 3);
    EXPECT_THROW_MSG(k.RunsOf(0), tExperimentError, "task 0 is not in the plan (tasks 1 to 7)");
    EXPECT_THROW_MSG(k.RunsOf(8), tExperimentError, "task 8 is not in the plan (tasks 1 to 7)");
}

TEST(Chunking, AChunkRunsWhatTheReplicationsGiveOnAnyNumberOfThreads) {
    std::vector<std::uint8_t> bytes;
    ASSERT_TRUE(ReadWholeFile(test::Example("shop.FVG"), bytes));
    tExperimentDefinition d;
    d.Model = "shop.FVG";
    d.Replications = 6;
    d.Sweeps = {"Till 3.mean=4,6"};
    const tExperiment e(d, bytes);
    const auto runs = tChunking(2, 6, 5).RunsOf(2); // scenario 0 run 6, scenario 1 runs 1-4
    for (int jobs : {1, 3, 8}) {
        std::map<std::pair<int, int>, std::vector<double>> got;
        // The map is filled without a lock, so this relies on the callback not being entered by
        // two threads at once. A replication delivered twice makes emplace return false.
        RunReplications(e, runs, jobs, [&](const tReplication &r) {
            EXPECT_TRUE(got.emplace(std::make_pair(r.Scenario, r.Number), r.Values).second);
        });
        ASSERT_EQ(got.size(), runs.size());
        // A figure without a sample is NaN in both: the values compare by their bits.
        for (const auto &[s, n] : runs) {
            const std::vector<double> &a = got.at({s, n});
            const std::vector<double> b = e.RunReplication(s, n).Values;
            ASSERT_EQ(a.size(), b.size());
            EXPECT_EQ(std::memcmp(a.data(), b.data(), a.size() * sizeof(double)), 0)
                << s << ' ' << n;
        }
    }
    // A failure of the caller's step stops the workers and reaches the caller.
    int calls = 0;
    EXPECT_THROW(RunReplications(e, runs, 2,
                                 [&](const tReplication &) {
                                     ++calls;
                                     throw std::runtime_error("disk full");
                                 }),
                 std::runtime_error);
    EXPECT_EQ(calls, 1);
}

} // namespace
} // namespace fv
