// Names the result views print for the model's coded settings: next-block
// choices, delay distributions, time units and the run-time kinds of blocks; and
// the block a name or position typed by the user names.
#pragma once

#include <string>
#include <string_view>

#include "model/document.h"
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
// "normal" or "consumable": a resource's kind as the run report and the experiment name it.
const char *ResourceKindName(bool consumable);

// The block a BLOCK argument names (a block's name, compared as the program
// compares names, or, when no block has that name, its element position), or
// nullptr with the reason in error.
const tBlock *FindReportBlock(const tScreen &doc, std::string_view text, std::string &error);

} // namespace fv
