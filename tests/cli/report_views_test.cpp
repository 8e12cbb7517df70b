/*
 * Renders report views from a small model whose statistics are filled in by hand, and compares the
 * output text character by character. No simulation is run, so the expected figures can be worked
 * out from the numbers in SetUp. The tests go through two helpers: Render expects success and
 * returns the text, while Error expects a usage error, no output, and returns the message.
 * Together they cover the JSON, CSV and plain text forms, the lookup of blocks by name or
 * position, and the quoting of names.
 */
#include "cli/report_views.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <sstream>
#include <string>

#include "cli/json.h"
#include "support/model_builder.h"

namespace fv {
namespace {

using test::tModelBuilder;

using test::Fill;

// Start -> Drill -> Out, with an assembly point, hand-filled statistics and a small pool.
class ReportFixture : public ::testing::Test {
protected:
    // Runs before each test on a new fixture object, so a test may rename blocks, clear the pool
    // or change the tick without touching the others.
    void SetUp() override {
        m.SetTick(1.0L);
        // Matches the two cells written to the use row further down.
        m.Doc.BlocksPerCycle = 2;
        start = &m.AddStart(0, 0, "Gen");
        drill = &m.AddProcess(200, 0, "Drill");
        out = &m.AddEnd(400, 0, "Out");
        build = &m.AddAssemble(600, 0, "Build");
        m.Connect(*start, *drill);
        m.Connect(*drill, *out);
        // The casts give the list one element type, since the four pointers have different ones.
        // Inserting at the front turns the order round to Build, Out, Drill, Gen, which is also
        // their order in the element list, positions 0 to 3. The node has a name of its own beside
        // the block's, so it is set here too.
        for (tBlock *b : {static_cast<tBlock *>(start), static_cast<tBlock *>(drill),
                          static_cast<tBlock *>(out), static_cast<tBlock *>(build)}) {
            b->Node().Name = b->Name;
            m.Doc.RunNodes.insert(m.Doc.RunNodes.begin(), b);
        }
        // Mean 4 and variance 1 give the critical path its two lengths: 4 + 1 = 5 when slow and 4
        // - 1 = 3 when fast.
        drill->Process().Mean = 4;
        drill->Process().Variance = 1;
        // The node links repeat the two connections made above, Gen to Drill to Out. Build has
        // neither and stays off the path.
        drill->Process().NextNodes = {&out->Node()};
        start->Start().NextNodes = {&drill->Node()};
        // The four samples give a range of 2 to 10 and a mean of 20 / 4 = 5, the outer bar and the
        // marker of the summary view.
        Fill(drill->Process().AgeAtExit, {2, 4, 4, 10});
        Fill(drill->Process().TimeInNode, {0, 1, 1, 2});
        // Has no exact value in single precision, which the chart test relies on to show the
        // rounding.
        drill->Process().WorkTime = 74.3L;
        m.Doc.Pool.Add("CPU", 2, false);
        m.Doc.PoolUse.RebuildUsage(m.Doc.Pool, 2);
        // Written after RebuildUsage has laid out the rows. The cells hold used and available: 1
        // of 2 is 50 percent, 2 of 2 is 100.
        m.Doc.PoolUse.Rows[0] = {{1, 2}, {2, 2}};
        // The last two numbers are 2 needed and 3 on hand, printed as "Drill: 3 (2 needed)".
        build->Assemble().Parts.push_back({"Drill", 0, 2, 3});
    }

    std::string Render(const std::string &view, tReportFormat format = tReportFormat::Json) {
        tReportRequest r;
        r.View = view;
        r.Format = format;
        return Render(r);
    }
    // The checks are EXPECT and not ASSERT because a fatal assertion returns without a value,
    // which a function returning a string cannot do. A failure therefore still returns whatever
    // was written.
    std::string Render(const tReportRequest &r) {
        std::ostringstream os;
        std::string error;
        const int status = RenderReport(r, m.Doc, m.Control, os, error);
        EXPECT_EQ(status, 0) << error;
        EXPECT_EQ(error, "");
        return os.str();
    }
    // Also checks that a refused request has written nothing to the stream, so a caller does not
    // get half a report before the message.
    std::string Error(const std::string &view, tReportFormat format = tReportFormat::Json) {
        tReportRequest r;
        r.View = view;
        r.Format = format;
        std::ostringstream os;
        std::string error;
        EXPECT_EQ(RenderReport(r, m.Doc, m.Control, os, error), ReportUsageError);
        EXPECT_EQ(os.str(), "");
        return error;
    }

    // The pointers below refer to blocks of this model and are valid only as long as it is.
    tModelBuilder m;
    tStartBlock *start = nullptr;
    tProcessBlock *drill = nullptr;
    tStopBlock *out = nullptr;
    tAssembleBlock *build = nullptr;
};

TEST_F(ReportFixture, ListingsPrintCaptionAndLines) {
    EXPECT_EQ(Render("by-node"), "{\n"
                                 "  \"caption\": \"Table - Resource use grouped by node\",\n"
                                 "  \"lines\": [\n"
                                 "    \"Drill: (none)\"\n"
                                 "  ]\n"
                                 "}\n");
    EXPECT_EQ(Render("by-resource"),
              "{\n"
              "  \"caption\": \"Table - Resource use grouped by resource\",\n"
              "  \"lines\": [\n"
              "    \"CPU:\"\n"
              "  ]\n"
              "}\n");
    EXPECT_EQ(Render("parts:Build"), "{\n"
                                     "  \"caption\": \"Parts on Hand\",\n"
                                     "  \"lines\": [\n"
                                     "    \"0 Complete and waiting for next node\",\n"
                                     "    \" -- Waiting --\",\n"
                                     "    \"Drill: 3 (2 needed)\"\n"
                                     "  ]\n"
                                     "}\n");
    // An empty list is printed as [] on the same line, unlike the lists above, which take one line
    // per entry.
    EXPECT_EQ(Render("resource-list:Drill"), "{\n"
                                             "  \"caption\": \"Resource Use\",\n"
                                             "  \"lines\": []\n"
                                             "}\n");
    // Only the start of the header and the number of lines are checked here, not the figures in
    // the table.
    const std::string table = Render("table", tReportFormat::Text);
    EXPECT_EQ(table.substr(0, 6), "Name  ");
    EXPECT_EQ(std::count(table.begin(), table.end(), '\n'), 6);
}

// Only Drill has samples, so there is one bar. Outer runs from the smallest to the largest sample,
// inner from the lower to the upper quartile, and the marker is the mean. The scale divides the
// largest value, 10, into four steps of 2.5.
TEST_F(ReportFixture, SummaryPrintsBarsInOrderWithTheirScale) {
    tReportRequest r;
    r.View = "summary";
    r.Format = tReportFormat::Json;
    EXPECT_EQ(Render(r), "{\n"
                         "  \"title\": \"Age at exit\",\n"
                         "  \"time_unit\": \"Minutes\",\n"
                         "  \"largest\": 10,\n"
                         "  \"scale\": [\"0.0\", \"2.5\", \"5.0\", \"7.5\", \"10.0\"],\n"
                         "  \"bars\": [\n"
                         "    {\"name\": \"Drill\", \"outer\": [2, 10], \"inner\": [3, 5], "
                         "\"marker\": 5}\n"
                         "  ]\n"
                         "}\n");
    // The samples 0, 1, 1, 2 now give outer 0 to 2, inner 1 to 2 and a mean of 1.
    r.Time = tTimeDisplay::TimeInNode;
    r.Format = tReportFormat::Csv;
    EXPECT_EQ(Render(r), "name,outer_from,outer_to,inner_from,inner_to,marker,time_unit\n"
                         "Drill,0.0,2.0,1.0,2.0,1.0,Minutes\n");
    r.Format = tReportFormat::Json;
    m.SetTick(2.5L); // the largest time in node, 2, is below one tick
    EXPECT_EQ(Render(r), "{\n  \"message\": \"There is no data yet\"\n}\n");
}

// The samples 0, 1, 1, 2 fall into bins of width 1 as 1, 2, 1. The quartiles and the median are
// read from the bins: one of four samples lies below 1, so p25 is 1; three lie below 2, so p75 is
// 2; the median is halfway through the middle bin, 1.5, although the middle samples are both 1.
TEST_F(ReportFixture, HistogramPrintsFiguresOrSaysThereIsNoData) {
    EXPECT_EQ(Render("histogram:Drill"), "{\n"
                                         "  \"title\": \"Drill - Time in process\",\n"
                                         "  \"time_unit\": \"Minutes\",\n"
                                         "  \"lines\": [\n"
                                         "    \"Interval = 1.00 Minutes (Low=0.00 - High=2.00)\",\n"
                                         "    \"Total = 4, Maximum Bar Height = 2\",\n"
                                         "    \"Mean = 1.00, Median = 1.50\"\n"
                                         "  ],\n"
                                         "  \"count\": 4,\n"
                                         "  \"bin_width\": 1,\n"
                                         "  \"bins\": [1, 2, 1],\n"
                                         "  \"max_bin\": 2,\n"
                                         "  \"mean\": 1,\n"
                                         "  \"median\": 1.5,\n"
                                         "  \"p25\": 1,\n"
                                         "  \"p75\": 2\n"
                                         "}\n");
    // A block without samples is not an error: the view succeeds and prints its title with a
    // message in place of the figures.
    EXPECT_EQ(Render("histogram:Out"), "{\n"
                                       "  \"title\": \"Out - Time in system\",\n"
                                       "  \"message\": \"There is no data here\"\n"
                                       "}\n");
    EXPECT_EQ(Render("histogram:Drill", tReportFormat::Text),
              "Drill - Time in process\n"
              "Interval = 1.00 Minutes (Low=0.00 - High=2.00)\n"
              "Total = 4, Maximum Bar Height = 2\n"
              "Mean = 1.00, Median = 1.50\n"
              "50% range = 1.00 - 2.00\n"
              "Bin  From    To  Count\n"
              "0    0.00  1.00      1\n"
              "1    1.00  2.00      2\n"
              "2    2.00  3.00      1\n");
}

TEST_F(ReportFixture, ResourceUsePrintsPercentsPerTimeBlock) {
    EXPECT_EQ(Render("resource-use"), "{\n"
                                      "  \"title\": \"Percent resource use, Time Line scale\",\n"
                                      "  \"resources\": [\n"
                                      "    {\"name\": \"CPU\", \"percent\": [50, 100]}\n"
                                      "  ]\n"
                                      "}\n");
    EXPECT_EQ(Render("resource-use", tReportFormat::Csv), "resource,0,1\nCPU,50,100\n");
    // Only the pool is emptied here, and that is enough to bring the message instead of the
    // percentages.
    m.Doc.Pool.Clear();
    EXPECT_EQ(Render("resource-use"), "{\n  \"message\": \"No resources in this project\"\n}\n");
}

// The busy time 74.3 passes through single precision, so the JSON value is 74.30000305175781 while
// the shown text has two decimals. With no run made, the three series add up to 0, which is why
// idle comes out as -74.3.
TEST_F(ReportFixture, ChartValuesAreTheDoublesOfSinglesWithTheTextTheWindowPrints) {
    EXPECT_EQ(
        Render("chart:activity"),
        "{\n"
        "  \"title\": \"Node Activity\",\n"
        "  \"axis\": \"Time\",\n"
        "  \"time_unit\": \"Minutes\",\n"
        "  \"decimals\": 2,\n"
        "  \"points\": [\"Drill\"],\n"
        "  \"series\": [\n"
        "    {\"label\": \"Blocked\", \"values\": [0], \"shown\": [\"0.00\"]},\n"
        "    {\"label\": \"Busy\", \"values\": [74.30000305175781], \"shown\": [\"74.30\"]},\n"
        "    {\"label\": \"Idle\", \"values\": [-74.30000305175781], \"shown\": "
        "[\"-74.30\"]}\n"
        "  ]\n"
        "}\n");
    EXPECT_EQ(Render("chart:activity", tReportFormat::Text), "Node Activity\n"
                                                             "Time\n"
                                                             "       Blocked   Busy    Idle\n"
                                                             "Drill     0.00  74.30  -74.30\n");
    EXPECT_EQ(Error("chart:pie"),
              "Unknown chart \"pie\" (use activity, transactions, queue-count, queue-time, "
              "normal-resources or consumable-resources)");
}

// Drill supplies the whole length, 5 or 3; Gen and Out add nothing. The positions fall from 3 to 1
// along the path because blocks added later stand earlier in the element list.
TEST_F(ReportFixture, CriticalPathPrintsBlocksFromStartToEnd) {
    tReportRequest r;
    r.View = "critical-path";
    r.Format = tReportFormat::Json;
    r.PathTime = tPathTime::Slow;
    EXPECT_EQ(Render(r), "{\n"
                         "  \"time\": \"slow\",\n"
                         "  \"time_unit\": \"Minutes\",\n"
                         "  \"length\": 5,\n"
                         "  \"blocks\": [\n"
                         "    {\"position\": 3, \"name\": \"Gen\"},\n"
                         "    {\"position\": 2, \"name\": \"Drill\"},\n"
                         "    {\"position\": 1, \"name\": \"Out\"}\n"
                         "  ]\n"
                         "}\n");
    r.Format = tReportFormat::Text;
    r.PathTime = tPathTime::Fast;
    EXPECT_EQ(Render(r), "Critical path, Fast (Mean - Variance): length 3.00\n"
                         "Block  Position\n"
                         "Gen           3\n"
                         "Drill         2\n"
                         "Out           1\n");
    r.Format = tReportFormat::Csv;
    EXPECT_EQ(Render(r), "position,name\n3,Gen\n2,Drill\n1,Out\n");
}

// The text after the colon is looked up as a name, without regard to case, or as a position in the
// element list. Connectors count as elements, so position 4 exists but is no block, and four
// blocks with two connectors make the 6 elements in the message.
TEST_F(ReportFixture, BlocksAreFoundByNameOrPosition) {
    EXPECT_EQ(Render("parts:build"), Render("parts:0")); // names compare without case
    EXPECT_EQ(Error("parts:Nowhere"), "View parts: No block is named \"Nowhere\"");
    EXPECT_EQ(Error("parts:Drill"), "View parts needs an assembly point; block \"Drill\" "
                                    "(position 2, Process) is not one");
    EXPECT_EQ(Error("histogram:Build"),
              "View histogram needs a start point, a process or an end point; block \"Build\" "
              "(position 0, Assemble) is not one");
    EXPECT_EQ(Error("resource-list:Gen"),
              "View resource-list needs a process; block \"Gen\" (position 3, Start) is not one");
    EXPECT_EQ(Error("histogram:4"), "View histogram: The element at position 4 is a Connector, "
                                    "not a block");
    EXPECT_EQ(Error("histogram:99"), "View histogram: No block is named \"99\" and there is no "
                                     "element at position 99 (the model has 6 elements)");
    // Now two blocks match the name, since case is ignored. The name alone is refused with both
    // positions, and a position still picks one block.
    out->Name = "drill";
    EXPECT_EQ(Error("histogram:Drill"), "View histogram: 2 blocks are named \"Drill\" (positions "
                                        "1, 2); give the position of the one you mean");
    // The first line has 14 characters and the second 30, line ends included, so 44 covers just
    // these two.
    EXPECT_EQ(Render("histogram:2", tReportFormat::Csv).substr(0, 44),
              "measure,value\n"
              "title,Drill - Time in process\n");
}

TEST_F(ReportFixture, UnknownViewsAndOptionsAreErrors) {
    EXPECT_EQ(Error("pie"), "Unknown view \"pie\" (use table, by-node, by-resource, summary, "
                            "histogram:BLOCK, resource-use, resource-list:BLOCK, chart:KIND, "
                            "parts:BLOCK, critical-path)");
    // The table view takes no block, so the whole text counts as an unknown view name. The 21
    // characters end just after the D.
    EXPECT_EQ(Error("table:Drill").substr(0, 21), "Unknown view \"table:D");
    // The options' words are parsed once, on the command line.
    tReportFormat format = tReportFormat::Csv;
    // A word that is not known leaves the variable as it was, so a caller keeps its default. The
    // same holds for the order below.
    EXPECT_FALSE(ParseFormat("xml", format));
    EXPECT_EQ(format, tReportFormat::Csv);
    tBarOrder order = tBarOrder::Mean;
    EXPECT_FALSE(ParseOrder("random", order));
    EXPECT_EQ(order, tBarOrder::Mean);
    tTimeDisplay time{};
    EXPECT_TRUE(ParseTime("clock", time));
    EXPECT_EQ(time, tTimeDisplay::ClockAtExit);
    tPathTime pathTime{};
    EXPECT_TRUE(ParsePathTime("slow", pathTime));
    EXPECT_EQ(pathTime, tPathTime::Slow);
}

TEST_F(ReportFixture, ModelTextIsWrittenAsUtf8AndCsvFieldsAreQuoted) {
    // The name holds the single byte E9, which must come out as the two UTF-8 bytes C3 A9. A hex
    // escape runs on through any following hex digits; here the l ends it, which matters if the
    // name is changed.
    drill->Process().Name = "Dr\xE9ll, \"A\"";
    // The comma and the quotes force the CSV field into quotes, with the inner ones doubled. Plain
    // text leaves them alone, and JSON puts a backslash before them.
    EXPECT_EQ(Render("by-node", tReportFormat::Csv), "line\n\"Dr\xC3\xA9ll, \"\"A\"\": (none)\"\n");
    EXPECT_EQ(Render("by-node", tReportFormat::Text), "Dr\xC3\xA9ll, \"A\": (none)\n");
    EXPECT_NE(Render("by-node").find("\"Dr\xC3\xA9ll, \\\"A\\\": (none)\""), std::string::npos);
    // A leading space is enough to have a field quoted.
    EXPECT_EQ(CsvField(" padded"), "\" padded\"");
    EXPECT_EQ(cli::RealJson(0.1), "0.1");
    // The division gives infinity, which JSON has no number for.
    EXPECT_EQ(cli::RealJson(1.0 / 0.0), "null");
    // A control character in a name is quoted as the run report quotes it.
    drill->Process().Name = "Tab\there";
    EXPECT_NE(Render("by-node").find(cli::QuoteJson("Tab\there: (none)")), std::string::npos);
    EXPECT_NE(Render("by-node").find("Tab\\u0009here"), std::string::npos);
}

} // namespace
} // namespace fv
