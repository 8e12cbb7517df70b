// The run-time network of a model: the run list and the links between the blocks' records
// (built by tRunControl::NetworkBuild, whose walk lives in network.cpp), the Table window's block
// list that the views and the time line share, and the time-line reset of Redefine Timeline.
#pragma once

#include <vector>

#include "engine/run_control.h"
#include "model/document.h"

namespace fv {

// Every block of the Table window's list gets a new all-on schedule row of the document's
// current number of blocks per cycle. Marking the model modified is left to the caller.
void ResetAllSchedules(tScreen &doc);

// Whether the element is a block of the kinds the run and the block list take: Process (with
// splits), Start, Stop, Sync or Assemble.
bool IsListedBlock(const tElement &e);

} // namespace fv
