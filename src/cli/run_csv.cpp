/*
 * Turns the state a run leaves in the document into comma-separated tables on a stream. The
 * writers only read the document and share no state, so they can be called in any order. Each one
 * builds a row as a list of finished text fields and hands it to one helper that joins them.
 * Escaping therefore has to happen before a field enters the list, and only block and resource
 * names go through CsvField.
 */
#include "cli/run_csv.h"

#include <ostream>
#include <string>
#include <vector>

#include "cli/json.h"
#include "engine/resource_use.h"
#include "model/time_units.h"
#include "results/names.h"
#include "session/experiment_figures.h"
#include "session/view_csv.h"

namespace fv {

namespace {

void Row(const std::vector<std::string> &fields, std::ostream &out) {
    for (std::size_t i = 0; i < fields.size(); ++i)
        out << (i ? "," : "") << fields[i];
    out << '\n';
}

std::string RealField(long double v) {
    return CsvReal(v);
}

std::string TimeUnitOf(const tScreen &doc) {
    return TimeUnitName(doc.TimeUnit);
}

} // namespace

void WriteBlocksCsv(const tScreen &doc, std::ostream &out) {
    std::vector<std::string> header{"position",           "kind",        "name",
                                    "completed",          "busy_ticks",  "work_time",
                                    "resource_wait_time", "input_queue", "output_queue",
                                    "load_queue",         "work_stack"};
    // The row loop below nests the same two arrays in the same order. Changing one loop alone
    // would put values under the wrong headings.
    for (const tNamedHistogram &h : BlockHistograms)
        for (const char *figure : HistogramFigureNames)
            header.push_back(std::string(h.Prefix) + "_" + figure);
    header.emplace_back("time_unit");
    Row(header, out);
    // The position is the index in the element list, so numbers are skipped where an element is
    // not a block: blocks at 0 and 2 give rows 0 and 2.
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
                                        RealField(n.WorkTime),
                                        RealField(n.ResourceWaitTime),
                                        std::to_string(n.InputQueue.Count()),
                                        std::to_string(n.OutputQueue.Count()),
                                        std::to_string(n.LoadQueue.Count()),
                                        std::to_string(n.WorkStack.Count())};
        for (const tNamedHistogram &named : BlockHistograms)
            for (int f = 0; f < static_cast<int>(HistogramFigureNames.size()); ++f) {
                const std::optional<double> v = SampledHistogramFigure(n.*named.Member, f);
                // Figure 0 is written as a whole number and read without a test, so it must have a
                // value even for an empty histogram. The other figures are passed on as optionals.
                fields.push_back(f == 0 ? std::to_string(static_cast<long long>(*v)) : CsvReal(v));
            }
        fields.push_back(TimeUnitOf(doc));
        Row(fields, out);
    }
}

void WriteResourcesCsv(const tScreen &doc, std::ostream &out) {
    const int blocks = doc.BlocksPerCycle > 0 ? doc.BlocksPerCycle : 0;
    // The wide type carries b * length: with a length of 60, block 2 starts at 120 and ends at
    // 180.
    const long long length = doc.BlockLength;
    Row({"resource", "time_block", "start", "end", "used", "available", "time_unit"}, out);
    for (int i = 0; i < doc.Pool.Count(); ++i) {
        const std::string name = CsvField(doc.Pool[i].Name);
        // PoolUse may hold fewer rows than the pool, and a row fewer cells than the cycle. Default
        // cells fill the gaps, so each resource still gets one line per time block.
        const std::vector<tUseCell> *row = static_cast<std::size_t>(i) < doc.PoolUse.Rows.size()
                                               ? &doc.PoolUse.Rows[static_cast<std::size_t>(i)]
                                               : nullptr;
        for (int b = 0; b < blocks; ++b) {
            const bool present = row && static_cast<std::size_t>(b) < row->size();
            const tUseCell cell = present ? (*row)[static_cast<std::size_t>(b)] : tUseCell{};
            Row({name, std::to_string(b), std::to_string(b * length),
                 std::to_string((b + 1) * length), std::to_string(cell.Used),
                 std::to_string(cell.Available), TimeUnitOf(doc)},
                out);
        }
    }
}

void WriteResourcesSummaryCsv(const tScreen &doc, std::ostream &out) {
    Row({"resource", "kind", "total", "current", "in_use", "percent_busy", "time_unit"}, out);
    for (int i = 0; i < doc.Pool.Count(); ++i) {
        const tResource &r = doc.Pool[i];
        Row({CsvField(r.Name), ResourceKindName(r.Consumable), std::to_string(r.Total),
             std::to_string(r.Current), std::to_string(r.InUse),
             CsvReal(CycleBusyPercent(doc.PoolUse, i)), TimeUnitOf(doc)},
            out);
    }
}

} // namespace fv
