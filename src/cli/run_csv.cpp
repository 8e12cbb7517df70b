/*
 * Turns a finished document into comma-separated text, building each line as a vector of strings
 * and handing it to one row writer. The block table flattens a node's counters, queue lengths and
 * histograms into one line; the resource table widens with the number of time blocks in the cycle.
 * In both, the header and the data rows are built by separate code that must push the same columns
 * in the same order, since nothing checks that they match. The document is only read.
 */
#include "cli/run_csv.h"

#include <ostream>
#include <string>
#include <vector>

#include "cli/json.h"
#include "cli/report_views.h"
#include "engine/resource_use.h"
#include "results/names.h"

namespace fv {

namespace {

// Fields are written as they come, so model text has to go through CsvField before it gets here.
// The comma goes before every field but the first.
void Row(const std::vector<std::string> &fields, std::ostream &out) {
    for (std::size_t i = 0; i < fields.size(); ++i)
        out << (i ? "," : "") << fields[i];
    out << '\n';
}

std::string Real(long double v) {
    return cli::RealJson(static_cast<double>(v));
}

// Pairs a column prefix with a pointer to member, so one loop can read the same histogram from
// whichever node is at hand.
struct tNamedHistogram {
    const char *Prefix;
    const tHistogram tNode::*Member;
};

// The header loop and the data loop both walk this table, so adding or moving an entry keeps the
// two in step.
const tNamedHistogram Histograms[] = {{"clock_at_exit", &tNode::ClockAtExit},
                                      {"age_at_arrival", &tNode::AgeAtArrival},
                                      {"age_at_exit", &tNode::AgeAtExit},
                                      {"time_in_node", &tNode::TimeInNode},
                                      {"time_to_exit", &tNode::TimeToExit}};

// These names must stay in the order in which WriteBlocksCsv pushes the values, where the median
// is Percentile(50) and comes before p25 and p75. Five histograms of seven figures add 35 columns
// to the 11 fixed ones, 46 in all.
const char *const Figures[] = {"count", "mean", "min", "max", "median", "p25", "p75"};

} // namespace

void WriteBlocksCsv(const tScreen &doc, std::ostream &out) {
    std::vector<std::string> header{"position",           "kind",        "name",
                                    "completed",          "busy_ticks",  "work_time",
                                    "resource_wait_time", "input_queue", "output_queue",
                                    "load_queue",         "work_stack"};
    for (const tNamedHistogram &h : Histograms)
        for (const char *figure : Figures)
            header.push_back(std::string(h.Prefix) + "_" + figure);
    Row(header, out);
    for (int i = 0; i < doc.Count(); ++i) {
        const tBlock *b = doc.At(i)->AsBlock();
        // Elements that are not blocks give no row, but i still counts them, so the position
        // column can have gaps: with a non-block at index 1, the rows start 0, 2.
        if (!b)
            continue;
        const tNode &n = b->Node();
        std::vector<std::string> fields{std::to_string(i),
                                        NodeKindName(n.Kind),
                                        CsvField(b->Name),
                                        std::to_string(n.Completed),
                                        std::to_string(n.BusyTicks),
                                        Real(n.WorkTime),
                                        Real(n.ResourceWaitTime),
                                        std::to_string(n.InputQueue.Count()),
                                        std::to_string(n.OutputQueue.Count()),
                                        std::to_string(n.LoadQueue.Count()),
                                        std::to_string(n.WorkStack.Count())};
        for (const tNamedHistogram &named : Histograms) {
            const tHistogram &h = n.*named.Member;
            fields.push_back(std::to_string(h.Count));
            fields.push_back(Real(h.MeanOf()));
            fields.push_back(Real(h.Min));
            fields.push_back(Real(h.Max));
            fields.push_back(Real(h.Percentile(50)));
            fields.push_back(Real(h.Percentile(25)));
            fields.push_back(Real(h.Percentile(75)));
        }
        Row(fields, out);
    }
}

void WriteResourcesCsv(const tScreen &doc, std::ostream &out) {
    // A zero or negative count gives a table without the used and available columns.
    const int blocks = doc.BlocksPerCycle > 0 ? doc.BlocksPerCycle : 0;
    std::vector<std::string> header{"name",   "total",      "current",
                                    "in_use", "consumable", "percent_busy"};
    for (int b = 0; b < blocks; ++b) {
        header.push_back("used_" + std::to_string(b));
        header.push_back("available_" + std::to_string(b));
    }
    Row(header, out);
    for (int i = 0; i < doc.Pool.Count(); ++i) {
        const tResource &r = doc.Pool[i];
        std::vector<std::string> fields{CsvField(r.Name),
                                        std::to_string(r.Total),
                                        std::to_string(r.Current),
                                        std::to_string(r.InUse),
                                        r.Consumable ? "true" : "false",
                                        std::to_string(CycleUsePercent(doc.PoolUse, i))};
        // PoolUse may hold fewer rows than the pool has resources; a resource without one still
        // gets its line.
        const std::vector<tUseCell> *row = static_cast<std::size_t>(i) < doc.PoolUse.Rows.size()
                                               ? &doc.PoolUse.Rows[static_cast<std::size_t>(i)]
                                               : nullptr;
        for (int b = 0; b < blocks; ++b) {
            const bool present = row && static_cast<std::size_t>(b) < row->size();
            // A cell that was not recorded is written from a default tUseCell, so each row has 6 +
            // 2 * blocks fields like the header: 14 for four time blocks.
            const tUseCell cell = present ? (*row)[static_cast<std::size_t>(b)] : tUseCell{};
            fields.push_back(std::to_string(cell.Used));
            fields.push_back(std::to_string(cell.Available));
        }
        Row(fields, out);
    }
}

} // namespace fv
