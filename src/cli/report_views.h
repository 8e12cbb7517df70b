// The result views for the command line: `flowvantage-cli report MODEL.FVG
// --view VIEW` prints one view of an open model as text (what the window shows:
// a listing line for line, bars, histograms and charts as a table of their
// values), as csv (the same values for spreadsheets) or as json (the shapes of
// the run report's "Report views"). Model texts (the model's code page) are
// written as UTF-8.
//
// Views: table, by-node, by-resource, summary (with the time display and the
// order), histogram:BLOCK, resource-use, resource-list:BLOCK, chart:KIND
// (activity, transactions, queue-count, queue-time, normal-resources,
// consumable-resources), parts:BLOCK and critical-path (with the path time). A
// BLOCK is a block's name (compared as the program compares names: case and
// trailing blanks do not matter) or, when no block has that name, its element
// position.
#pragma once

#include <iosfwd>
#include <string>
#include <string_view>

#include "engine/run_control.h"
#include "model/document.h"
#include "model/text.h"
#include "results/charts.h"
#include "results/critical_path.h"
#include "results/names.h"
#include "results/resource_views.h"
#include "results/statistics.h"
#include "results/summary.h"
#include "results/text_export.h"
#include "session/view_csv.h"

namespace fv {

enum class tReportFormat { Text, Csv, Json };

// The options of the report command, parsed once by the command line.
struct tReportRequest {
    std::string View;                            // --view
    tReportFormat Format = tReportFormat::Text;  // --format text|csv|json
    tTimeDisplay Time = tTimeDisplay::AgeAtExit; // --time age|node|clock|gantt (summary)
    tBarOrder Order = tBarOrder::Lowest;         // --order timeline|lowest|mean|highest
    tPathTime PathTime = tPathTime::Normal;      // --path-time fast|normal|slow
};

// The words of the options; false for a word that is not one of them.
bool ParseFormat(std::string_view text, tReportFormat &format);
bool ParseTime(std::string_view text, tTimeDisplay &time);
bool ParseOrder(std::string_view text, tBarOrder &order);
bool ParsePathTime(std::string_view text, tPathTime &time);

// The exit status of a view that cannot be shown (an unknown view or option, a
// block that is not found, is ambiguous or of the wrong kind).
inline constexpr int ReportUsageError = 2;

// Writes the view of the document to out and returns 0, or returns
// ReportUsageError with a one-line message in error (nothing written). The
// caller has opened the model (load and network build) and, for --run (with
// --seed), run it through the control before the call; the views only read the
// document and the run's state.
int RenderReport(const tReportRequest &request, tScreen &doc, tRunControl &control,
                 std::ostream &out, std::string &error);

// One renderer per view.
void RenderListing(const tListing &listing, tReportFormat format, std::ostream &out);
void RenderSummary(const tGanttChart &chart, const tScreen &doc, tReportFormat format,
                   std::ostream &out);
// A view's JSON names the model's time unit (time_unit) where it holds times.
void RenderStatistics(const tStatisticsView &view, std::string_view timeUnit, tReportFormat format,
                      std::ostream &out);
void RenderResourceUse(const tResourceUseView &view, tReportFormat format, std::ostream &out);
void RenderChart(const tChartData &chart, std::string_view timeUnit, tReportFormat format,
                 std::ostream &out);
void RenderCriticalPath(const tPath &path, const tScreen &doc, tPathTime time, tReportFormat format,
                        std::ostream &out);

} // namespace fv
