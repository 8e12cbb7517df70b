// Experiment files: an experiment's definition kept as a small JSON document, so that it can be
// run again, changed and shared. The command line (`experiment --file`, `--save`) and the
// desktop Experiment dialog read and write the same file.
//
//   {
//     "format": "flowvantage-experiment-file/1",
//     "model": "workshop.FVG",          (relative to the file's directory, or absolute)
//     "replications": 30, "seed": 1, "warm_up": 480, "max_ticks": null,
//     "confidence": 0.95, "precision_percent": null, "max_replications": null,
//     "no_variance": false, "yes": false,
//     "sets": ["Repair.mean=20"], "sweeps": ["Lift.tokens=1,2"],
//     "figures": ["MECHANIC.percent_busy"], "compare_to": null, "goal": null
//   }
//
// Every field may be left out (its default then holds); a field the program does not know, a
// value of the wrong type or out of range is refused with a message naming the field.
#pragma once

#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "session/experiment_compare.h"
#include "session/experiment_runner.h"

namespace fv {

struct tExperimentFile {
    tExperimentDefinition Definition; // Model as the file writes it (empty when it has none)
    std::optional<int> CompareTo;
    tGoal Goal = tGoal::None;
    std::set<std::string> Given; // the fields the file holds
};

// The text of the file; the model is written as given. Raises tExperimentError when a text is
// not UTF-8.
std::string ExperimentFileText(const tExperimentFile &file);
// Raises tExperimentError: "field \"replications\": ...", "unknown field \"x\"", or where the
// text is no JSON.
tExperimentFile ParseExperimentFile(std::string_view text);

// The model's path as an experiment file at fileName writes it (a relative path relative to the
// file's directory, an absolute one as it is), and back.
std::string ModelPathInFile(const std::string &model, const std::string &fileName);
std::string ModelPathFromFile(const std::string &written, const std::string &fileName);

} // namespace fv
