/*
 * Drives the command line through splitting an experiment into tasks, running them and merging
 * their results, and expects the merged JSON to equal that of a single call byte for byte. The
 * order matters: plan writes the directory with its task list, the tasks leave their files in its
 * results folder, and merge reads them from there. Further tests check the default task size, the
 * Slurm scripts and the refusal of bad numbers.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <sys/wait.h>

#include "support/cli_call.h"
#include "support/examples.h"
#include "support/temp_dir.h"

namespace fv::cli {
namespace {

using test::Cli;
using test::tCall;

// std::system returns a wait status, not an exit code, so the code is taken out of it. A command
// ended by a signal gives -1, which no caller takes for success.
int Shell(const std::string &command) {
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Takes head by value and returns the extended copy, so a shared list such as Sweep stays
// unchanged between calls.
std::vector<std::string> With(std::vector<std::string> head, const std::vector<std::string> &tail) {
    head.insert(head.end(), tail.begin(), tail.end());
    return head;
}

// Two swept values with 10 replications each make 20 runs, the number behind the task counts
// expected below.
const std::vector<std::string> Sweep = {"--replications", "10", "--seed", "4", "--sweep",
                                        "Till 3.mean=4,6"};

std::size_t Lines(const std::string &text) {
    return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}

TEST(ExperimentChunks, ChunkedTasksMergeToTheOneMachineResult) {
    test::tTempDir work;
    const std::string model = test::Example("shop.FVG");
    const std::string one = work.File("one.json");
    ASSERT_EQ(Cli(With({"experiment", model, "--json", one}, Sweep)).Status, 0);
    const std::string dir = work.File("plan");
    const tCall plan = Cli(With(
        {"experiment", "plan", model, "--dir", dir, "--chunk", "4", "--program", FV_CLI_PROGRAM},
        Sweep));
    ASSERT_EQ(plan.Status, 0) << plan.Err;
    // The 20 runs are divided as one sequence: 20 / 4 = 5 tasks. Chunking each scenario alone
    // would take 3 + 3 = 6, so the third task spans both scenarios.
    EXPECT_NE(plan.Out.find("5 tasks (2 scenarios x 10 replications, 4 replications a task)"),
              std::string::npos)
        << plan.Out;
    const std::string tasks = test::ReadFile(dir + "/tasks.txt");
    EXPECT_EQ(Lines(tasks), 5u);
    EXPECT_NE(tasks.find(" experiment run-task " + dir + " 5 --plan-digest "), std::string::npos)
        << tasks;
    // The task list is itself a shell script. Its lines start the program named by --program when
    // the plan was made.
    ASSERT_EQ(Shell("sh '" + dir + "/tasks.txt'"), 0);
    const std::string merged = work.File("merged.json");
    const tCall merge = Cli({"experiment", "merge", dir, "--json", merged});
    ASSERT_EQ(merge.Status, 0) << merge.Err;
    EXPECT_EQ(test::ReadFile(merged), test::ReadFile(one));

    // A task on three threads writes the same results as on one.
    const std::string result = dir + "/results/s0001-r000003.result";
    // The old content is kept and the file removed, so the comparison can only succeed if the
    // second run writes it anew. Task 4 covers runs 13 to 16 of the 20, all in the second
    // scenario, to which this file belongs.
    const std::string before = test::ReadFile(result);
    std::filesystem::remove(result);
    ASSERT_EQ(Cli({"experiment", "run-task", dir, "4", "--jobs", "3"}).Status, 0);
    EXPECT_EQ(test::ReadFile(result), before);
}

TEST(ExperimentChunks, ADefaultPlanStaysWithinAThousandTasks) {
    test::tTempDir work;
    const std::string dir = work.File("plan");
    const tCall plan = Cli({"experiment", "plan", test::Example("workshop.FVG"), "--dir", dir,
                            "--replications", "1200", "--slurm"});
    ASSERT_EQ(plan.Status, 0) << plan.Err;
    // One replication a task would make 1200 tasks, over the limit of a thousand. Two a task is
    // the smallest size that fits, giving 600.
    EXPECT_NE(plan.Out.find("600 tasks (1 scenarios x 1200 replications, 2 replications a task)"),
              std::string::npos)
        << plan.Out;
    EXPECT_EQ(Lines(test::ReadFile(dir + "/tasks.txt")), 600u);
    EXPECT_TRUE(std::filesystem::is_directory(dir + "/logs"));
    // The Slurm array has the plan's size, its logs go into the plan, the merge waits for it.
    const std::string submit = test::ReadFile(dir + "/submit.sh");
    EXPECT_NE(submit.find("--array=1-600 --output=" + dir + "/logs/task-%a.out"), std::string::npos)
        << submit;
    EXPECT_NE(submit.find("--dependency=afterok:\"$tasks\""), std::string::npos);
    EXPECT_NE(test::ReadFile(dir + "/slurm-tasks.sh").find("\"$SLURM_ARRAY_TASK_ID\""),
              std::string::npos);
    EXPECT_NE(test::ReadFile(dir + "/slurm-merge.sh").find(" experiment merge " + dir),
              std::string::npos);
}

TEST(ExperimentChunks, BadChunksAndTaskNumbersExitWithTwoAndWriteNothing) {
    test::tTempDir work;
    const std::string model = test::Example("shop.FVG");
    const std::string dir = work.File("plan");
    const tCall zero = Cli({"experiment", "plan", model, "--dir", dir, "--chunk", "0"});
    EXPECT_EQ(zero.Status, 2);
    EXPECT_NE(zero.Err.find("--chunk: 0 is out of range"), std::string::npos) << zero.Err;
    EXPECT_FALSE(std::filesystem::exists(dir));
    // A valid plan is needed for the task numbers below: 20 runs at 3 a task give 7 tasks, the
    // last with only 2 runs, so 8 is the first number too high.
    ASSERT_EQ(Cli(With({"experiment", "plan", model, "--dir", dir, "--chunk", "3"}, Sweep)).Status,
              0);
    struct tCase {
        std::vector<std::string> Args;
        const char *Message;
    };
    const tCase cases[] = {
        {{"8"}, "run-task: task 8 is not in the plan (tasks 1 to 7)"},
        {{"0"}, "run-task: the task number: 0 is out of range"},
        {{"two"}, "run-task: the task number: \"two\" is not a whole number"},
        {{"1", "--scenario", "0"}, "a task number goes without --scenario"},
        {{"1", "--plan-digest", "0123456789abcdef"}, "not the plan this task was written for"},
    };
    for (const tCase &c : cases) {
        const tCall call = Cli(With({"experiment", "run-task", dir}, c.Args));
        EXPECT_EQ(call.Status, 2) << c.Args[0];
        EXPECT_NE(call.Err.find(c.Message), std::string::npos) << call.Err;
        // A single line break means the user gets one line of error and no usage text after it.
        EXPECT_EQ(std::count(call.Err.begin(), call.Err.end(), '\n'), 1) << call.Err;
    }
    // The plan has already made this folder, so finding it empty shows that none of the refused
    // calls ran a replication.
    EXPECT_TRUE(std::filesystem::is_empty(dir + "/results"));
}

} // namespace
} // namespace fv::cli
