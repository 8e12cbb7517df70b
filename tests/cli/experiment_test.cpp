#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <chrono>
#include <thread>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "cli/runner.h"
#include "model/file_io.h"
#include "model/messages.h"
#include "model/model_file.h"
#include "session/experiment.h"
#include "support/cli_call.h"
#include "support/examples.h"
#include "support/temp_dir.h"

namespace fv::cli {
namespace {

using test::Cli;
using test::tCall;

using test::Example;

// Address-space caps (ulimit -v) cannot be tested under AddressSanitizer, whose shadow memory
// needs terabytes of address space.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool Sanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool Sanitized = true;
#else
constexpr bool Sanitized = false;
#endif
#else
constexpr bool Sanitized = false;
#endif

// Uses EXPECT because ASSERT needs a void function. An unreadable file marks the test as failed
// and the caller goes on with whatever bytes were read.
std::string Slurp(const std::string &file) {
    std::vector<std::uint8_t> bytes;
    EXPECT_TRUE(ReadWholeFile(file, bytes)) << file;
    return std::string(bytes.begin(), bytes.end());
}

// A shell command's exit status.
int Shell(const std::string &command) {
    // std::system returns a wait status, not the exit code, so it has to be unpacked. A shell
    // ended by a signal gives -1, which equals no real exit status.
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Keeps spaces and dollar signs from the shell. The string itself must hold no single quote, since
// that would end the quoting early.
std::string Quote(const std::string &s) {
    return "'" + s + "'";
}

// Two swept values with 6 replications each make 2 x 6 = 12 runs, the number the plan test expects
// as tasks and as parallel jobs.
const std::vector<std::string> ShopSweep = {
    "--replications", "6", "--seed", "3", "--sweep", "Till 3.mean=4,6", "--warm-up", "60"};

// Takes head by value and extends that copy, so the shared tail, such as ShopSweep, can be used
// again by the next call.
std::vector<std::string> With(std::vector<std::string> head, const std::vector<std::string> &tail) {
    head.insert(head.end(), tail.begin(), tail.end());
    return head;
}

class ExperimentCli : public ::testing::Test {
protected:
    test::tTempDir Work;
};

TEST_F(ExperimentCli, PlanRunThroughGnuParallelMergesToTheOneMachineResult) {
    if (Shell("command -v parallel >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "GNU parallel is not installed (scripts/setup.sh installs it)";
    const std::string model = Example("shop.FVG");
    const std::string one = Work.File("one.json");
    ASSERT_EQ(Cli(With({"experiment", model, "--json", one, "--jobs", "3"}, ShopSweep)).Status, 0);

    const tCall plan =
        Cli(With({"experiment", "plan", model, "--dir", Work.Dir(), "--program", FV_CLI_PROGRAM},
                 ShopSweep));
    ASSERT_EQ(plan.Status, 0) << plan.Err;
    EXPECT_NE(plan.Out.find("12 tasks"), std::string::npos) << plan.Out;
    // Every task at once, all writing into the one results directory.
    ASSERT_EQ(Shell("cd " + Quote(Work.Dir()) + " && parallel --halt now,fail=1 -j 12 < tasks.txt"),
              0);
    const std::string merged = Work.File("merged.json");
    const tCall merge = Cli({"experiment", "merge", Work.Dir(), "--json", merged});
    ASSERT_EQ(merge.Status, 0) << merge.Err;
    EXPECT_EQ(Slurp(merged), Slurp(one));

    // A result of another plan is refused, not mixed in.
    tResultFile foreign = ParseResultFile(Slurp(Work.File("results/s0000-r000001.result")));
    foreign.Stamp.Plan = Digest("another plan");
    const std::string text = ResultFileText(foreign.Replication, foreign.Stamp);
    WriteFileReplacing(Work.File("results/s0000-r000001.result"),
                       std::vector<std::uint8_t>(text.begin(), text.end()));
    const tCall mixed = Cli({"experiment", "merge", Work.Dir(), "--json", merged});
    EXPECT_EQ(mixed.Status, 2);
    EXPECT_NE(mixed.Err.find("another plan"), std::string::npos) << mixed.Err;
    // A missing result is named.
    std::filesystem::remove(Work.File("results/s0000-r000001.result"));
    const tCall missing = Cli({"experiment", "merge", Work.Dir()});
    EXPECT_EQ(missing.Status, 2);
    EXPECT_NE(missing.Err.find("scenario 0 replication 1 is missing"), std::string::npos)
        << missing.Err;
}

TEST_F(ExperimentCli, TheResultDoesNotDependOnTheJobs) {
    const std::string model = Example("workshop.FVG");
    const std::vector<std::string> sweep = {"--replications", "10", "--sweep",
                                            "Mechanic.tokens=1,2,3"};
    const tCall a = Cli(With({"experiment", model, "--json", "-", "--jobs", "1"}, sweep));
    const tCall b = Cli(With({"experiment", model, "--json", "-", "--jobs", "8"}, sweep));
    ASSERT_EQ(a.Status, 0) << a.Err;
    EXPECT_EQ(a.Out, b.Out);
    EXPECT_NE(a.Out.find("\"settings\": {\"Mechanic.tokens\": 3}"), std::string::npos);
}

// The row of blocks.csv of `run --csv` for a block, as field name -> text.
std::map<std::string, std::string> CsvRow(const std::string &file, const std::string &name) {
    std::istringstream in(Slurp(file));
    std::string header, line;
    std::getline(in, header);
    // Splits at every comma, so no field may contain one. An empty field at the very end of a line
    // is dropped, which is why the row loop below stops at the shorter of the two lists.
    auto split = [](const std::string &s) {
        std::vector<std::string> v;
        std::stringstream ss(s);
        std::string f;
        while (std::getline(ss, f, ','))
            v.push_back(f);
        return v;
    };
    const auto names = split(header);
    while (std::getline(in, line)) {
        const auto fields = split(line);
        // The block's name is the third column. The size check comes first so that a short line is
        // passed over, not read beyond its end.
        if (fields.size() > 2 && fields[2] == name) {
            std::map<std::string, std::string> row;
            for (std::size_t i = 0; i < names.size() && i < fields.size(); ++i)
                row[names[i]] = fields[i];
            return row;
        }
    }
    // An empty map means no such block; the caller asserts against it before comparing.
    return {};
}

TEST_F(ExperimentCli, RunWithAReplicationsSeedRepeatsIt) {
    const std::string model = Example("shop.FVG");
    ASSERT_EQ(Cli({"experiment", model, "--replications", "4", "--seed", "11", "--csv", Work.Dir()})
                  .Status,
              0);
    const std::string seed = std::to_string(ReplicationSeed(11, 4));
    // Replication 4's rows of Till 1 (element position 3).
    const std::string prefix = "0,4," + seed + ",3,Process,Till 1,";
    // figure -> value, and the time unit, of those rows.
    std::map<std::string, std::string> fromExperiment;
    std::istringstream rows(Slurp(Work.File("replications.csv")));
    std::string line;
    while (std::getline(rows, line))
        if (line.rfind(prefix, 0) == 0) {
            std::istringstream fields(line.substr(prefix.size()));
            std::string figure, value, unit;
            std::getline(fields, figure, ',');
            std::getline(fields, value, ',');
            std::getline(fields, unit, ',');
            EXPECT_EQ(unit, "Minutes") << line;
            fromExperiment[figure] = value;
        }
    ASSERT_EQ(fromExperiment.size(), 39u);
    ASSERT_EQ(
        Cli({"run", model, "--seed", seed, "--csv", Work.Dir(), "--work-dir", Work.Dir()}).Status,
        0);
    const auto row = CsvRow(Work.File("blocks.csv"), "Till 1");
    ASSERT_FALSE(row.empty());
    int compared = 0;
    for (const auto &[figure, text] : row) {
        if (figure == "completed" || figure == "busy_ticks" || figure == "work_time" ||
            figure.find("_mean") != std::string::npos || figure.find("_p75") != std::string::npos) {
            ASSERT_TRUE(fromExperiment.count(figure)) << figure;
            const std::string &value = fromExperiment[figure];
            // The same number (a count is a real in the experiment's one value column), and no
            // value where the run has no sample.
            if (text.empty())
                EXPECT_EQ(value, "") << figure;
            else
                EXPECT_EQ(std::stod(value), std::stod(text))
                    << figure << " " << value << " " << text;
            ++compared;
        }
    }
    EXPECT_GE(compared, 11);
}

TEST_F(ExperimentCli, BadInputExitsWithTwoBeforeAnyRun) {
    const std::string model = Example("shop.FVG");
    const std::string json = Work.File("never.json");
    struct tCase {
        std::vector<std::string> Args;
        const char *Word;
    };
    // Word is what the error text must contain, usually the offending name or value. A
    // --max-replications without --precision is refused by naming the option it needs.
    const tCase cases[] = {
        {{"--set", "Nobody.mean=2"}, "Nobody"},
        {{"--set", "Till 1.colour=2"}, "colour"},
        {{"--sweep", "Till 1.mean=1,-2"}, "-2"},
        {{"--sweep", "Till 1.mean="}, "no values"},
        {{"--replications", "0"}, "--replications"},
        {{"--csv", Work.File("missing")}, "missing"},
        {{"--plot", Work.File("missing/plot.svg")}, "missing"},
        {{"--confidence", "1.5"}, "--confidence"},
        {{"--precision", "x%"}, "--precision"},
        {{"--max-replications", "5"}, "--precision"},
        {{"--figure", "Till 1.nothing"}, "nothing"},
        {{"--jobs", "0"}, "--jobs"},
        {{"--frobnicate"}, "--frobnicate"},
    };
    for (const tCase &c : cases) {
        const tCall call = Cli(With({"experiment", model, "--json", json}, c.Args));
        EXPECT_EQ(call.Status, 2) << c.Word;
        EXPECT_NE(call.Err.find(c.Word), std::string::npos) << call.Err;
        // The report path is valid in each case, so its absence shows that the refusal came before
        // anything was written.
        EXPECT_FALSE(std::filesystem::exists(json)) << c.Word;
    }
    const tCall self = Cli({"experiment", model, "--json", model});
    EXPECT_EQ(self.Status, 2);
    EXPECT_NE(self.Err.find("it is the model being run"), std::string::npos) << self.Err;
    EXPECT_EQ(Cli({"experiment", Work.File("none.FVG")}).Status, 2);
}

TEST_F(ExperimentCli, AFailedRunIsNamedWithItsScenarioAndSeed) {
    // Till 1 cannot serve 32767 customers at once: its input queue overflows.
    const tCall c = Cli({"experiment", Example("shop.FVG"), "--replications", "2", "--sweep",
                         "Customers.start_count=1,32767", "--json", Work.File("r.json")});
    EXPECT_EQ(c.Status, 3) << c.Err;
    // No --seed is given, so the expected seed is derived from base seed 1. Scenarios count from 0
    // and replications from 1: the value 32767 is scenario 1.
    const std::string seed = std::to_string(ReplicationSeed(1, 2));
    EXPECT_NE(c.Err.find("scenario 1 replication 2 (seed " + seed + ") ended reset"),
              std::string::npos)
        << c.Err;
    EXPECT_EQ(c.Err.find("scenario 0"), std::string::npos) << c.Err;
    // The report is written even though the command exits with 3, and it records how the failed
    // run ended.
    const std::string json = Slurp(Work.File("r.json"));
    EXPECT_NE(json.find("\"outcome\": \"reset\""), std::string::npos);
}

TEST_F(ExperimentCli, ThePlotShowsEveryScenario) {
    const std::string svg = Work.File("plot.svg");
    const tCall c =
        Cli({"experiment", Example("shop.FVG"), "--replications", "5", "--sweep",
             "Till 3.mean=2,4,8", "--figure", "Till 3.time_in_node_mean", "--plot", svg});
    ASSERT_EQ(c.Status, 0) << c.Err;
    const std::string text = Slurp(svg);
    EXPECT_EQ(text.rfind("<svg ", 0), 0u);
    std::size_t circles = 0;
    // Searching on from at + 1 steps past the circle just found. Three swept values must give
    // three circles, one per scenario.
    for (std::size_t at = text.find("<circle"); at != std::string::npos;
         at = text.find("<circle", at + 1))
        ++circles;
    EXPECT_EQ(circles, 3u);
    EXPECT_NE(text.find("Till 3.mean=8"), std::string::npos);
    EXPECT_NE(text.find("Till 3: time_in_node_mean"), std::string::npos);
}

// Twelve programs started at once in one directory, each told to write there: every one
// succeeds and every output is whole.
void ExpectTwelveAtOnce(const test::tTempDir &work, const std::string &arguments) {
    // The caller's $i stays outside the quotes, so the shell puts in the loop number. Each
    // program's errors go to its own file e1 to e12, and after the wait the negated grep succeeds
    // only if none of them holds any text.
    const std::string script = "cd " + Quote(work.Dir()) +
                               " && for i in 1 2 3 4 5 6 7 8 9 10 11 12; do " +
                               Quote(FV_CLI_PROGRAM) + " " + arguments +
                               " > /dev/null 2> e$i & done; wait; ! cat e* | grep .";
    ASSERT_EQ(Shell(script), 0) << arguments;
    for (int i = 1; i <= 12; ++i) {
        std::ostringstream name, seed;
        name << "r" << i << ".json";
        // The trailing comma matters: without it the text for seed 1 would also match seeds 10, 11
        // and 12.
        seed << "\"seed\": " << i << ",";
        const std::string json = Slurp(work.File(name.str()));
        EXPECT_NE(json.find(seed.str()), std::string::npos) << i;
        // A report cut short would not end with the closing brace and newline.
        EXPECT_EQ(json.substr(json.size() - 2), "}\n");
    }
}

TEST_F(ExperimentCli, TwelveRunsOfOneModelInOneDirectoryAtOnceAllSucceed) {
    const std::string model = Quote(Example("shop.FVG"));
    // Each run writes its diagnosis copies into this directory too.
    ExpectTwelveAtOnce(Work, "run " + model + " --seed $i --json r$i.json --work-dir .");
    ExpectTwelveAtOnce(Work, "experiment " + model +
                                 " --replications 3 --jobs 2 --seed $i --json "
                                 "r$i.json --csv .");
    // The diagnosis copies replaced one another, and the one left is a whole model.
    tScreen copy, original;
    tRecordingSink sink;
    ASSERT_TRUE(LoadModel(copy, Work.File("fvg.qmz"), sink).Ok());
    ASSERT_TRUE(LoadModel(original, Example("shop.FVG"), sink).Ok());
    EXPECT_EQ(copy.Count(), original.Count());
}

// Options that contradict one another are refused, naming what is wrong, before any run.
// Each form of experiment has its own help listing its options, and an option of another form
// is named with the forms that take it.
TEST_F(ExperimentCli, EachFormHasItsOwnHelpAndRefusesTheOptionsOfAnother) {
    const struct {
        std::vector<std::string> Args;
        const char *Usage;
        std::vector<const char *> Options;
    } forms[] = {
        {{"experiment", "--help"},
         "Usage: flowvantage-cli experiment ",
         {"--replications", "--seed", "--warm-up", "--sweep", "--set", "--figure", "--jobs",
          "--json", "--csv", "--plot", "plan", "run-task", "merge"}},
        {{"experiment", "plan", "-h"},
         "Usage: flowvantage-cli experiment plan ",
         {"--dir", "--program", "--replications", "--sweep"}},
        {{"experiment", "run-task", "--help"},
         "Usage: flowvantage-cli experiment run-task ",
         {"--scenario", "--replication", "--plan-digest", "--out"}},
        {{"experiment", "merge", "--help"},
         "Usage: flowvantage-cli experiment merge ",
         {"--json", "--csv", "--plot"}},
    };
    for (const auto &f : forms) {
        const tCall call = Cli(f.Args);
        EXPECT_EQ(call.Status, 0) << f.Usage;
        EXPECT_EQ(call.Out.rfind(f.Usage, 0), 0u) << call.Out;
        for (const char *option : f.Options)
            EXPECT_NE(call.Out.find(option), std::string::npos) << f.Usage << option;
    }
    EXPECT_EQ(Cli({"experiment", "merge", "--help"}).Out.find("--replications"), std::string::npos);
    const std::string model = Example("shop.FVG");
    const struct {
        std::vector<std::string> Args;
        const char *Message;
    } wrong[] = {
        {{"experiment", model, "--dir", "d"}, "--dir is an option of experiment plan only"},
        {{"experiment", "merge", "d", "--sweep=Till 3.mean=1,2"},
         "--sweep is an option of experiment and experiment plan only"},
        {{"experiment", model, "--replications"}, "--replications needs a value"},
        {{"experiment", model, "--yes=no"}, "--yes takes no value"},
        {{"experiment", model, "--seed", "-1"}, "--seed: -1 is not a seed from 0 to 4294967295"},
        {{"experiment", model, "other.FVG"}, "more than one model given"},
    };
    for (const auto &w : wrong) {
        const tCall call = Cli(w.Args);
        EXPECT_EQ(call.Status, 2) << w.Message;
        EXPECT_NE(call.Err.find(w.Message), std::string::npos) << call.Err;
    }
    // "--" ends the options; "--opt=value" is the option's value.
    const tCall ended = Cli({"experiment", "--replications=2", "--jobs=1", "--", model});
    EXPECT_EQ(ended.Status, 0) << ended.Err;
    EXPECT_NE(ended.Out.find("(2 replications"), std::string::npos) << ended.Out;
}

TEST_F(ExperimentCli, ContradictoryOptionsAreRefusedBeforeAnyRun) {
    const std::string model = Example("shop.FVG");
    const std::string x = Work.File("x");
    std::filesystem::create_directory(Work.File("csv"));
    // Two names of one file: the same device and inode.
    WriteFileReplacing(Work.File("old.json"), std::vector<std::uint8_t>{'{', '}'});
    std::filesystem::create_hard_link(Work.File("old.json"), Work.File("link.svg"));
    struct tCase {
        std::vector<std::string> Args;
        const char *Message;
    };
    const tCase cases[] = {
        {{"--json", x, "--plot", x}, "--json and --plot name the same file"},
        {{"--json", Work.File("csv/summary.csv"), "--csv", Work.File("csv")},
         "--json and --csv name the same file"},
        {{"--json", Work.File("csv/../x"), "--plot", x}, "name the same file"},
        {{"--json", Work.File("old.json"), "--plot", Work.File("link.svg")}, "name the same file"},
        {{"--json", "-", "--plot", "-"}, "both name standard output"},
        {{"--sweep", "Till 3.mean=1,2", "--sweep", "Till 3.mean=3,4"}, "given twice"},
        {{"--set", "Till 3.mean=3", "--set", "Till 3.mean=4"},
         "\"Till 3.mean\": the field is given twice"},
        {{"--set", "Till 3.mean=3", "--sweep", "Till 3.mean=1,2"}, "given twice"},
        {{"--set", "Till 3.mean=3", "--sweep", "Till 3.variance=1,2"}, ""},
        {{"--set", "run.cycles=2", "--sweep", "run.cycles=1,2"}, "\"run.cycles\": the field"},
        {{"--confidence", "0.9999999999999999"}, "at most 0.999999"},
        {{"--set", "run.tick=1e-300"}, "cannot count its ticks"},
        {{"--sweep", "run.tick=1,1e-9"}, "\"run.tick=1e-9\""},
    };
    for (const tCase &c : cases) {
        const tCall call = Cli(With(
            {"experiment", model, "--replications", "2", "--json", Work.File("r.json")}, c.Args));
        if (*c.Message == '\0') {
            EXPECT_EQ(call.Status, 0) << call.Err;
            continue;
        }
        EXPECT_EQ(call.Status, 2) << c.Message;
        EXPECT_NE(call.Err.find(c.Message), std::string::npos) << call.Err;
        EXPECT_TRUE(call.Out.empty()) << call.Out;
        EXPECT_FALSE(std::filesystem::exists(x)) << c.Message;
    }
    // `run` too: its report and its csv files are files of their own.
    const tCall run = Cli({"run", model, "--work-dir", Work.Dir(), "--json",
                           Work.File("csv/blocks.csv"), "--csv", Work.File("csv")});
    EXPECT_EQ(run.Status, 2);
    EXPECT_NE(run.Err.find("--json and --csv name the same file"), std::string::npos) << run.Err;
    // The highest confidence level taken gives a finite interval at two replications.
    const tCall high = Cli({"experiment", model, "--replications", "2", "--confidence", "0.999999",
                            "--figure", "Till 3.time_in_node_mean"});
    ASSERT_EQ(high.Status, 0) << high.Err;
    EXPECT_EQ(high.Out.find("nan"), std::string::npos) << high.Out;
}

// The plan directory holds the model the tasks run, so a model edited after planning changes
// nothing; a copy changed in the directory is refused by the tasks and by merge, and a result of
// another plan is refused with what differs.
TEST_F(ExperimentCli, APlanRunsItsOwnCopyOfTheModelAndRefusesAChangedOne) {
    const std::string original = Work.File("shop.FVG");
    std::filesystem::copy_file(Example("shop.FVG"), original);
    const std::string one = Work.File("one.json");
    ASSERT_EQ(Cli(With({"experiment", original, "--json", one}, ShopSweep)).Status, 0);
    const std::string dir = Work.File("plan"); // made by plan
    const tCall plan = Cli(With(
        {"experiment", "plan", original, "--dir", dir, "--program", FV_CLI_PROGRAM}, ShopSweep));
    ASSERT_EQ(plan.Status, 0) << plan.Err;
    EXPECT_TRUE(std::filesystem::is_regular_file(dir + "/model.FVG"));
    const std::string tasks = Slurp(dir + "/tasks.txt");
    EXPECT_EQ(tasks.find(original), std::string::npos) << "tasks name the copy, not the original";
    std::vector<std::string> lines;
    std::istringstream in(tasks);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    ASSERT_EQ(lines.size(), 12u);

    // Half the tasks, then the original model changes, then the rest: the same result.
    auto runTasks = [&](std::size_t from, std::size_t to) {
        int worst = 0;
        for (std::size_t i = from; i < to; ++i)
            worst = std::max(worst, Shell(lines[i] + " 2>>" + Quote(Work.File("task.err"))));
        return worst;
    };
    ASSERT_EQ(runTasks(0, 6), 0);
    std::filesystem::copy_file(Example("workshop.FVG"), original,
                               std::filesystem::copy_options::overwrite_existing);
    ASSERT_EQ(runTasks(6, 12), 0);
    const std::string merged = Work.File("merged.json");
    const tCall merge = Cli({"experiment", "merge", dir, "--json", merged});
    ASSERT_EQ(merge.Status, 0) << merge.Err;
    EXPECT_EQ(Slurp(merged), Slurp(one));

    // The copy in the directory changed: every task and merge refuse it, naming it.
    const std::string copy = Slurp(dir + "/model.FVG");
    std::filesystem::copy_file(Example("workshop.FVG"), dir + "/model.FVG",
                               std::filesystem::copy_options::overwrite_existing);
    std::filesystem::remove(Work.File("task.err"));
    EXPECT_EQ(runTasks(6, 7), 2);
    EXPECT_NE(Slurp(Work.File("task.err")).find("model.FVG: the model has changed"),
              std::string::npos)
        << Slurp(Work.File("task.err"));
    const tCall changed = Cli({"experiment", "merge", dir, "--json", merged});
    EXPECT_EQ(changed.Status, 2);
    EXPECT_NE(changed.Err.find("model.FVG: the model has changed since the plan was made"),
              std::string::npos)
        << changed.Err;
    EXPECT_EQ(Slurp(merged), Slurp(one)) << "nothing overwritten";

    // A second plan of the changed model in a directory of its own: its results are not this
    // plan's, and merge says the model differs.
    const std::string other = Work.File("other");
    ASSERT_EQ(
        Cli(With({"experiment", "plan", original, "--dir", other, "--program", FV_CLI_PROGRAM},
                 {"--replications", "6", "--seed", "3", "--warm-up", "60"}))
            .Status,
        0);
    WriteFileReplacing(dir + "/model.FVG", std::vector<std::uint8_t>(copy.begin(), copy.end()));
    ASSERT_EQ(Cli({"experiment", "run-task", other, "--scenario", "0", "--replication", "1",
                   "--plan-digest", ParsePlan(Slurp(other + "/plan.txt")).Digest})
                  .Status,
              0);
    std::filesystem::copy_file(other + "/results/s0000-r000001.result",
                               dir + "/results/s0000-r000001.result",
                               std::filesystem::copy_options::overwrite_existing);
    const tCall foreign = Cli({"experiment", "merge", dir});
    EXPECT_EQ(foreign.Status, 2);
    EXPECT_NE(foreign.Err.find("s0000-r000001.result: a result of a changed model"),
              std::string::npos)
        << foreign.Err;

    // A task line of another plan in this directory is refused.
    const tCall wrong = Cli({"experiment", "run-task", dir, "--scenario", "0", "--replication", "1",
                             "--plan-digest", ParsePlan(Slurp(other + "/plan.txt")).Digest});
    EXPECT_EQ(wrong.Status, 2);
    EXPECT_NE(wrong.Err.find("not the plan this task was written for"), std::string::npos)
        << wrong.Err;
    // Planning another experiment into a directory that holds a plan changes nothing there.
    const std::string before = Slurp(dir + "/plan.txt");
    const tCall again = Cli({"experiment", "plan", original, "--dir", dir});
    EXPECT_EQ(again.Status, 2);
    EXPECT_NE(again.Err.find("holds another plan"), std::string::npos) << again.Err;
    EXPECT_EQ(Slurp(dir + "/plan.txt"), before);
}

// What a task line or a result directory may not hold is refused with a reason.
TEST_F(ExperimentCli, BadPlanInputIsRefusedWithAReason) {
    const std::string dir = Work.File("plan");
    ASSERT_EQ(Cli({"experiment", "plan", Example("shop.FVG"), "--dir", dir, "--replications", "1"})
                  .Status,
              0);
    const std::string digest = ParsePlan(Slurp(dir + "/plan.txt")).Digest;
    const struct {
        std::vector<std::string> Args;
        const char *Message;
    } cases[] = {
        {{"run-task", dir, "--scenario", "0", "--replication", "1", "--plan-digest",
          digest + "\nend"},
         "is not a plan's digest"},
        {{"run-task", dir, "--scenario", "1", "--replication", "1", "--plan-digest", digest},
         "--scenario: 1 is out of range"},
        {{"run-task", dir, "--scenario", "0", "--replication", "2", "--plan-digest", digest},
         "--replication: 2 is out of range"},
        {{"plan", Example("shop.FVG"), "--dir", Work.File("a\nb")}, "line break"},
        {{"plan", Example("shop.FVG"), "--dir", Work.File("missing/plan")},
         "cannot create the plan directory"},
    };
    for (const auto &c : cases) {
        std::vector<std::string> args = {"experiment"};
        args.insert(args.end(), c.Args.begin(), c.Args.end());
        const tCall call = Cli(args);
        EXPECT_EQ(call.Status, 2) << c.Message;
        EXPECT_NE(call.Err.find(c.Message), std::string::npos) << call.Err;
    }
    EXPECT_FALSE(std::filesystem::exists(Work.File("a\nb")));
    // A directory or a named pipe where a result should be: merge says why it cannot read it.
    std::filesystem::create_directory(dir + "/results/s0000-r000001.result");
    const tCall merge = Cli({"experiment", "merge", dir});
    EXPECT_EQ(merge.Status, 2);
    EXPECT_NE(merge.Err.find("s0000-r000001.result: Cannot open input file (Is a directory)"),
              std::string::npos)
        << merge.Err;
    std::filesystem::remove(dir + "/results/s0000-r000001.result");
    ASSERT_EQ(::mkfifo((dir + "/results/s0000-r000001.result").c_str(), 0600), 0);
    const tCall fifo = Cli({"experiment", "merge", dir});
    EXPECT_EQ(fifo.Status, 2);
    EXPECT_NE(fifo.Err.find("s0000-r000001.result: Cannot open input file (not a regular file)"),
              std::string::npos)
        << fifo.Err;

    // A model whose name holds a line break: the task lines stay one per task (they name the
    // plan directory's copy), and the tasks run.
    const std::string odd = Work.File("two\nlines.FVG");
    std::filesystem::copy_file(Example("shop.FVG"), odd);
    const std::string other = Work.File("other");
    ASSERT_EQ(Cli({"experiment", "plan", odd, "--dir", other, "--replications", "3", "--program",
                   FV_CLI_PROGRAM})
                  .Status,
              0);
    const std::string tasks = Slurp(other + "/tasks.txt");
    EXPECT_EQ(std::count(tasks.begin(), tasks.end(), '\n'), 3);
    EXPECT_EQ(Shell("sh " + Quote(other + "/tasks.txt")), 0);
    const tCall merged = Cli({"experiment", "merge", other, "--json", "-"});
    EXPECT_EQ(merged.Status, 0) << merged.Err;
    EXPECT_NE(merged.Out.find("\"model\": \"" + Work.File("two\\u000Alines.FVG") + "\""),
              std::string::npos)
        << merged.Out.substr(0, 300);
}

// A plan directory is often shared by the nodes of a cluster: a link planted at one of the plan's
// own names, or at a task's result, is refused and the file it points to stays as it was.
TEST_F(ExperimentCli, LinksPlantedInAPlanDirectoryAreNeverFollowed) {
    const std::string victim = Work.File("victim");
    const std::vector<std::uint8_t> kept = {'k', 'e', 'p', 't'};
    ASSERT_EQ(WriteFileReplacing(victim, kept), tWriteResult::Written);
    for (const char *name : {"plan.txt", "model.FVG", "tasks.txt"}) {
        const std::string dir = Work.File(std::string("plan-") + name);
        std::filesystem::create_directory(dir);
        std::filesystem::create_symlink(victim, dir + "/" + name);
        const tCall call =
            Cli({"experiment", "plan", Example("shop.FVG"), "--dir", dir, "--replications", "1"});
        EXPECT_EQ(call.Status, 2) << name;
        EXPECT_NE(call.Err.find(name), std::string::npos) << call.Err;
        EXPECT_EQ(Slurp(victim), "kept") << name;
    }
    const std::string dir = Work.File("plan");
    ASSERT_EQ(Cli({"experiment", "plan", Example("shop.FVG"), "--dir", dir, "--replications", "1"})
                  .Status,
              0);
    const std::string digest = ParsePlan(Slurp(dir + "/plan.txt")).Digest;
    std::filesystem::create_directories(dir + "/results");
    std::filesystem::create_symlink(victim, dir + "/results/s0000-r000001.result");
    const tCall task = Cli({"experiment", "run-task", dir, "--scenario", "0", "--replication", "1",
                            "--plan-digest", digest});
    EXPECT_NE(task.Status, 0);
    EXPECT_NE(task.Err.find("symbolic link"), std::string::npos) << task.Err;
    EXPECT_EQ(Slurp(victim), "kept");
}

// More worker threads than can be made: the run goes on with those there are; none at all is a
// message and exit status 1, never an abort.
TEST_F(ExperimentCli, WorkerThreadsThatCannotBeMadeAreNoAbort) {
    // Each thread's stack takes RLIMIT_STACK of address space: with stacks of 3,000,000 KB under
    // a cap of 2,900,000 KB there is room for none; under 3,500,000 KB, for one.
    auto limited = [&](const char *addressSpace) {
        return "ulimit -s 3000000 && ulimit -v " + std::string(addressSpace) + " && " +
               Quote(FV_CLI_PROGRAM) + " experiment " + Quote(Example("shop.FVG")) +
               " --replications 4 --jobs 64 --json " + Quote(Work.File("r.json")) + " 2>" +
               Quote(Work.File("err"));
    };
    if (Sanitized)
        GTEST_SKIP() << "ulimit -v and AddressSanitizer do not go together";
    if (Shell("ulimit -s 3000000 2>/dev/null") != 0)
        GTEST_SKIP() << "the stack limit cannot be raised here";
    EXPECT_EQ(Shell(limited("2900000")), 1);
    EXPECT_NE(Slurp(Work.File("err")).find("cannot start a worker thread"), std::string::npos)
        << Slurp(Work.File("err"));
    EXPECT_EQ(Shell(limited("3500000")), 0) << Slurp(Work.File("err"));
    const tCall direct = Cli({"experiment", Example("shop.FVG"), "--replications", "4", "--json",
                              Work.File("direct.json")});
    ASSERT_EQ(direct.Status, 0);
    EXPECT_EQ(Slurp(Work.File("r.json")), Slurp(Work.File("direct.json")));
}

// More scenarios than the memory can summarise are refused before any run, with what they need.
TEST_F(ExperimentCli, MoreScenariosThanTheMemoryHoldsAreRefusedBeforeAnyRun) {
    if (Sanitized)
        GTEST_SKIP() << "ulimit -v and AddressSanitizer do not go together";
    auto values = [](int count) {
        std::ostringstream list;
        for (int i = 1; i <= count; ++i)
            list << (i > 1 ? "," : "") << i;
        return list.str();
    };
    const std::string thousand = values(1000), hundred = values(100);
    const std::string command = "ulimit -v 4000000 && " + Quote(FV_CLI_PROGRAM) + " experiment " +
                                Quote(Example("shop.FVG")) + " --replications 2 --sweep " +
                                Quote("Till 3.mean=" + thousand) + " --sweep " +
                                Quote("Till 1.mean=" + hundred) + " 2>" + Quote(Work.File("err")) +
                                " >" + Quote(Work.File("out"));
    EXPECT_EQ(Shell(command), 2);
    const std::string err = Slurp(Work.File("err"));
    EXPECT_NE(err.find("the summaries of 100000 scenarios x 234 figures need about"),
              std::string::npos)
        << err;
    EXPECT_TRUE(Slurp(Work.File("out")).empty());
}

// flowvantage-cli started as a child process of the test.
class tChild {
public:
    explicit tChild(const std::vector<std::string> &args, const std::string &out,
                    const std::string &err) {
        std::vector<std::string> all = {FV_CLI_PROGRAM};
        all.insert(all.end(), args.begin(), args.end());
        std::vector<char *> argv;
        for (std::string &a : all)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t files;
        posix_spawn_file_actions_init(&files);
        posix_spawn_file_actions_addopen(&files, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0644);
        posix_spawn_file_actions_addopen(&files, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0644);
        Started = posix_spawn(&Pid, FV_CLI_PROGRAM, &files, nullptr, argv.data(), environ) == 0;
        posix_spawn_file_actions_destroy(&files);
    }
    ~tChild() {
        if (Started && !Waited) {
            ::kill(Pid, SIGKILL);
            Wait();
        }
    }
    bool Started = false;
    void Signal(int signal) const { ::kill(Pid, signal); }
    // The exit status, or -100 less the signal that ended it.
    int Wait() {
        int status = 0;
        while (::waitpid(Pid, &status, 0) < 0 && errno == EINTR) {
        }
        Waited = true;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -100 - WTERMSIG(status);
    }

private:
    pid_t Pid = -1;
    bool Waited = false;
};

// Waits until a replications.csv being written in dir holds more than `bytes` (its rows come as
// the replications are taken); false after a minute.
bool WaitForRows(const std::string &dir, std::uintmax_t bytes) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (std::chrono::steady_clock::now() < deadline) {
        std::error_code ec;
        for (const auto &e : std::filesystem::directory_iterator(dir, ec)) {
            const std::string name = e.path().filename().string();
            // (The outputs' probe makes and removes a temporary of the same kind first.)
            if (name.rfind("replications.csv.", 0) != 0)
                continue;
            const std::uintmax_t size = std::filesystem::file_size(e.path(), ec);
            if (!ec && size > bytes)
                return true;
        }
        std::this_thread::yield();
    }
    return false;
}

// SIGINT or SIGTERM during an experiment: the runs stop, what finished is summarised and
// written, marked cancelled, and the exit status is 130.
TEST_F(ExperimentCli, AnInterruptWritesWhatFinishedMarkedCancelled) {
    for (const int signal : {SIGINT, SIGTERM}) {
        const std::string name = signal == SIGINT ? "int" : "term";
        const std::string csv = Work.File(name);
        std::filesystem::create_directory(csv);
        const std::string json = Work.File(name + ".json");
        tChild child({"experiment", Example("workshop.FVG"), "--replications", "1000000", "--jobs",
                      "2", "--json", json, "--csv", csv},
                     Work.File("out"), Work.File("err"));
        ASSERT_TRUE(child.Started);
        ASSERT_TRUE(WaitForRows(csv, 200000));
        child.Signal(signal);
        EXPECT_EQ(child.Wait(), 130) << Slurp(Work.File("err"));
        const std::string text = Slurp(json);
        EXPECT_NE(text.find("\"cancelled\": true"), std::string::npos);
        EXPECT_NE(text.find("\"stopped_by\": \"cancelled\""), std::string::npos);
        // A run cut short is not a failed run of the model.
        EXPECT_EQ(text.find("\"outcome\": \"cancelled\""), std::string::npos)
            << text.substr(0, 2000);
        // The csv pair is whole and agrees with the JSON: every replication summarised has its
        // rows.
        const std::string summary = Slurp(csv + "/summary.csv");
        const std::size_t row = summary.find('\n') + 1;
        const std::size_t n = std::stoul(
            summary.substr(summary.find(",completed,", row) + std::string(",completed,").size()));
        EXPECT_GT(n, 0u);
        EXPECT_LT(n, 1000000u);
        EXPECT_NE(text.find("\"replications\": " + std::to_string(n) + ","), std::string::npos);
        const std::string rows = Slurp(csv + "/replications.csv");
        const auto lines = static_cast<std::size_t>(std::count(rows.begin(), rows.end(), '\n'));
        const auto figures =
            static_cast<std::size_t>(std::count(summary.begin(), summary.end(), '\n')) - 1;
        EXPECT_EQ(lines, n * figures + 1);
    }
    // A second interrupt ends the program at once, still with 130.
    tChild twice({"experiment", Example("workshop.FVG"), "--replications", "1000000", "--jobs", "2",
                  "--csv", Work.Dir()},
                 Work.File("out"), Work.File("err"));
    ASSERT_TRUE(twice.Started);
    ASSERT_TRUE(WaitForRows(Work.Dir(), 1000));
    twice.Signal(SIGINT);
    twice.Signal(SIGINT);
    EXPECT_EQ(twice.Wait(), 130);
}

// An output that cannot be written is found before the runs; one that fails after them loses
// nothing: the table goes to standard output and the results to a recovery file.
TEST_F(ExperimentCli, AnOutputThatCannotBeWrittenLosesNoResults) {
    // Nothing can be created in /proc: told before any run (no run's failure is reported).
    const tCall early =
        Cli({"experiment", Example("shop.FVG"), "--replications", "2", "--sweep",
             "Customers.start_count=1,32767", "--json", "/proc/flowvantage-results.json"});
    EXPECT_EQ(early.Status, 2);
    EXPECT_NE(early.Err.find("/proc/flowvantage-results.json: cannot write the experiment's "
                             "results"),
              std::string::npos)
        << early.Err;
    EXPECT_EQ(early.Err.find("ended reset"), std::string::npos) << early.Err;

    // The JSON's directory disappears while the runs go on.
    const std::string gone = Work.File("gone");
    std::filesystem::create_directory(gone);
    tChild child({"experiment", Example("workshop.FVG"), "--replications", "3000", "--jobs", "1",
                  "--json", gone + "/r.json", "--csv", Work.Dir()},
                 Work.File("out"), Work.File("err"));
    ASSERT_TRUE(child.Started);
    ASSERT_TRUE(WaitForRows(Work.Dir(), 1000));
    std::filesystem::remove_all(gone);
    EXPECT_EQ(child.Wait(), 2);
    const std::string err = Slurp(Work.File("err"));
    EXPECT_NE(err.find(gone + "/r.json: Cannot write output file"), std::string::npos) << err;
    const std::string out = Slurp(Work.File("out"));
    EXPECT_NE(out.find("Scenario 0 (3000 replications, stopped by replications)"),
              std::string::npos)
        << out;
    const std::string kept = "the results are kept in ";
    const std::size_t at = err.find(kept);
    ASSERT_NE(at, std::string::npos) << err;
    const std::string recovery =
        err.substr(at + kept.size(), err.find('\n', at) - at - kept.size());
    const std::string json = Slurp(recovery);
    EXPECT_NE(json.find("\"format\": \"flowvantage-experiment/2\""), std::string::npos);
    EXPECT_NE(json.find("\"replications\": 3000,"), std::string::npos);
    std::filesystem::remove(recovery);
    // The csv pair was written whole.
    EXPECT_TRUE(std::filesystem::is_regular_file(Work.File("summary.csv")));
}

} // namespace
} // namespace fv::cli
