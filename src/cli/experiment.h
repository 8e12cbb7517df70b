// `flowvantage-cli experiment`: replications with confidence intervals, warm-up and scenario
// sweeps on worker threads, and the same experiment cut into tasks for other machines (plan,
// run-task, merge). The experiment itself is in session/experiment.h; here are its command line,
// its JSON and its readable table.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

#include "session/experiment.h"
#include "session/experiment_compare.h"

namespace fv::cli {

// The JSON of an experiment's result (README.md, "Experiments"); merge gives the same
// bytes as the run on one machine.
// With a comparison, its object follows the scenarios.
std::string ExperimentJson(const tExperimentResult &result,
                           const tComparison *comparison = nullptr);

// args[0] is "experiment"; CLI11 parses the rest (each form with its own --help). Returns the
// exit status.
int ExperimentMain(const std::vector<std::string> &args, std::ostream &out, std::ostream &err);

} // namespace fv::cli
