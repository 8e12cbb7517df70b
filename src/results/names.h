// Names the result views print for the model's coded settings: next-block
// choices, delay distributions, time units and the run-time kinds of blocks.
#pragma once

#include <string>

#include "model/node.h"

namespace fv {

// "Shortest", "Wait", "All", "Random", "Spill", "Rotation", "Name"; empty
// outside 0..6.
const char *NextQueueName(int nextQueue);
// "Flat", "Normal", "OneShot", "Exp"; empty outside 0..3.
const char *DistributionName(int distribution);
// "MS", "Seconds", "Minutes", "Hours", "Days", "Weeks" and "Years" for the unit above weeks;
// empty outside 0..6. The one definition for every window and view.
const char *TimeUnitName(int unit);
// "Process", "Start", "Stop", "Sync", "Assemble": the run report's names of the
// kinds.
const char *NodeKindName(tNodeKind kind);

} // namespace fv
