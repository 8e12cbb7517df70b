/*
 * Checks the CSV writers for blocks and for resources against documents filled in by hand, without
 * a run. The block test splits the table into lines and fields and looks at columns by index, so
 * it depends on the column order. The resource tests compare the whole text, including quoting and
 * line ends.
 */
#include "cli/run_csv.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "support/model_builder.h"

namespace fv {
namespace {

// Cuts at every comma and knows nothing of quotes, so it suits only rows without quoted commas.
// Empty fields inside a row are kept, but one after a final comma would be lost; the rows here end
// with the time unit.
std::vector<std::string> Split(const std::string &line) {
    std::vector<std::string> fields;
    std::string field;
    std::istringstream in(line);
    while (std::getline(in, field, ','))
        fields.push_back(field);
    return fields;
}

// The line end after the last row does not produce an extra empty line, so the count is the header
// plus the rows.
std::vector<std::string> Lines(const std::string &text) {
    std::vector<std::string> lines;
    std::string line;
    std::istringstream in(text);
    while (std::getline(in, line))
        lines.push_back(line);
    return lines;
}

TEST(BlocksCsv, OneRowPerBlockInElementOrderWithEveryHistogramsFigures) {
    test::tModelBuilder m;
    tProcessBlock &p = m.AddProcess(0, 0, "Drill");
    m.AddStart(200, 0, "Gen");
    p.Process().Completed = 4;
    p.Process().BusyTicks = 40;
    p.Process().WorkTime = 0.1L;
    // Prepares the histogram with the tick before the samples go in.
    p.Process().TimeInNode.Reset(1.0L);
    for (long double x : {0.0L, 1.0L, 1.0L, 2.0L})
        p.Process().TimeInNode.AddSample(x);
    std::ostringstream os;
    WriteBlocksCsv(m.Doc, os);
    const std::vector<std::string> lines = Lines(os.str());
    ASSERT_EQ(lines.size(), 3u);
    const std::vector<std::string> header = Split(lines[0]);
    // 11 block columns, five histograms of 7 figures and the time unit make 47.
    ASSERT_EQ(header.size(), 11u + 5u * 7u + 1u);
    EXPECT_EQ(header.back(), "time_unit");
    EXPECT_EQ(header[0], "position");
    EXPECT_EQ(header[3], "completed");
    EXPECT_EQ(header[10], "work_stack");
    EXPECT_EQ(header[11], "clock_at_exit_count");
    // Index 46 is the time unit, so 39 starts the last histogram, the same as 11 + 4 * 7.
    EXPECT_EQ(header[46 - 7], "time_to_exit_count");
    // Gen was added second but comes first in the element list.
    const std::vector<std::string> gen = Split(lines[1]);
    EXPECT_EQ(gen[0], "0");
    EXPECT_EQ(gen[1], "Start");
    EXPECT_EQ(gen[2], "Gen");
    const std::vector<std::string> drill = Split(lines[2]);
    ASSERT_EQ(drill.size(), header.size());
    EXPECT_EQ(drill[1], "Process");
    EXPECT_EQ(drill[3], "4");
    EXPECT_EQ(drill[4], "40");
    EXPECT_EQ(drill[5], "0.10000000000002274"); // the 6-byte real nearest 0.1
    // time_in_node is the fourth histogram, so three groups of 7 come before it: column 32.
    const std::size_t timeInNode = 11 + 3 * 7;
    EXPECT_EQ(header[timeInNode], "time_in_node_count");
    const std::vector<std::string> figures(drill.begin() + timeInNode,
                                           drill.begin() + timeInNode + 7);
    // In column order: count, mean, min, max, median, p25, p75.
    EXPECT_EQ(figures, (std::vector<std::string>{"4", "1.0", "0.0", "2.0", "1.5", "1.0", "2.0"}));
    // An empty histogram has a count of 0 and no other figure: empty fields, never 0.
    const std::size_t clockAtExit = 11;
    const std::vector<std::string> empty(drill.begin() + clockAtExit,
                                         drill.begin() + clockAtExit + 7);
    EXPECT_EQ(empty, (std::vector<std::string>{"0", "", "", "", "", "", ""}));
    EXPECT_EQ(drill.back(), "Minutes");
}

TEST(ResourcesCsv, OneRowPerResourceAndTimeBlockAndASummaryPerResource) {
    test::tModelBuilder m;
    m.Doc.BlocksPerCycle = 2;
    m.Doc.BlockLength = 60;
    m.Doc.TimeUnit = 3; // Hours
    m.Doc.Pool.Add("CPU", 2, false);
    m.Doc.Pool.Add("GLUE, WHITE", 9, true);
    m.Doc.PoolUse.RebuildUsage(m.Doc.Pool, 2);
    // Fills the CPU row only; the row of the second resource keeps its zeros. Its name holds a
    // comma, so it must be quoted. Blocks of length 60 start at 0 and 60.
    m.Doc.PoolUse.Rows[0] = {{1, 4}, {2, 4}};
    m.Doc.Pool[0].InUse = 1;
    std::ostringstream os;
    WriteResourcesCsv(m.Doc, os);
    EXPECT_EQ(os.str(), "resource,time_block,start,end,used,available,time_unit\n"
                        "CPU,0,0,60,1,4,Hours\n"
                        "CPU,1,60,120,2,4,Hours\n"
                        "\"GLUE, WHITE\",0,0,60,0,0,Hours\n"
                        "\"GLUE, WHITE\",1,60,120,0,0,Hours\n");
    std::ostringstream summary;
    WriteResourcesSummaryCsv(m.Doc, summary);
    // 3 of 8 token blocks: 37.5 percent, a real; nothing available: no sample, an empty field.
    EXPECT_EQ(summary.str(), "resource,kind,total,current,in_use,percent_busy,time_unit\n"
                             "CPU,normal,2,2,1,37.5,Hours\n"
                             "\"GLUE, WHITE\",consumable,9,9,0,,Hours\n");
}

} // namespace
} // namespace fv
