// The spreadsheet form of a run's results for `flowvantage-cli run ... --csv
// DIR`: blocks.csv, one row per block in element-list order (counters, queue
// lengths and the figures of each of the five histograms), and resources.csv,
// one row per pool resource (its tokens, the percent busy over the cycle and
// the used and available counts of every time block). Reals are written as the
// shortest text that reads back to the same double; model texts as UTF-8.
#pragma once

#include <array>
#include <iosfwd>

#include "model/document.h"

namespace fv {

// The five histograms of a block under the names their figures carry, and the figures of each,
// in the order blocks.csv writes them (an experiment summarises the same figures).
struct tNamedHistogram {
    const char *Prefix;
    const tHistogram tNode::*Member;
};
extern const std::array<tNamedHistogram, 5> BlockHistograms;
extern const std::array<const char *, 7> HistogramFigureNames;
// Figure f of HistogramFigureNames: count, mean, min, max, median, p25, p75.
double HistogramFigure(const tHistogram &h, int figure);

void WriteBlocksCsv(const tScreen &doc, std::ostream &out);
void WriteResourcesCsv(const tScreen &doc, std::ostream &out);

} // namespace fv
