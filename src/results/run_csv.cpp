/*
 * Writes the two result tables as comma-separated text to a stream the caller supplies. Each
 * writer collects a header and then one vector of fields per line, which Row joins. Header and
 * data rows are built by separate loops over the same tables and counts, so a column added to one
 * must be added to the other at the same place. HistogramFigure supplies the numbers behind
 * HistogramFigureNames. The state of the stream is left for the caller to look at.
 */
#include "results/run_csv.h"

#include <ostream>
#include <string>
#include <vector>

#include "engine/resource_use.h"
#include "results/names.h"
#include "results/report_views.h"

namespace fv {

namespace {

// Joins the fields as they are; names go through CsvField before they get here.
void Row(const std::vector<std::string> &fields, std::ostream &out) {
    for (std::size_t i = 0; i < fields.size(); ++i)
        out << (i ? "," : "") << fields[i];
    out << '\n';
}

// Narrows to double first, so digits that only a long double holds are not written.
std::string Real(long double v) {
    return ShortestReal(static_cast<double>(v));
}

} // namespace

// Pointers to members let one loop read all five histograms of a node. The prefix starts the
// column names, as in clock_at_exit_mean, so a further entry adds seven columns.
const std::array<tNamedHistogram, 5> BlockHistograms = {{{"clock_at_exit", &tNode::ClockAtExit},
                                                         {"age_at_arrival", &tNode::AgeAtArrival},
                                                         {"age_at_exit", &tNode::AgeAtExit},
                                                         {"time_in_node", &tNode::TimeInNode},
                                                         {"time_to_exit", &tNode::TimeToExit}}};

// The index here is the figure number HistogramFigure switches on, so both must be reordered
// together. Index 0 has to stay the count, which WriteBlocksCsv writes apart from the others.
const std::array<const char *, 7> HistogramFigureNames = {"count",  "mean", "min", "max",
                                                          "median", "p25",  "p75"};

// Expects 0 to 6; a number outside that range ends in the default branch and gives the 75th
// percentile.
double HistogramFigure(const tHistogram &h, int figure) {
    switch (figure) {
    case 0:
        return h.Count;
    case 1:
        return static_cast<double>(h.MeanOf());
    case 2:
        return static_cast<double>(static_cast<long double>(h.Min));
    case 3:
        return static_cast<double>(static_cast<long double>(h.Max));
    case 4:
        return static_cast<double>(h.Percentile(50));
    case 5:
        return static_cast<double>(h.Percentile(25));
    default:
        return static_cast<double>(h.Percentile(75));
    }
}

void WriteBlocksCsv(const tScreen &doc, std::ostream &out) {
    std::vector<std::string> header{"position",           "kind",        "name",
                                    "completed",          "busy_ticks",  "work_time",
                                    "resource_wait_time", "input_queue", "output_queue",
                                    "load_queue",         "work_stack"};
    for (const tNamedHistogram &h : BlockHistograms)
        for (const char *figure : HistogramFigureNames)
            header.push_back(std::string(h.Prefix) + "_" + figure);
    Row(header, out);
    // The position column is the index in the whole element list, the number FindReportBlock
    // accepts. Skipped elements therefore leave gaps: with a non-block at 1, the rows read 0, 2.
    for (int i = 0; i < doc.Count(); ++i) {
        const tBlock *b = doc.At(i)->AsBlock();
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
        for (const tNamedHistogram &named : BlockHistograms) {
            const tHistogram &h = n.*named.Member;
            // The count as an integer: the shortest real of 1000000 is "1e+06".
            fields.push_back(std::to_string(h.Count));
            // Starts at 1 because the count is already written. A full row has 11 + 5 * 7 = 46
            // fields, like the header.
            for (int f = 1; f < static_cast<int>(HistogramFigureNames.size()); ++f)
                fields.push_back(ShortestReal(HistogramFigure(h, f)));
        }
        Row(fields, out);
    }
}

void WriteResourcesCsv(const tScreen &doc, std::ostream &out) {
    const int blocks = doc.BlocksPerCycle > 0 ? doc.BlocksPerCycle : 0;
    std::vector<std::string> header{"name",   "total",      "current",
                                    "in_use", "consumable", "percent_busy"};
    // Two columns per time block after the six fixed ones: 3 blocks make 12 columns.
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
        // The usage table may have fewer rows than the pool, or rows shorter than the cycle. Cells
        // it lacks are written from a default tUseCell, which keeps each line as wide as the
        // header.
        const std::vector<tUseCell> *row = static_cast<std::size_t>(i) < doc.PoolUse.Rows.size()
                                               ? &doc.PoolUse.Rows[static_cast<std::size_t>(i)]
                                               : nullptr;
        for (int b = 0; b < blocks; ++b) {
            const bool present = row && static_cast<std::size_t>(b) < row->size();
            const tUseCell cell = present ? (*row)[static_cast<std::size_t>(b)] : tUseCell{};
            fields.push_back(std::to_string(cell.Used));
            fields.push_back(std::to_string(cell.Available));
        }
        Row(fields, out);
    }
}

} // namespace fv
