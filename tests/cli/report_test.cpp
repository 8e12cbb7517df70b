/*
 * Runs one model in memory through tHeadlessRun, parses the JSON text it reports and compares it
 * with the state the run left in the document. tAllKinds builds the model, RunReport supplies
 * settings and a temporary work directory, and the key lists at the top fix which keys appear and
 * in what order. Execute has to come before ReportJson, because the report describes the finished
 * run. The later tests compare whole report texts between runs, and check the spread of one delay
 * when variance is switched off.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/json.h"
#include "cli/report.h"
#include "cli/runner.h"
#include "cli/test_json.h"
#include "model/time_units.h"
#include "support/model_builder.h"
#include "support/temp_dir.h"

namespace fv::cli {
namespace {

using tKeys = std::vector<std::string>;

// Compared as a vector with the parsed keys, so a key added, dropped or moved in the report fails
// the test until this list matches again.
const tKeys TopKeys = {"format",
                       "program_version",
                       "model",
                       "seed",
                       "outcome",
                       "messages",
                       "time_unit",
                       "clock",
                       "clock_tick",
                       "total_ticks",
                       "ticks_executed",
                       "created_transactions",
                       "live_transactions",
                       "blocks",
                       "pool",
                       "usage"};
const tKeys BlockHead = {"position",
                         "kind",
                         "name",
                         "completed",
                         "busy_ticks",
                         "work_time",
                         "resource_wait_time",
                         "waiting_for_resources",
                         "resources_held",
                         "input_queue",
                         "output_queue",
                         "load_queue",
                         "work_stack"};
// The names of blocks.csv's columns: clock_at_exit_count is histograms.clock_at_exit.count.
const tKeys HistogramNames = {"clock_at_exit", "age_at_arrival", "age_at_exit", "time_in_node",
                              "time_to_exit"};
const tKeys HistogramKeys = {"count",  "sum", "mean", "min",       "max",
                             "median", "p25", "p75",  "bin_width", "bins"};

// Builds the expected key list for one kind of block. The extra keys go between work_stack and
// histograms, so the order of the pushes matters. A Process gets the 13 head keys and histograms,
// 14 in all; a Start has 15 with next_fire; an Assemble has 17 with next_fire, master_queue and
// parts.
tKeys BlockKeys(const std::string &kind) {
    tKeys k = BlockHead;
    if (kind == "Start" || kind == "Assemble")
        k.push_back("next_fire");
    if (kind == "Assemble") {
        k.push_back("master_queue");
        k.push_back("parts");
    }
    k.push_back("histograms");
    return k;
}

// Every kind of block and a resource: a start point feeds a process that copies each order to
// two processes (one needs a clerk); the copies meet at a sync point, and the synchronised order
// is the master of an assembly that also takes two parts from a second start point.
struct tAllKinds : test::tModelBuilder {
    tAllKinds() {
        Doc.Pool.Add("CLERK", 2, false);
        SetTick(0.5L);
        SetRunLength(1, 8, 15); // 120 time units: 241 ticks
        SetSeed(4242);
        auto &orders = AddStart(0, 0, "Orders");
        orders.Start().Mean = 4.0f;
        orders.Start().Variance = 1.0f;
        auto &split = AddProcess(160, 0, "Split");
        split.Process().NextQueue = nqCopyAll;
        split.Process().Mean = 1.0f;
        auto &a = AddProcess(320, -100, "Check A");
        a.Process().Mean = 3.0f;
        // The only block that needs a resource, so the usage figures checked later come from here.
        a.Process().Needs.Add("CLERK", 1, false);
        auto &b = AddProcess(320, 100, "Check B");
        b.Process().Mean = 2.0f;
        auto &sync = AddSync(480, 0, "Both done");
        // Split copies an order to both checks, so two copies have to meet here before one goes
        // on.
        sync.Sync().Gather = 2;
        auto &parts = AddStart(480, 200, "Parts");
        parts.Start().Mean = 2.0f;
        parts.Start().Variance = 0.5f;
        auto &asm1 = AddAssemble(640, 0, "Pack");
        auto &stop = AddEnd(800, 0, "Shipped");
        Connect(orders, split);
        Connect(split, a);
        Connect(split, b);
        Connect(a, sync);
        Connect(b, sync);
        // A count of 0 marks the master connection, which the report shows as needed -1. The 2 on
        // the next connection is reported as it stands.
        Connect(sync, asm1).AssemblyCount = 0;
        Connect(parts, asm1).AssemblyCount = 2;
        Connect(asm1, stop);
        // Laid out from the pool and the number of time blocks, so it comes after the clerk is
        // added and the run length is set.
        Doc.PoolUse.RebuildUsage(Doc.Pool, Doc.BlocksPerCycle);
    }
};

class RunReport : public ::testing::Test {
protected:
    // The model name is only a label here, since the document is handed over in memory; the report
    // repeats it.
    tRunSettings Settings() const {
        tRunSettings s;
        s.Model = "all_kinds.FVG";
        s.WorkDir = Work.Dir();
        return s;
    }
    test::tTempDir Work;
};

// Goes through the report from the top: the fixed keys, then the blocks, the pool and the usage
// rows. Many expected figures are read from the same document after the run. Numbers compared
// through Text also fix how they are spelled, such as 0.5 for the tick.
TEST_F(RunReport, HasEveryKeyInOrder) {
    tAllKinds m;
    tHeadlessRun run(m.Doc, Settings());
    ASSERT_EQ(run.Execute(), ExitNormal);
    const std::string text = run.ReportJson();
    const test::tJson r = test::tJsonReader::Parse(text);

    EXPECT_EQ(r.Keys(), TopKeys);
    EXPECT_EQ(r["format"].Text, "flowvantage-run/2");
    EXPECT_EQ(r["program_version"].Text, VersionText());
    EXPECT_EQ(r["time_unit"].Text, TimeUnitName(m.Doc.TimeUnit));
    EXPECT_EQ(r["model"].Text, "all_kinds.FVG");
    EXPECT_EQ(r["seed"].Text, "4242");
    EXPECT_EQ(r["outcome"].Text, "normal");
    ASSERT_EQ(r["messages"].Items.size(), 1u);
    EXPECT_EQ(r["messages"].Items[0].Text, "Normal completion");
    EXPECT_EQ(r["clock_tick"].Text, "0.5");
    // 1 * 8 * 15 = 120 time units at half a unit per tick make 240 ticks. The run executes one
    // more, so the clock ends at 241 * 0.5 = 120.5.
    EXPECT_EQ(r["total_ticks"].Text, "240");
    EXPECT_EQ(r["ticks_executed"].Text, "241");
    EXPECT_EQ(r["clock"].Text, RealJson(run.Control.Ctx.Clock.AsDouble()));
    EXPECT_EQ(r["clock"].Real(), 120.5);
    EXPECT_EQ(r["created_transactions"].Int(), run.Control.Ctx.CreatedTransactions);

    // Blocks in element-list order, with their positions and kind names.
    std::vector<int> positions;
    // Connectors share the element list with the blocks but have no entry in the report, so a
    // block's index in the report need not be its position.
    for (int i = 0; i < m.Doc.Count(); ++i)
        if (m.Doc.At(i)->AsBlock())
            positions.push_back(i);
    const auto &blocks = r["blocks"].Items;
    ASSERT_EQ(blocks.size(), positions.size());
    tKeys kindsSeen;
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        const test::tJson &b = blocks[i];
        const std::string kind = b["kind"].Text;
        kindsSeen.push_back(kind);
        EXPECT_EQ(b.Keys(), BlockKeys(kind)) << kind;
        EXPECT_EQ(b["position"].Int(), positions[i]);
        const tBlock &element = *m.Doc.At(positions[i])->AsBlock();
        EXPECT_EQ(b["name"].Text, element.Name);
        EXPECT_EQ(kind, KindName(element.Kind));
        EXPECT_EQ(b["completed"].Int(), element.Node().Completed);
        EXPECT_EQ(b["histograms"].Keys(), HistogramNames);
        for (const auto &h : b["histograms"].Members) {
            EXPECT_EQ(h.second.Keys(), HistogramKeys);
            // Counts are written as integers; a figure without a sample is null, never 0.
            EXPECT_EQ(h.second["count"].Text.find_first_of(".eE"), std::string::npos);
            for (const char *figure : {"mean", "min", "max", "median", "p25", "p75"})
                EXPECT_EQ(h.second[figure].Type == test::tJson::Null, h.second["count"].Int() == 0)
                    << kind << " " << h.first << " " << figure;
        }
        if (kind == "Assemble") {
            const auto &parts = b["parts"].Items;
            // Stops the test before parts[0] and parts[1] are read from a shorter list.
            ASSERT_EQ(parts.size(), 2u);
            for (const auto &p : parts)
                EXPECT_EQ(p.Keys(), (tKeys{"name", "needed", "on_hand"}));
            // The master connection was made first, so its requirement is last.
            EXPECT_EQ(parts[0]["name"].Text, "Parts");
            EXPECT_EQ(parts[0]["needed"].Int(), 2);
            EXPECT_EQ(parts[1]["name"].Text, "Both done");
            EXPECT_EQ(parts[1]["needed"].Int(), -1);
        }
    }
    // std::unique drops only equal neighbours, so the kinds are sorted first. What remains shows
    // that the model covered all five kinds.
    std::sort(kindsSeen.begin(), kindsSeen.end());
    kindsSeen.erase(std::unique(kindsSeen.begin(), kindsSeen.end()), kindsSeen.end());
    EXPECT_EQ(kindsSeen, (tKeys{"Assemble", "Process", "Start", "Stop", "Sync"}));
    EXPECT_GT(r["blocks"].Items.back()["completed"].Int(), 0) << "nothing reached the end point";

    ASSERT_EQ(r["pool"].Items.size(), 1u);
    const test::tJson &clerk = r["pool"].Items[0];
    EXPECT_EQ(clerk.Keys(),
              (tKeys{"name", "total", "current", "in_use", "consumable", "kind", "percent_busy"}));
    EXPECT_EQ(clerk["kind"].Text, "normal");
    // The percentage is the sum of used over the sum of available for the whole row, not the
    // average of the cells' percentages. Cells of 1 of 4 and 1 of 1 would give 100 * 2 / 5 = 40,
    // where the average would be 62.5.
    std::int64_t used = 0, available = 0;
    for (const tUseCell &cell : m.Doc.PoolUse.Rows[0]) {
        used += cell.Used;
        available += cell.Available;
    }
    EXPECT_DOUBLE_EQ(clerk["percent_busy"].Real(),
                     100.0 * static_cast<double>(used) / static_cast<double>(available));
    EXPECT_EQ(clerk["name"].Text, "CLERK");
    EXPECT_EQ(clerk["total"].Int(), 2);
    EXPECT_FALSE(clerk["consumable"].BoolValue);
    ASSERT_EQ(r["usage"].Items.size(), 1u);
    const auto &row = r["usage"].Items[0].Items;
    // One cell per time block: the 8 is the middle number given to SetRunLength. A cell is a pair,
    // used first and available second, so Items[1] below is the available amount.
    ASSERT_EQ(row.size(), 8u);
    for (const auto &cell : row)
        ASSERT_EQ(cell.Items.size(), 2u);
    EXPECT_EQ(row[0].Items[1].Int(), m.Doc.PoolUse.Rows[0][0].Available);
    EXPECT_GT(row[0].Items[1].Int(), 0);
}

// The same document is run twice to show that nothing is left over from the first run, and a
// separately built copy is run to show that the result is not tied to one document object.
TEST_F(RunReport, SameRunTwiceGivesTheSameReport) {
    tAllKinds m;
    tHeadlessRun first(m.Doc, Settings());
    first.Execute();
    const std::string once = first.ReportJson();
    // A second Run of the same document starts afresh.
    tHeadlessRun second(m.Doc, Settings());
    second.Execute();
    EXPECT_EQ(second.ReportJson(), once);

    tAllKinds other;
    tHeadlessRun third(other.Doc, Settings());
    third.Execute();
    EXPECT_EQ(third.ReportJson(), once);

    // A different seed changes the run.
    tRunSettings s = Settings();
    // Takes the place of the 4242 stored in the model, as the seed key of the new report shows.
    s.Seed = 7;
    tHeadlessRun seeded(other.Doc, s);
    seeded.Execute();
    EXPECT_NE(seeded.ReportJson(), once);
    EXPECT_EQ(test::tJsonReader::Parse(seeded.ReportJson())["seed"].Text, "7");
}

// Check B needs no resource, so without variance its transactions all spend the same time in it.
// Check A may also wait for a clerk, which would spread its times.
TEST_F(RunReport, NoVarianceMakesEveryDelayItsMean) {
    tAllKinds m;
    tRunSettings s = Settings();
    s.NoVariance = true;
    tHeadlessRun run(m.Doc, s);
    ASSERT_EQ(run.Execute(), ExitNormal);
    const test::tJson r = test::tJsonReader::Parse(run.ReportJson());
    for (const auto &b : r["blocks"].Items)
        if (b["name"].Text == "Check B") {
            const test::tJson &h = b["histograms"]["time_in_node"];
            // Without a sample, min and max would both be null and the comparison below would hold
            // without proving anything.
            ASSERT_GT(h["count"].Int(), 0);
            EXPECT_EQ(h["min"].Text, h["max"].Text);
        }
}

} // namespace
} // namespace fv::cli
