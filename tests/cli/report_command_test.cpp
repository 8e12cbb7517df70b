/*
 * Runs whole command lines through Cli and checks the exit status, both output streams and the
 * files left behind. Where it can, a test gets the expected values by a second path, such as a
 * session of its own on the same model or the JSON report of a run with the same seed, and
 * requires both to agree. Ready examples serve the good cases; models with a special defect are
 * built in the test and saved to a temporary directory before the command opens them. Runs are
 * given --work-dir, so that their working files land in a temporary directory too.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "cli/report_views.h"
#include "cli/run_csv.h"
#include "cli/runner.h"
#include "cli/test_json.h"
#include "model/model_file.h"
#include "model/text.h"
#include "results/table.h"
#include "support/cli_call.h"
#include "support/examples.h"
#include "support/model_builder.h"
#include "support/temp_dir.h"

namespace fv::cli {
namespace {

using tKeys = std::vector<std::string>;

using test::Cli;
using test::ReadFile;
using test::tCall;

using test::ExamplesDir;

// The commands repeat the file name as the prefix of their messages, so tests compare against this
// same string and must pass it on unchanged.
std::string Example(const std::string &name) {
    return (ExamplesDir() / name).string();
}

// getline drops the newline and adds no empty line after a final one: "a\n\nb\n" gives a, an empty
// line and b. The count can therefore be compared directly with the lines of a table, and empty
// text gives no lines.
std::vector<std::string> Lines(const std::string &text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

TEST(ReportCommand, TableOfEveryExampleIsItsNodeSummaryLineForLine) {
    std::vector<std::string> files;
    for (const auto &entry : std::filesystem::directory_iterator(ExamplesDir()))
        if (entry.path().extension() == ".FVG")
            files.push_back(entry.path().string());
    // A directory iterator has no specified order; sorting makes failures appear in the same order
    // on each machine.
    std::sort(files.begin(), files.end());
    // Without this a wrong or empty directory would pass, since the loop below would have nothing
    // to check.
    ASSERT_GE(files.size(), 7u) << ExamplesDir();
    for (const std::string &file : files) {
        SCOPED_TRACE(file);
        // The document as File Open leaves it, listed by the results layer.
        tScreen doc;
        // doc, sink and env are declared before the session that is given them, so they are
        // destroyed after it.
        tCliSink sink(false);
        tRunEnvironment env;
        tSession session(doc, sink, env);
        std::ostringstream notes;
        OpenModel(session, file, notes);
        const tTableView table = BuildNodeSummary(doc);
        // A listing has a heading, a blank line and then its rows, so more than two lines means at
        // least one row. Otherwise two empty listings could agree.
        ASSERT_GT(table.Lines.size(), 2u);

        const tCall text = Cli({"report", file, "--view", "table"});
        EXPECT_EQ(text.Status, ExitNormal) << text.Err;
        EXPECT_EQ(text.Err, "");
        const std::vector<std::string> printed = Lines(text.Out);
        // Equal sizes are required first because the loop uses one index for both lists. It also
        // means that the text form prints the lines without the caption, which is checked in the
        // JSON below.
        ASSERT_EQ(printed.size(), table.Lines.size());
        // The command prints UTF-8 while the table holds model text, so each line is converted
        // before it is compared.
        for (std::size_t i = 0; i < printed.size(); ++i)
            EXPECT_EQ(printed[i], ModelTextToUtf8(table.Lines[i])) << "line " << i;

        const test::tJson json = test::tJsonReader::Parse(
            Cli({"report", file, "--view", "table", "--format", "json"}).Out);
        EXPECT_EQ(json["caption"].Text, table.Caption);
        ASSERT_EQ(json["lines"].Items.size(), table.Lines.size());
        for (std::size_t i = 0; i < table.Lines.size(); ++i)
            EXPECT_EQ(json["lines"].Items[i].Text, ModelTextToUtf8(table.Lines[i]));
    }

    // The loop above compares two outputs of the same table builder, so a change of layout would
    // alter both and pass. These literal lines pin the columns themselves.
    const std::vector<std::string> shop =
        Lines(Cli({"report", Example("shop.FVG"), "--view", "table"}).Out);
    ASSERT_GE(shop.size(), 4u);
    EXPECT_EQ(shop[0],
              "Name      Type       Ct,Pr,Min,Max   Delay    +/- Dist     Next     W A F I");
    EXPECT_EQ(shop[1], "");
    EXPECT_EQ(shop[2],
              "Customers Start      [1,15,0,0]       2.00   0.50 Normal   Shortest        ");
    EXPECT_EQ(shop[3],
              "Shelves   Process                    12.00   4.00 Normal   Shortest   X    ");
}

class ReportViews : public ::testing::Test {
protected:
    // Wraps the given arguments as report, example path, arguments, --format json, and returns the
    // parsed output. It expects a normal exit and an empty error stream, so it suits only views
    // that should succeed. args is a copy because it is extended here.
    test::tJson Json(const std::string &example, std::vector<std::string> args) {
        args.insert(args.begin(), {"report", Example(example)});
        args.insert(args.end(), {"--format", "json"});
        // --work-dir is added only next to --run, as report refuses it without that option.
        if (std::find(args.begin(), args.end(), "--run") != args.end())
            args.insert(args.end(), {"--work-dir", Work.Dir()});
        const tCall c = Cli(args);
        EXPECT_EQ(c.Status, ExitNormal) << c.Err;
        EXPECT_EQ(c.Err, "");
        return test::tJsonReader::Parse(c.Out);
    }
    // The test framework builds a new fixture for each test, so this directory is shared by the
    // runs within one test but not between tests.
    test::tTempDir Work;
};

TEST_F(ReportViews, EveryViewsJsonHasTheKeysOfTheFormatInOrder) {
    // Keys is the full list for the top object, in order. Items stays null for a view without a
    // list of objects, and ItemKeys is then not looked at.
    struct tCase {
        std::string Example;
        std::vector<std::string> Args;
        tKeys Keys;
        const char *Items = nullptr; // the key of the list of objects
        tKeys ItemKeys = {};
    };
    const tKeys listing = {"caption", "lines"};
    const tKeys chart = {"title", "axis", "time_unit", "decimals", "points", "series"};
    const tKeys histogram = {"title",   "time_unit", "lines",  "count", "bin_width", "bins",
                             "max_bin", "mean",      "median", "p25",   "p75"};
    const tKeys series = {"label", "values", "shown"};
    const std::string w = "workshop.FVG";
    // A view without data changes its shape: the summary without --run is a lone message, and the
    // histogram keeps its title beside the message. Readers of the JSON have to look for message
    // before they use the other keys.
    const std::vector<tCase> cases = {
        {w, {"--view", "table", "--run"}, listing},
        {w, {"--view", "by-node", "--run"}, listing},
        {w, {"--view", "by-resource", "--run"}, listing},
        {w, {"--view", "resource-list:Repair", "--run"}, listing},
        {"assembly_line.FVG", {"--view", "parts:Final assembly", "--run"}, listing},
        {w,
         {"--view", "summary", "--run"},
         {"title", "time_unit", "largest", "scale", "bars"},
         "bars",
         {"name", "outer", "inner", "marker"}},
        {w,
         {"--view", "summary", "--time", "gantt", "--order", "timeline", "--run"},
         {"title", "time_unit", "largest", "scale", "bars"},
         "bars",
         {"name", "outer", "inner", "marker"}},
        {w, {"--view", "summary"}, {"message"}},
        {w, {"--view", "histogram:Repair", "--run"}, histogram},
        {w, {"--view", "histogram:Repair"}, {"title", "message"}},
        {w,
         {"--view", "resource-use", "--run"},
         {"title", "resources"},
         "resources",
         {"name", "percent"}},
        {"assembly_line.FVG", {"--view", "resource-use"}, {"message"}},
        {w, {"--view", "chart:activity", "--run"}, chart, "series", series},
        {w, {"--view", "chart:transactions", "--run"}, chart, "series", series},
        {w, {"--view", "chart:queue-count", "--run"}, chart, "series", series},
        {w, {"--view", "chart:queue-time", "--run"}, chart, "series", series},
        {w, {"--view", "chart:normal-resources", "--run"}, chart, "series", series},
        {w, {"--view", "chart:consumable-resources", "--run"}, chart, "series", series},
        {w,
         {"--view", "critical-path", "--path-time", "slow", "--run"},
         {"time", "time_unit", "length", "blocks"},
         "blocks",
         {"position", "name"}},
    };
    for (const tCase &c : cases) {
        std::string what = c.Example;
        for (const std::string &a : c.Args)
            what += " " + a;
        SCOPED_TRACE(what);
        const test::tJson j = Json(c.Example, c.Args);
        ASSERT_EQ(j.Type, test::tJson::Object);
        // Both sides are vectors, so a missing, extra or moved key fails the comparison.
        EXPECT_EQ(j.Keys(), c.Keys);
        if (c.Items) {
            // An empty list would let the loop below pass without checking a single item.
            ASSERT_FALSE(j[c.Items].Items.empty());
            for (const test::tJson &item : j[c.Items].Items)
                EXPECT_EQ(item.Keys(), c.ItemKeys);
        }
    }

    // What the shapes promise beyond their keys.
    const test::tJson summary = Json(w, {"--view", "summary", "--run"});
    EXPECT_EQ(summary["scale"].Items.size(), 5u);
    for (const test::tJson &bar : summary["bars"].Items) {
        EXPECT_EQ(bar["outer"].Items.size(), 2u);
        EXPECT_EQ(bar["inner"].Items.size(), 2u);
    }
    const test::tJson h = Json(w, {"--view", "histogram:Repair", "--run"});
    EXPECT_EQ(h["lines"].Items.size(), 3u);
    EXPECT_EQ(h["title"].Text, "Repair - Time in process");
    // The bins must add up to the count, so no sample may be lost below the first bin or above the
    // last one.
    long long total = 0;
    for (const test::tJson &bin : h["bins"].Items)
        total += bin.Int();
    EXPECT_EQ(total, h["count"].Int());
    const test::tJson use = Json(w, {"--view", "resource-use", "--run"});
    EXPECT_EQ(use["title"].Text, "Percent resource use, Time Line scale");
    EXPECT_EQ(use["resources"].Items.size(), 3u);
    for (const test::tJson &r : use["resources"].Items)
        EXPECT_EQ(r["percent"].Items.size(), 32u); // one per time block
    // No --path-time is given here, so the "normal" expected below is the default.
    const test::tJson path = Json(w, {"--view", "critical-path", "--run"});
    EXPECT_EQ(path["time"].Text, "normal");
    // The blocks are listed in the order of the path, from where the cars enter to where they
    // leave.
    EXPECT_EQ(path["blocks"].Items.front()["name"].Text, "Cars in");
    EXPECT_EQ(path["blocks"].Items.back()["name"].Text, "Cars out");
    EXPECT_EQ(Json(w, {"--view", "summary"})["message"].Text, "There is no data yet");
}

TEST_F(ReportViews, RunFirstReportsTheStateTheRunLeft) {
    // The histogram's count is the Completed of the run report for the same seed.
    const std::string file = Example("workshop.FVG");
    const tCall run = Cli({"run", file, "--seed", "3", "--json", "-", "--work-dir", Work.Dir()});
    ASSERT_EQ(run.Status, ExitNormal) << run.Err;
    // The value stays -1 if no block is called Repair, so the check after the loop catches a
    // missing block as well as a run that completed nothing.
    long long completed = -1;
    const test::tJson report = test::tJsonReader::Parse(run.Out);
    for (const test::tJson &b : report["blocks"].Items)
        if (b["name"].Text == "Repair")
            completed = b["histograms"]["time_in_node"]["count"].Int();
    ASSERT_GT(completed, 0);
    // This is a second, separate run. The counts can agree only if the same seed repeats the run
    // and the view is built after it.
    const test::tJson h =
        Json("workshop.FVG", {"--view", "histogram:Repair", "--run", "--seed", "3"});
    EXPECT_EQ(h["count"].Int(), completed);
    const test::tJson other =
        Json("workshop.FVG", {"--view", "histogram:Repair", "--run", "--seed", "4"});
    // Another seed has to move the mean; if it did not, the equal counts above could also come
    // from a seed that is ignored.
    EXPECT_NE(other["mean"].Text, h["mean"].Text);

    // A refused run still shows the view, of the model as opened, and exits as run does.
    test::tModelBuilder m;
    // The chain alone would run. The single sync point wired between its start and end has a count
    // below two, which is what the run refuses.
    test::tChain c = test::BuildChain(m, 1);
    auto &sync = m.AddSync(160, 200, "Lone");
    m.Connect(*c.Start, sync);
    m.Connect(sync, *c.End);
    m.SetTick(1.0L);
    const std::string lone = Work.File("lone.FVG");
    tRecordingSink sink;
    ASSERT_TRUE(SaveModel(m.Doc, lone, sink));
    const tCall refused =
        Cli({"report", lone, "--view", "histogram:P1", "--run", "--work-dir", Work.Dir()});
    EXPECT_EQ(refused.Status, ExitRefused);
    // The view still goes to the output with its title and a message in place of data, while the
    // reason for the refusal goes to the error stream.
    EXPECT_EQ(refused.Out, "P1 - Time in process\nThere is no data here\n");
    EXPECT_NE(refused.Err.find("run refused: Sync point with count < 2. Continue?"),
              std::string::npos)
        << refused.Err;
}

TEST_F(ReportViews, ABadBlockNamesTheProblemAndExitsWithTwo) {
    // Two blocks share a name (names compare without case).
    test::tModelBuilder m;
    test::tChain c = test::BuildChain(m, 2);
    c.Processes[1]->Name = "p1";
    m.SetTick(1.0L);
    const std::string file = Work.File("twins.FVG");
    tRecordingSink sink;
    ASSERT_TRUE(SaveModel(m.Doc, file, sink));
    std::ostringstream notes;
    // The model is opened again from the saved file, so the positions looked up below are those
    // the command will see and not the order in which the builder added the elements.
    tScreen doc;
    tCliSink quiet(false);
    tRunEnvironment env;
    tSession session(doc, quiet, env);
    OpenModel(session, file, notes);
    // -1 means not found yet; the three ASSERTs after the loop stop the test before such a value
    // gets into an argument or a message.
    int connector = -1, p1 = -1, p2 = -1;
    for (int i = 0; i < doc.Count(); ++i) {
        // AsBlock gives null for an element that is not a block. The first of these serves as the
        // connector for the case of a position without a block.
        const tBlock *b = doc.At(i)->AsBlock();
        if (!b && connector < 0)
            connector = i;
        // This comparison is exact, unlike the lookup in the command, and so tells P1 from p1.
        if (b && b->Name == "P1")
            p1 = i;
        if (b && b->Name == "p1")
            p2 = i;
    }
    ASSERT_GE(connector, 0);
    ASSERT_GE(p1, 0);
    ASSERT_GE(p2, 0);
    // The message lists the positions in ascending order whichever twin comes first: for 5 and 2
    // it reads "(positions 2, 5)".
    const std::string twins = "2 blocks are named \"P1\" (positions " +
                              std::to_string(std::min(p1, p2)) + ", " +
                              std::to_string(std::max(p1, p2)) + ")";

    struct tCase {
        std::string View;
        std::string Message;
    };
    // The text after the colon is a name or, if it is a number, a position. The rows cover a name
    // that is unknown, shared or of the wrong kind of block, and a position that holds no block or
    // lies past the end.
    const tCase cases[] = {
        {"histogram:Nowhere", "View histogram: No block is named \"Nowhere\""},
        {"histogram:P1", twins},
        {"parts:Start", "View parts needs an assembly point; block \"Start\""},
        {"resource-list:Stop", "View resource-list needs a process; block \"Stop\""},
        {"histogram:" + std::to_string(connector),
         "The element at position " + std::to_string(connector) + " is a Connector, not a block"},
        {"histogram:999", "no element at position 999"},
    };
    for (const tCase &k : cases) {
        SCOPED_TRACE(k.View);
        // The answer must be the same with and without --run, because the block is checked before
        // a run would start.
        for (bool runFirst : {false, true}) {
            std::vector<std::string> args = {"report", file, "--view", k.View};
            // A new directory for each pass, so that a file found in it can only come from this
            // call.
            const test::tTempDir work;
            if (runFirst)
                args.insert(args.end(), {"--run", "--work-dir", work.Dir()});
            const tCall call = Cli(args);
            EXPECT_EQ(call.Status, ExitUsage);
            EXPECT_EQ(call.Out, "");
            EXPECT_EQ(call.Err.rfind(file + ": ", 0), 0u) << call.Err;
            EXPECT_NE(call.Err.find(k.Message), std::string::npos) << call.Err;
            // The first newline is also the last character, so the message is exactly one line.
            EXPECT_EQ(call.Err.find('\n'), call.Err.size() - 1) << call.Err;
            // Told before the run: no diagnosis copy was written.
            EXPECT_FALSE(std::filesystem::exists(work.File("fvg.qmz")));
        }
    }
    // The position picks one of the twins.
    const tCall byPosition = Cli({"report", file, "--view", "histogram:" + std::to_string(p2)});
    EXPECT_EQ(byPosition.Status, ExitNormal) << byPosition.Err;
    EXPECT_EQ(byPosition.Out.rfind("p1 - Time in process\n", 0), 0u) << byPosition.Out;
}

// The summary a person reads: clock and tick rounded in the model's unit, counts grouped by
// thousands, the blocks' mean time in node ("-" without a sample) and the resources.
TEST_F(ReportViews, RunSummaryIsRoundedInTheModelsUnitWithTheResources) {
    const std::string file = Example("workshop.FVG");
    // No --seed is given, yet the summary must name the seed in use, here 1007, so that the run
    // can be repeated. The figures fit together: 2400.00 minutes in ticks of 0.10 minutes are
    // 24,000 ticks.
    const tCall full = Cli({"run", file, "--work-dir", Work.Dir()});
    EXPECT_EQ(full.Status, ExitNormal) << full.Err;
    for (const char *line :
         {"Clock 2400.00 Minutes, tick 0.10 Minutes, 24,000 ticks, seed 1007\n",
          "Kind      Name                  Completed  Mean time in node (Minutes)\n",
          "Process   Repair                       57                       25.740\n",
          "Resource             Kind           Tokens Percent busy\n",
          "LIFT                 normal              1         67.9\n",
          "SPARE PARTS          consumable         40         45.8\n"})
        EXPECT_NE(full.Out.find(line), std::string::npos) << line << full.Out;
    // Five ticks of 0.10 minutes end at 0.50. Nothing has left Repair by then, so its mean is "-"
    // and not a zero that could be taken for a measured time. Reaching the limit has its own exit
    // status.
    const tCall part = Cli({"run", file, "--work-dir", Work.Dir(), "--max-ticks", "5"});
    EXPECT_EQ(part.Status, ExitLimit);
    EXPECT_NE(part.Out.find("Clock 0.50 Minutes, tick 0.10 Minutes, 5 of 24,000 ticks"),
              std::string::npos)
        << part.Out;
    EXPECT_NE(
        part.Out.find("Process   Repair                        0                            -\n"),
        std::string::npos)
        << part.Out;
}

TEST_F(ReportViews, RunWritesEveryCsvFileOrNone) {
    const std::string file = Example("workshop.FVG");
    const test::tTempDir csv;
    const tCall call = Cli({"run", file, "--csv", csv.Dir(), "--work-dir", Work.Dir()});
    EXPECT_EQ(call.Status, ExitNormal) << call.Err;
    EXPECT_EQ(call.Out.rfind(file + ": Normal completion\n", 0), 0u) << call.Out;
    const std::vector<std::string> blocks = Lines(ReadFile(csv.File("blocks.csv")));
    const std::vector<std::string> resources = Lines(ReadFile(csv.File("resources.csv")));
    ASSERT_EQ(blocks.size(), 1u + 9u); // the header and the nine blocks
    EXPECT_EQ(blocks[0].rfind("position,kind,name,completed,busy_ticks,work_time,", 0), 0u)
        << blocks[0];
    // One row per resource and time block: three resources, 32 blocks of 15 minutes.
    ASSERT_EQ(resources.size(), 1u + 3u * 32u);
    EXPECT_EQ(resources[0], "resource,time_block,start,end,used,available,time_unit");
    // Row 0 is the header, so rows 1 to 32 belong to the first resource. Row 32 is time block 31,
    // from 31 * 15 = 465 to 480.
    EXPECT_EQ(resources[1].rfind("LIFT,0,0,15,", 0), 0u) << resources[1];
    EXPECT_EQ(resources[32].rfind("LIFT,31,465,480,", 0), 0u) << resources[32];
    const std::vector<std::string> summary = Lines(ReadFile(csv.File("resources_summary.csv")));
    ASSERT_EQ(summary.size(), 1u + 3u);
    EXPECT_EQ(summary[0], "resource,kind,total,current,in_use,percent_busy,time_unit");
    EXPECT_EQ(summary[3].rfind("SPARE PARTS,consumable,40,", 0), 0u) << summary[3];
    // The same values as the results layer writes for the run's document.
    std::ostringstream expected;
    tScreen doc;
    // The settings repeat the command above, with the seed again left at its default, because the
    // two outputs are compared as whole texts.
    tRunSettings s;
    s.Model = file;
    s.WorkDir = Work.Dir();
    tHeadlessRun run(doc, s);
    std::ostringstream notes;
    // The order matters: the model is opened into doc, Execute changes doc, and only then does
    // WriteBlocksCsv find the results of the run in it.
    OpenModel(run.Session, file, notes);
    ASSERT_EQ(run.Execute(), ExitNormal);
    WriteBlocksCsv(doc, expected);
    EXPECT_EQ(ReadFile(csv.File("blocks.csv")), expected.str());

    // A directory that is not there: no run, nothing written.
    const test::tTempDir work;
    // The run gets a work directory of its own, since Work has served earlier runs and a file in
    // it would prove nothing.
    const tCall missing = Cli({"run", file, "--csv", csv.File("absent"), "--work-dir", work.Dir()});
    EXPECT_EQ(missing.Status, ExitUsage);
    EXPECT_EQ(missing.Out, "");
    EXPECT_EQ(missing.Err, csv.File("absent") + ": the csv directory cannot be found\n");
    EXPECT_FALSE(std::filesystem::exists(work.File("fvg.qmz")));

    // The second file cannot be written: the first is not left behind either.
    const test::tTempDir blocked;
    // A directory with the name of the output file makes opening that file fail for any user, even
    // one whom file permissions would not stop.
    std::filesystem::create_directory(blocked.File("resources.csv"));
    const tCall failed = Cli({"run", file, "--csv", blocked.Dir(), "--work-dir", Work.Dir()});
    EXPECT_EQ(failed.Status, ExitUsage);
    EXPECT_NE(failed.Err.find("resources.csv: Cannot write output file"), std::string::npos)
        << failed.Err;
    EXPECT_TRUE(std::filesystem::is_empty(blocked.File("resources.csv")));
    // The obstacle is removed first, so whatever is still in the directory was left by the
    // command. remove deletes a directory only when it is empty, which the line before has
    // checked.
    std::filesystem::remove(blocked.File("resources.csv"));
    EXPECT_TRUE(std::filesystem::is_empty(blocked.Path)) << "a file was left in the directory";
}

} // namespace
} // namespace fv::cli
