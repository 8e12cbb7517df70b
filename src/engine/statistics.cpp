/*
 * Feeds four of a node's histograms when a transaction leaves, from its times and the clock.
 */
#include "engine/blocks.h"

namespace fv {

void RecordExit(const tTransaction &t, tNode &node, const tRunContext &ctx) {
    tHistogram::AddExitSamples(node.ClockAtExit, node.AgeAtArrival, node.AgeAtExit, node.TimeInNode,
                               ctx.Clock, t.ArrivedAt, t.CreatedAt);
}

} // namespace fv
