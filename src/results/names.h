// Names the result views print for the model's coded settings: next-block
// choices, delay distributions, time units and the run-time kinds of blocks.
#pragma once

#include <string>

#include "model/node.h"
#include "model/time_units.h"

namespace fv {

// "Shortest", "Wait", "All", "Random", "Spill", "Rotation", "Name"; empty
// outside 0..6.
const char *NextQueueName(tNextQueue nextQueue);
// "Flat", "Normal", "OneShot", "Exp"; empty outside 0..3.
const char *DistributionName(tDistribution distribution);
// "Process", "Start", "Stop", "Sync", "Assemble": the run report's names of the
// kinds.
const char *NodeKindName(tNodeKind kind);

} // namespace fv
