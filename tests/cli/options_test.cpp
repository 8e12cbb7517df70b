/*
 * Checks how ParseArguments and ParseSeed turn a list of words into a tCliOptions or throw a
 * tUsageError. The list begins with the command, so the program's own name is not part of it. The
 * first tests read the fields that good command lines fill in; the later ones read HelpText and
 * the message of each error. No file is created here, so a name such as m.FVG is just a word to
 * the parser. The tests share no state and can run in any order.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/options.h"
#include "support/expect_throw.h"

namespace fv::cli {
namespace {

using tArgs = std::vector<std::string>;

TEST(CliArguments, RunTakesItsOptionsInAnyOrder) {
    // The model stands between two options and --json is followed by a lone dash. A bare word is
    // thus the model wherever it comes after the command, and - is a value, not an option.
    tCliOptions o = ParseArguments({"run", "--seed", "7", "m.FVG", "--no-variance", "--yes",
                                    "--json", "-", "--work-dir", "/tmp"});
    EXPECT_EQ(o.Command, tCommand::Run);
    EXPECT_EQ(o.Model, "m.FVG");
    // ASSERT ends the test here if no seed was stored, because the next check dereferences Seed.
    // The same holds for Json below.
    ASSERT_TRUE(o.Seed);
    EXPECT_EQ(*o.Seed, 7u);
    EXPECT_TRUE(o.NoVariance);
    EXPECT_TRUE(o.Yes);
    ASSERT_TRUE(o.Json);
    EXPECT_EQ(*o.Json, "-");
    EXPECT_EQ(o.WorkDir, "/tmp");

    // An option left out must stay distinguishable from one that was given: Seed tests as false
    // here, while 0 is a legal seed and would test as true.
    tCliOptions d = ParseArguments({"run", "m.FVG"});
    EXPECT_FALSE(d.Seed);
    EXPECT_FALSE(d.Json);
    EXPECT_FALSE(d.NoVariance || d.Yes);
    EXPECT_EQ(d.WorkDir, ""); // the user's state directory, never the current one

    // With = the value sits in the same word as the option, so the word after --json=r.json is
    // still free to be the model.
    tCliOptions eq = ParseArguments({"run", "--seed=12", "--json=r.json", "m.FVG"});
    EXPECT_EQ(*eq.Seed, 12u);
    EXPECT_EQ(*eq.Json, "r.json");
}

TEST(CliArguments, ReportTakesAViewAndItsOptions) {
    // Here --run is an option and not the command: it sets RunFirst while Command stays Report. It
    // also has to be present for --seed and --work-dir to be accepted, just as --time and --order
    // need the summary view.
    tCliOptions o = ParseArguments({"report", "m.FVG", "--view", "summary", "--format=json",
                                    "--time", "gantt", "--order", "highest", "--run", "--seed", "5",
                                    "--no-variance", "--yes", "--work-dir", "/tmp"});
    EXPECT_EQ(o.Command, tCommand::Report);
    EXPECT_EQ(o.Model, "m.FVG");
    EXPECT_EQ(o.Report.View, "summary");
    EXPECT_EQ(o.Report.Format, tReportFormat::Json);
    EXPECT_EQ(o.Report.Time, tTimeDisplay::Gantt);
    EXPECT_EQ(o.Report.Order, tBarOrder::Highest);
    EXPECT_TRUE(o.RunFirst);
    EXPECT_EQ(*o.Seed, 5u);
    EXPECT_TRUE(o.NoVariance && o.Yes);
    EXPECT_EQ(o.WorkDir, "/tmp");

    // The defaults are the results layer's.
    const tReportRequest defaults;
    // The expected values are read from a default-built tReportRequest, so a changed default needs
    // no edit here. This line also puts the view before the model.
    tCliOptions d = ParseArguments({"report", "--view", "critical-path", "m.FVG"});
    EXPECT_FALSE(d.RunFirst);
    EXPECT_EQ(d.Report.Format, defaults.Format);
    EXPECT_EQ(d.Report.Time, defaults.Time);
    EXPECT_EQ(d.Report.Order, defaults.Order);
    EXPECT_EQ(d.Report.PathTime, defaults.PathTime);

    // A BLOCK is the model's to judge: any text after the colon, blanks and colons too.
    EXPECT_EQ(ParseArguments({"report", "m.FVG", "--view", "histogram:Till 1"}).Report.View,
              "histogram:Till 1");
    // View keeps the view's name and its block together as one unsplit text. Only the first colon
    // can be the divider, so here the block would be a:b.
    EXPECT_EQ(ParseArguments({"report", "m.FVG", "--view=parts:a:b"}).Report.View, "parts:a:b");
    EXPECT_EQ(*ParseArguments({"run", "m.FVG", "--csv", "out"}).Csv, "out");
}

TEST(CliArguments, SeedIsTheGeneratorStateAsReportsPrintIt) {
    // Both ends of the range are legal: 0, and 4294967295, which is 2^32 - 1. The error table
    // below holds the first number past the upper end.
    EXPECT_EQ(ParseSeed("0"), 0u);
    EXPECT_EQ(ParseSeed("4294967295"), 4294967295u);
    // A negative seed is a slip (such as -1 meant as "random"), not the state 4294967295.
    EXPECT_THROW_MSG(ParseSeed("-1"), tUsageError, "--seed: -1 is not a seed from 0 to 4294967295");
    EXPECT_EQ(*ParseArguments({"run", "m.FVG", "--seed", "4294967295"}).Seed, 4294967295u);
}

TEST(CliArguments, EndOfOptionsAndValuesThatLookLikeOptions) {
    // Options before -- are still read, so the seed is taken, but the word after it is the model
    // even though it starts with dashes.
    EXPECT_EQ(ParseArguments({"run", "--seed", "3", "--", "--odd.FVG"}).Model, "--odd.FVG");
    EXPECT_EQ(ParseArguments({"run", "--", "m.FVG"}).Model, "m.FVG");
    // An option that needs a value takes the next word whatever it looks like. "--json needs a
    // value" is therefore the error for --json as the last word, not for --json followed by
    // another option.
    EXPECT_EQ(*ParseArguments({"run", "m.FVG", "--json", "--x"}).Json, "--x");
}

TEST(CliArguments, EachCommandHasItsOwnHelp) {
    // Help without a command has to name each command. The search accepts the name at any place in
    // the text, so the layout can change freely.
    const tCliOptions top = ParseArguments({"--help"});
    for (const char *command : {"run", "report", "info", "experiment", "plan", "run-task", "merge"})
        EXPECT_NE(top.HelpText.find(command), std::string::npos) << command;
    const tCliOptions run = ParseArguments({"run", "--help"});
    // Searching backwards from position 0 can match only at the very start, so a result of 0 means
    // that the text begins with this prefix.
    EXPECT_EQ(run.HelpText.rfind("Usage: flowvantage-cli run", 0), 0u);
    for (const char *option : {"--seed", "--no-variance", "--yes", "--work-dir", "--json", "--csv",
                               "--max-ticks", "--time-limit"})
        EXPECT_NE(run.HelpText.find(option), std::string::npos) << option;
    // Help for one command must not offer what that command refuses: run rejects --view as an
    // option of report only.
    EXPECT_EQ(run.HelpText.find("--view"), std::string::npos);
    // The short form -h works too, even after an otherwise complete command line, and gives the
    // help of the command already named.
    const tCliOptions report = ParseArguments({"report", "m.FVG", "--view", "table", "-h"});
    EXPECT_EQ(report.HelpText.rfind("Usage: flowvantage-cli report", 0), 0u);
    EXPECT_EQ(ParseArguments({"help", "info"}).HelpText.rfind("Usage: flowvantage-cli info", 0),
              0u);
    // Every line fits a terminal of 80 columns.
    for (const tCliOptions &o : {top, run, report}) {
        // start is the first character of a line and end its newline, so the difference is the
        // length without the newline. With start 10 and end 52 the line has 42 bytes and the next
        // one starts at 53. The limit of 79 leaves the last column free.
        std::size_t start = 0;
        for (std::size_t end; (end = o.HelpText.find('\n', start)) != std::string::npos;
             start = end + 1)
            EXPECT_LE(end - start, 79u) << o.HelpText.substr(start, end - start);
    }
}

TEST(CliArguments, HelpAndVersion) {
    EXPECT_EQ(ParseArguments({"--help"}).Command, tCommand::Help);
    // A help option replaces the command: with run and a model already read, Command is still Help
    // and not Run.
    EXPECT_EQ(ParseArguments({"run", "m.FVG", "--help"}).Command, tCommand::Help);
    EXPECT_EQ(ParseArguments({"--version"}).Command, tCommand::Version);
    EXPECT_EQ(ParseArguments({"info", "m.FVG"}).Command, tCommand::Info);
}

TEST(CliArguments, ErrorsSayWhatIsWrong) {
    struct tCase {
        tArgs Args;
        std::string Message;
    };
    // The rows also fix which message is chosen. 12x and an empty text are no numbers, while
    // 4294967296 and 99999999999999999999 are numbers out of range, the latter too large even for
    // 64 bits. An option that belongs to another command is answered with the commands that take
    // it, not as unknown. The hint to try --help comes when the command itself is missing or
    // unknown, not for a bad option after a known command.
    const tCase cases[] = {
        {{}, "no command given (try --help)"},
        {{"simulate", "m.FVG"}, "unknown command \"simulate\" (try --help)"},
        {{"run"}, "run: no model file given"},
        {{"info"}, "info: no model file given"},
        {{"run", "a.FVG", "b.FVG"}, "more than one model file given: \"a.FVG\" and \"b.FVG\""},
        {{"run", "m.FVG", "--fast"}, "unknown option \"--fast\""},
        {{"run", "m.FVG", "--seed"}, "--seed needs a value"},
        {{"run", "m.FVG", "--seed", "12x"}, "--seed: \"12x\" is not a whole number"},
        {{"run", "m.FVG", "--seed", ""}, "--seed: \"\" is not a whole number"},
        {{"run", "m.FVG", "--seed", "4294967296"},
         "--seed: 4294967296 is not a seed from 0 to 4294967295"},
        {{"run", "m.FVG", "--seed", "-1"}, "--seed: -1 is not a seed from 0 to 4294967295"},
        {{"run", "m.FVG", "--seed", "99999999999999999999"},
         "--seed: 99999999999999999999 is not a seed from 0 to 4294967295"},
        {{"run", "m.FVG", "--seed=-5"}, "--seed: -5 is not a seed from 0 to 4294967295"},
        {{"--frob"}, "unknown option \"--frob\" (try --help)"},
        {{"run", "m.FVG", "--json"}, "--json needs a value"},
        {{"run", "m.FVG", "--json", ""}, "--json needs a file name or -"},
        {{"run", "m.FVG", "--work-dir"}, "--work-dir needs a value"},
        {{"run", "m.FVG", "--yes=no"}, "--yes takes no value"},
        {{"info", "m.FVG", "--seed", "1"}, "--seed is an option of run and report only"},
        {{"info", "m.FVG", "--json", "-"}, "--json is an option of run only"},
        {{"run", "m.FVG", "--csv"}, "--csv needs a value"},
        {{"run", "m.FVG", "--csv", ""}, "--csv needs a directory"},
        {{"run", "m.FVG", "--view", "table"}, "--view is an option of report only"},
        {{"info", "m.FVG", "--run"}, "--run is an option of report only"},
        // report
        {{"report", "--view", "table"}, "report: no model file given"},
        {{"report", "m.FVG"}, "report: no view given (--view VIEW)"},
        {{"report", "m.FVG", "--view"}, "--view needs a value"},
        {{"report", "m.FVG", "--view", "pie"},
         "--view: unknown view \"pie\" (use table, by-node, by-resource, summary, "
         "histogram:BLOCK, resource-use, resource-list:BLOCK, chart:KIND, parts:BLOCK, "
         "critical-path)"},
        {{"report", "m.FVG", "--view", "Table"},
         "--view: unknown view \"Table\" (use table, "
         "by-node, by-resource, summary, histogram:BLOCK, "
         "resource-use, resource-list:BLOCK, chart:KIND, "
         "parts:BLOCK, critical-path)"},
        {{"report", "m.FVG", "--view", "table:Till"}, "--view: table takes nothing after \":\""},
        {{"report", "m.FVG", "--view", "histogram"},
         "--view histogram needs a block: histogram:BLOCK (a block's name or its element "
         "position)"},
        {{"report", "m.FVG", "--view", "parts:"},
         "--view parts needs a block: parts:BLOCK (a block's name or its element position)"},
        {{"report", "m.FVG", "--view", "chart"},
         "--view chart needs a kind: chart:KIND (activity, transactions, queue-count, "
         "queue-time, normal-resources or consumable-resources)"},
        {{"report", "m.FVG", "--view", "chart:pie"},
         "--view: unknown chart \"pie\" (use activity, transactions, queue-count, queue-time, "
         "normal-resources or consumable-resources)"},
        {{"report", "m.FVG", "--view", "table", "--format", "xml"},
         "--format: \"xml\" is not text, csv or json"},
        {{"report", "m.FVG", "--view", "summary", "--time", "exit"},
         "--time: \"exit\" is not age, node, clock or gantt"},
        {{"report", "m.FVG", "--view", "summary", "--order", "random"},
         "--order: \"random\" is not timeline, lowest, mean or highest"},
        {{"report", "m.FVG", "--view", "critical-path", "--path-time", "quick"},
         "--path-time: \"quick\" is not fast, normal or slow"},
        {{"report", "m.FVG", "--view", "table", "--time", "node"},
         "--time applies to the summary view only"},
        {{"report", "m.FVG", "--view", "table", "--order", "mean"},
         "--order applies to the summary view only"},
        {{"report", "m.FVG", "--view", "summary", "--path-time", "slow"},
         "--path-time applies to the critical-path view only"},
        {{"report", "m.FVG", "--view", "table", "--seed", "1"},
         "--seed needs --run (without it the view shows the model as opened)"},
        {{"report", "m.FVG", "--view", "table", "--work-dir", "/tmp"},
         "--work-dir needs --run (without it the view shows the model as opened)"},
        {{"report", "m.FVG", "--view", "table", "--run=yes"}, "--run takes no value"},
        {{"report", "m.FVG", "--view", "table", "--json", "-"}, "--json is an option of run only"},
        {{"report", "m.FVG", "--view", "table", "--csv", "out"}, "--csv is an option of run only"},
    };
    for (const tCase &c : cases) {
        std::string joined;
        // Brackets keep an empty argument visible in the trace: the row with an empty --json value
        // reads [run][m.FVG][--json][].
        for (const auto &a : c.Args)
            joined += "[" + a + "]";
        SCOPED_TRACE(joined);
        EXPECT_THROW_MSG(ParseArguments(c.Args), tUsageError, c.Message);
    }
}

} // namespace
} // namespace fv::cli
