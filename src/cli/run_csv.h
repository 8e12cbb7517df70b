// The spreadsheet form of a run's results for `flowvantage-cli run ... --csv
// DIR`: blocks.csv, one row per block in element-list order (counters, queue
// lengths and the figures of each of the five histograms), and resources.csv,
// one row per pool resource (its tokens, the percent busy over the cycle and
// the used and available counts of every time block). Reals are written as the
// shortest text that reads back to the same double; model texts as UTF-8.
#pragma once

#include <iosfwd>

#include "model/document.h"

namespace fv {

void WriteBlocksCsv(const tScreen &doc, std::ostream &out);
void WriteResourcesCsv(const tScreen &doc, std::ostream &out);

} // namespace fv
