// The spreadsheet form of a run's results for `flowvantage-cli run ... --csv DIR`, in tidy tables
// (one observation per row) that pandas and R read with their dtypes:
// - blocks.csv: one row per block in element-list order: counters, queue lengths and the figures
//   of each of the five histograms (a figure of an empty histogram is an empty field, never 0);
// - resources.csv: one row per pool resource and time block: used and available token counts
//   with the block's start and end;
// - resources_summary.csv: one row per pool resource: its kind, tokens and the percent busy over
//   the cycle (a real; empty when nothing was available).
// Every table carries the model's time unit in a time_unit column. Column names are those of the
// run report's JSON keys. Reals are written as the shortest text that reads back to the same
// double, always with a decimal point; model texts as UTF-8.
#pragma once

#include <iosfwd>

#include "model/document.h"
#include "model/resources.h"

namespace fv {

void WriteBlocksCsv(const tScreen &doc, std::ostream &out);
void WriteResourcesCsv(const tScreen &doc, std::ostream &out);
void WriteResourcesSummaryCsv(const tScreen &doc, std::ostream &out);

} // namespace fv
