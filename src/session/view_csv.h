// The CSV form of each result view, for a spreadsheet: what `flowvantage-cli report --format csv`
// prints and what the program's "Save as CSV ..." writes, so the two are the same file. Model
// texts (the model's code page) are written as UTF-8; reals as the shortest decimal text that
// reads back to the same double, always with a decimal point.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/document.h"
#include "results/charts.h"
#include "results/critical_path.h"
#include "results/resource_views.h"
#include "results/statistics.h"
#include "results/summary.h"
#include "results/text_export.h"

namespace fv {

// A field of model text: quoted when it holds a separator, a quote, a line break or a blank at an
// end (which a spreadsheet would drop).
std::string CsvField(std::string_view modelText);
// A field of UTF-8 text (what the command line typed), quoted as CsvField quotes; an empty one
// is written as "" where quoteEmpty says.
std::string CsvUtf8Field(std::string_view utf8, bool quoteEmpty = false);
// The fields joined by commas, ended by a line feed.
std::string CsvRow(const std::vector<std::string> &fields);
// The shortest decimal text that reads back to the same double, with a decimal point ("3.0",
// so that a reader that guesses types from the text takes a column of them for reals); "null"
// when it is not finite.
std::string CsvReal(long double v);
// The same, or an empty field for none (a figure without a sample).
std::string CsvReal(std::optional<double> v);

std::string ListingCsv(const tListing &listing);
std::string SummaryCsv(const tGanttChart &chart, const tScreen &doc);
std::string StatisticsCsv(const tStatisticsView &view);
std::string ResourceUseCsv(const tResourceUseView &view);
std::string ChartCsv(const tChartData &chart);
std::string CriticalPathCsv(const tPath &path, const tScreen &doc);

} // namespace fv
