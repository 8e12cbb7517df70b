// The JSON of an experiment's figure summaries and of its scenario comparison.
#pragma once

#include "cli/json.h"
#include "session/experiment_compare.h"

namespace fv::cli {

// {"n", "mean", "sd", "ci": [low, high], "half_width", "min", "max"}; sd, ci and half_width are
// null below 2 values.
void WriteSummaryJson(tJsonWriter &w, const tFigureSummary &s);

// "comparison": {"reference", "goal", "confidence", "figures": [{"position", "kind", "name",
// "figure", "differences": [{"scenario", "excludes_zero", "difference": summary}], "best",
// "next", "separated"}]}.
void WriteComparisonJson(tJsonWriter &w, const tExperimentResult &result, const tComparison &c);

} // namespace fv::cli
