// The run-time network of a model: the run list and the links between the blocks' records (the
// network build, which run control and every edit of the model's shape run), the Table window's
// block list that the views and the time line share, and the time-line reset of Redefine
// Timeline.
#pragma once

#include <vector>

#include "engine/context.h"
#include "model/document.h"

namespace fv {

// What the network build found: a run starts after Built, and after SyncGatherBelowTwo when the
// user agrees; the others refuse it.
enum class tNetworkBuild {
    Built,
    SyncGatherBelowTwo, // a sync point with Gather below 2
    NoInput,            // a block other than a start point has no input
    NoOutput,           // a block other than an end point has no output
    LoadUnload          // a block in two load/unload connections (or one with a non-process end)
};

// Resets every block's record, then builds the document's run list (RunNodes) and the links
// between the records from the connectors, in model order. A LoadUnload fault ends the walk
// where it is found.
tNetworkBuild NetworkBuild(tScreen &doc, tRunContext &ctx);

// The Table window's block list: blocks in reverse model order, then Shell-sorted by the left
// edge of their bounds (equal edges never exchanged).
std::vector<tBlock *> FillNodeList(const tScreen &doc);

// Every block of the Table window's list gets a new all-on schedule row of the document's
// current number of blocks per cycle. Marking the model modified is left to the caller.
void ResetAllSchedules(tScreen &doc);

// Whether the element is a block of the kinds the run and the block list take: Process (with
// splits), Start, Stop, Sync or Assemble.
bool IsListedBlock(const tElement &e);

} // namespace fv
