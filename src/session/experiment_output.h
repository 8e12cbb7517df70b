// An experiment's results as csv files and as a plot.

#pragma once

#include <functional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "model/file_io.h"
#include "session/experiment_runner.h"

namespace fv {

// A scenario's settings as one line: "A.tokens=1 B.mean=3".
std::string SettingsLabel(const tScenario &s);

// DIR/replications.csv (scenario, replication, seed, one column per field the sets and sweeps
// give, position, kind, name, figure, value, time_unit: one row per scenario, replication, block
// or resource and figure) and DIR/summary.csv (scenario, the fields' columns, position, kind,
// name, figure, n, mean, sd, ci_low, ci_high, half_width, min, max, time_unit), written both or
// neither. A figure without a value (no sample; sd and the interval below two samples) is an
// empty field. The replications are not held: produce is called once, with replications.csv
// open, to make the result, giving every replication its summaries take to the sink it gets,
// whose rows go to the file at once. Whatever happens to the files, the result is returned;
// Failure says which file could not be written, and why.
struct tExperimentCsvOutcome {
    tExperimentResult Result;
    tWriteFailure Failure;
};
tExperimentCsvOutcome
WriteExperimentCsv(const std::string &dir, const tFigureLayout &layout,
                   const std::vector<tScenario> &scenarios,
                   const std::function<tExperimentResult(const tReplicationSink &)> &produce);
std::string ExperimentSummaryCsv(const tExperimentResult &result);

// A plot of the mean and its confidence interval per scenario, one panel per figure (the chosen
// figures, else the completions of every end point), as an SVG document.
std::string ExperimentSvg(const tExperimentResult &result, const std::vector<int> &figures);

// Pieces of the experiment plots: a coordinate with one decimal, text escaped for XML, a step of
// 1, 2 or 5 times a power of ten giving about five ticks over a span, a tick's label, and a
// panel's frame with its horizontal grid lines and their labels from lo to hi.
std::string SvgNumber(double v);
std::string XmlText(std::string_view utf8);
double NiceStep(double span);
// Widens lo..hi to whole steps of NiceStep (an empty span first by a tenth, at least 1) and
// returns the step.
double NiceRange(double &lo, double &hi);
std::string TickLabel(double v, double step);
void SvgGrid(std::ostream &svg, double left, double top, double width, double height, double lo,
             double hi, double step);

// Writes text through the safe-write routine; raises tExperimentError naming the file. A file of
// the program's own in a shared directory refuses a link at its name.
void WriteTextFile(const std::string &fileName, std::string_view text,
                   tLinks links = tLinks::Follow);

} // namespace fv
