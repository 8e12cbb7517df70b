// What every block does during a run. Run control calls ResetNode for every block at a fresh
// start, then in every tick StepNode for every block in run order (start points fire, processes
// serve, sync and assembly points match and build, end points remove) and afterwards OutputNode
// for every block (routing out of the output queue). Dispatch is on the record's kind.
#pragma once

#include <cstdint>

#include "engine/context.h"
#include "model/node.h"

namespace fv {

void ResetNode(tNode &node, tRunContext &ctx);
void OutputNode(tNode &node, tRunContext &ctx);

// Per-kind steps.
void StepStart(tStartPoint &node, tRunContext &ctx);
void StepEnd(tNode &node, tRunContext &ctx);
class tJobEnds;
// With the jobs' ends kept (engine/job_ends.h) a Multiple-jobs step visits only the due jobs.
void StepProcess(tNode &node, tRunContext &ctx, tJobEnds *ends = nullptr);
void StepMultiple(tNode &node, tRunContext &ctx, tJobEnds *ends = nullptr);
class tSyncCounts;
// With the copies counted (engine/sync_counts.h) a sync step costs what arrived since the last.
void StepSync(tSyncPoint &node, tRunContext &ctx, tSyncCounts *counts = nullptr);
void StepAssemble(tAssemblePoint &node, tRunContext &ctx);

inline void StepNode(tNode &node, tRunContext &ctx) {
    switch (node.Kind) {
    case tNodeKind::Process:
        StepProcess(node, ctx);
        break;
    case tNodeKind::StartPoint:
        StepStart(static_cast<tStartPoint &>(node), ctx);
        break;
    case tNodeKind::AssemblePoint:
        StepAssemble(static_cast<tAssemblePoint &>(node), ctx);
        break;
    case tNodeKind::SyncPoint:
        StepSync(static_cast<tSyncPoint &>(node), ctx);
        break;
    case tNodeKind::EndPoint:
        StepEnd(node, ctx);
        break;
    }
}

// Routing.
bool Blocked(tNode &node, tRunContext &ctx);
tNode *Choose(tNode &node, tRunContext &ctx);
bool Route(tTransaction *t, tNode &node, tRunContext &ctx);
void AdvanceRotation(tNode &node);
// Adds the screen segment between the two blocks' centres to the moves, while Animate is on.
void Highlight(const tNode &from, const tNode &to, tRunContext &ctx);

// Carriers: a load/unload connection from process A (the stop) to process B (the carrier).
void UnloadCarrier(tTransaction *carrier, tNode &b, tRunContext &ctx);
void LoadCarrier(tTransaction *carrier, tNode &b, tRunContext &ctx);

// A process's resource request: sets ResourcesHeld to the result, WaitingForResources to its
// negation.
bool RequestResources(tNode &node, tRunContext &ctx, bool busy);
// Gives the tokens back and clears both flags.
void FreeResources(tNode &node, tRunContext &ctx);

// Statistics of a transaction leaving a block: clock at exit, age at arrival, age at exit, time
// in node.
void RecordExit(const tTransaction &t, tNode &node, const tRunContext &ctx);

} // namespace fv
