// An experiment's results as csv files and as a plot.

#pragma once

#include <string>
#include <vector>

#include "session/experiment_runner.h"

namespace fv {

// Writes DIR/replications.csv (scenario, replication, seed, position, kind, name, figure, value:
// one row per scenario, replication, block and figure) and DIR/summary.csv (scenario, settings,
// position, kind, name, figure, n, mean, sd, ci_low, ci_high, half_width, min, max), both or
// neither. Raises tExperimentError naming the file.
void WriteExperimentCsv(const tExperimentResult &result, const std::string &dir);
std::string ExperimentSummaryCsv(const tExperimentResult &result);

// A plot of the mean and its confidence interval per scenario, one panel per figure (the chosen
// figures, else the completions of every end point), as an SVG document.
std::string ExperimentSvg(const tExperimentResult &result, const std::vector<int> &figures);

// Writes text through the safe-write routine; raises tExperimentError naming the file.
void WriteTextFile(const std::string &fileName, std::string_view text);

} // namespace fv
