// Plans, tasks and result files: an experiment cut into self-contained tasks and read back for
// merge.

#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "session/experiment_runner.h"

namespace fv {

// Plan files. The plan holds the definition and the layout; a result file holds one replication
// and the digest of the plan it belongs to.
std::string PlanText(const tExperiment &experiment);
struct tPlan {
    tExperimentDefinition Definition;
    tFigureLayout Layout;
    std::vector<int> Chosen;
    std::string Digest;
};
tPlan ParsePlan(std::string_view text); // raises tExperimentError
std::string PlanDigest(std::string_view planText);
// The digest of the figures a model gives, so that a result of a changed model is not merged.
std::string LayoutDigest(const tFigureLayout &layout);
std::string ReplicationText(const tReplication &r, std::string_view planDigest,
                            std::string_view layoutDigest);
// Raises tExperimentError.
tReplication ParseReplication(std::string_view text, std::string &planDigest,
                              std::string &layoutDigest);

} // namespace fv
